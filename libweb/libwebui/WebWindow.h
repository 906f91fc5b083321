// CWebWindow: a top-level, borderless DuiLib window that shows one web page.
// It is built from "web/UIDialog.xml" and holds one web view whose remote
// control sits in the skin's layout. It is its view's event handler: it keeps
// its title in step with the page, shows the local "not found" page on a
// navigation error, opens new web windows for pop-ups, closes on request of
// the page or the plugin, refreshes on F5 and opens the developer tools on
// F12. The collection keeps it under its window id (its view's control id).
//
// UI thread only. The window owns its view and deletes itself when its
// native window is gone (OnFinalMessage).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "IWebUI.h"
#include "RemoteControlProxy.h"
#include "Webview.h"
#include "WebviewHandler.h"
#include "win_impl_base.h"

class CWebWindow : public WindowDefaultImpl,
                   public IWebviewEventHandler,
                   public IWebviewWindowHandler,
                   public IWebWindow {
 public:
  static constexpr const char16_t* kClassName = u"WebWindow";
  static constexpr const char16_t* kCreationText = u"WEBWINDOW";
  static constexpr DWORD kWebStyle =
      WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
  static constexpr int kNewWindowWidth = 800;
  static constexpr int kNewWindowHeight = 600;
  static constexpr const char* kNotFoundPage = "html/html/notfound.html";

  // The module's creation routine: a window at x, y, width, height (all zero:
  // 800 x 600 centred in the work area) that shows 'address', registered
  // with the collection. Returns the window id; empty when the window could
  // not be made.
  static std::string Show(IRemoteControlProxy* proxy, const WCHAR* identity, int x, int y,
                          int width, int height, const WCHAR* address);

  CWebWindow(IRemoteControlProxy* proxy, const WCHAR* identity);
  ~CWebWindow() override;

  HWND Create(HWND parent, bool delayedDelete) override;
  HWND Create(HWND parent, int x, int y, int cx, int cy, bool delayedDelete) override;

  void Navigate(const WCHAR* address);
  void Refresh();
  bool SetKrnHandler(IReceiveHandler* handler);
  void SetPresetRect(const RECT& rect) { m_presetRect = rect; }
  CWebView* View() const { return m_pWebView.get(); }
  const std::u16string& Address() const { return m_address; }
  bool ShowedErrorPage() const { return m_errorPage; }

  // IWebWindow
  bool SetCaption(int left, int top, int right, int bottom) override;
  bool SetClientHole(int left, int top, int right, int bottom) override;
  bool Show(bool show) override;
  HWND GetHWND() override;
  void GetWindowId(char* buffer, UINT* capacity) override;
  bool ShowModal() override;

  // IWebviewWindowHandler: a new web window for a page that asked for one.
  std::string CreateWebWindow() override;

  // IWebviewEventHandler
  void OnNewWindow(char* buffer, UINT* size) override;
  void OnStateChange() override;
  void OnNavigateComplete() override;
  void OnNavigateError() override;
  void OnDocumentComplete() override;
  bool OnClosing() override;
  void OnRefresh() override;
  void OnCursorChanged(HCURSOR cursor) override;
  void OnTooltip(const char* text) override;
  void OnContextMenu(UINT value) override;
  void OnPluginShutdown() override;

  // WindowDefaultImpl
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR className) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return kClassName; }
  LPCTSTR GetSkinFile() override { return u"web/UIDialog.xml"; }
  void Init() override;
  void OnFinalMessage(HWND window) override;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCreate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnSysCommand(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM key) override;
  LRESULT ResponseRefresh() override;
  LRESULT ResponseDevTools() override;
  LRESULT HitTest(POINT client) override;

 private:
  std::string OpenWindow();
  void OnBtnClose();
  void OnShowPadding(bool show);
  void RefreshTitle();
  std::string ViewId();
  RECT Padded(int left, int top, int right, int bottom) const;

  std::u16string m_address;
  std::u16string m_identity;
  bool m_errorPage = false;
  RECT m_presetRect{};
  std::vector<RECT> m_clientHoles;
  std::unique_ptr<CWebView> m_pWebView;
  IRemoteControlProxy* m_pRemoteProxy;
  CDuiWebviewHandler m_handler;
  DuiLib::CControlUI* m_padding[4] = {};  // left, top, right, bottom
};
