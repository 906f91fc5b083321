// CDuiWebviewHandler ties a web view to the DuiLib window that shows it: it
// answers the dialog builder's request for the view's control, keeps the
// window's title in step with the page, forwards cursor changes, opens new
// windows through an IWebviewWindowHandler, and hands the window's size-move
// and visibility messages to the view (snapshot mode while the window moves).
//
// UI thread only. Holds no ownership: the view, the window handler, the
// host window and the title control outlive it.
#pragma once

#include "IWebUI.h"
#include "ThreadChecker.h"
#include "UIlib.h"

class CDuiWebviewHandler : public IWebviewEventHandler, public DuiLib::IDialogBuilderCallback {
 public:
  CDuiWebviewHandler() = default;
  CDuiWebviewHandler(IWebView* view, IWebviewWindowHandler* windowHandler,
                     DuiLib::CWindowWnd* hostWindow, DuiLib::CControlUI* titleControl = nullptr);

  void Bind(IWebView* view, IWebviewWindowHandler* windowHandler, DuiLib::CWindowWnd* hostWindow,
            DuiLib::CControlUI* titleControl = nullptr);
  IWebView* View() const { return m_pWebView; }
  void SetTitleControl(DuiLib::CControlUI* titleControl) { m_pTitleControl = titleControl; }

  // The view's control for "ZelRemoteActiveXControlUI" and
  // "ZelRemoteWebBrowserControlUI"; null for anything else.
  DuiLib::CControlUI* CreateControl(LPCTSTR className) override;
  // From the host window's message handling; never consumes the message.
  LRESULT MessageHook(UINT message, WPARAM wParam);
  void RefreshTitle();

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

 private:
  IWebView* m_pWebView = nullptr;
  IWebviewWindowHandler* m_pWindowHandler = nullptr;
  DuiLib::CWindowWnd* m_pHostWindow = nullptr;
  DuiLib::CControlUI* m_pTitleControl = nullptr;
  VISTRA_THREAD_CHECKER(m_threadChecker);
};
