// The DuiLib control that stands for a browser control living in the plugin
// process. It never draws the page: at Init it asks the plugin for a browser
// control inside its paint window, and every SetPos tells the plugin where
// that browser window is to sit and whether it shows. In snapshot mode (while
// the host window moves or sizes) it hides the plugin's window and paints a
// still image of the page, copied from the shared frame image.
//
// UI thread only (the thread of the host window). The layout that holds the
// control owns it; the snapshot bitmap is the control's.
#pragma once

#include <memory>
#include <string>

#include "ThreadChecker.h"
#include "UIlib.h"

// Slot order after CControlUI's is part of the interface.
class IRemoteControlUI : public DuiLib::CControlUI {
 public:
  virtual std::string GetRemoteId() = 0;
  virtual bool RecreateRemote() = 0;
  virtual void DestoryRemote() = 0;
  // Asks the plugin whether its pages may close (up to 10 s).
  virtual bool CloseCheck() = 0;
  virtual void StartSnapshootMode() = 0;
  virtual void StopSnapshootMode() = 0;
  virtual void DisplayChange(bool show) = 0;
  virtual void ShowDevTools(UINT unused) = 0;
  virtual HWND GetWindow() = 0;
};

class CRemoteActiveXControlUI : public IRemoteControlUI, public DuiLib::ITranslateAccelerator {
 public:
  static constexpr const char16_t* kClassName = u"ZelRemoteActiveXControlUI";
  // The other name skins may use for the same control.
  static constexpr const char16_t* kBrowserClassName = u"ZelRemoteWebBrowserControlUI";

  CRemoteActiveXControlUI();
  ~CRemoteActiveXControlUI() override;

  // CControlUI
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
  void Init() override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void DoPaint(Gdiplus::Graphics& graphics, const RECT& paint) override;

  // ITranslateAccelerator: keys are not forwarded to the plugin.
  LRESULT TranslateAccelerator(MSG* message) override;

  // IRemoteControlUI
  std::string GetRemoteId() override;
  bool RecreateRemote() override;
  void DestoryRemote() override;
  bool CloseCheck() override;
  void StartSnapshootMode() override;
  void StopSnapshootMode() override;
  void DisplayChange(bool show) override;
  void ShowDevTools(UINT unused) override;
  HWND GetWindow() override;

  bool InSnapshotMode() const { return m_snapshot != nullptr; }
  bool NoBorder() const { return m_noBorder; }
  bool NoScroll() const { return m_noScroll; }

 private:
  bool CreateRemoteControl();
  bool SetRemoteControlPos(bool show);
  // Copies the shared image into a new snapshot bitmap.
  void TakeSnapshot(const std::u16string& imageName);

  std::unique_ptr<Gdiplus::Bitmap> m_snapshot;
  char m_remoteId[33] = {};
  bool m_noBorder = true;
  bool m_noScroll = false;
  VISTRA_THREAD_CHECKER(m_threadChecker);
};
