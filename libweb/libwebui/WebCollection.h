// The process-wide registry of what the module shows: every web window
// under its window id, and every initialised web view under its control id
// with the host window that contains it. The host finds, shows and closes
// windows through it; the module closes everything through it.
//
// UI thread only; the maps never own what they name.
#pragma once

#include <map>
#include <string>

#include "IWebUI.h"
#include "MultiSingleton.h"
#include "ThreadChecker.h"

class CWebWindow;

class CWebCollection : public IWebCollection, public CMultiSingleton<CWebCollection> {
 public:
  // IWebCollection
  HWND GetWindowHandle(const char* id) override;
  IWebWindow* GetWindow(const char* id) override;
  bool GetWindowId(const char* id) override;
  bool SetCaption(const char* id) override;
  bool SetClientHole(const char* id) override;
  bool Show(const char* id, bool centre, bool modal, UINT flags) override;
  bool SetKrnHandler(const char* id, IReceiveHandler* handler) override;

  // A web window under its window id (an existing entry is replaced).
  bool AddWindow(const char* windowId, IWebWindow* window);
  // A web view's host window under the view's control id.
  bool AddWindow(const char* controlId, HWND hostWindow);
  // Forgets the id in both maps.
  bool RemoveWindow(const char* id);
  // Closes every web window, then every web view's host window, with
  // WM_CLOSE (sent when 'synchronous', else posted); each entry is erased
  // before its window hears of it.
  bool CloseAllWindow(bool synchronous);

  size_t WindowCount() const { return m_windows.size(); }
  size_t ViewCount() const { return m_views.size(); }

  // Flags of Show.
  static constexpr UINT kShowRefresh = 0x10;

 private:
  friend class CMultiSingleton<CWebCollection>;
  CWebCollection() = default;
  ~CWebCollection() override = default;

  CWebWindow* FindWebWindow(const char* id);

  std::map<std::string, IWebWindow*> m_windows;
  std::map<std::string, HWND> m_views;
  VISTRA_THREAD_CHECKER(m_threadChecker);
};
