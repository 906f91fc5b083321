// `vistra-host view`: a window of the host's own, built from the host's skin
// with a native label and button, that embeds a web view of the module the
// way a host application does. UI thread.
#pragma once

#include <string>

#include "IWebUI.h"
#include "UIlib.h"

class HostViewWindow : public DuiLib::CWindowWnd,
                       public DuiLib::INotifyUI,
                       public DuiLib::IDialogBuilderCallback,
                       public IWebviewEventHandler {
 public:
  // 'pageMessages' (may be null) handles what the view's pages send.
  HostViewWindow(IWebView* view, IReceiveHandler* pageMessages)
      : m_view(view), m_pageMessages(pageMessages) {}

  // Creates and shows the window; false when it cannot be made.
  bool Open();
  // Destroys the window and the view's control.
  void Shut();
  bool DocumentComplete() const { return m_documentComplete; }
  const std::u16string& Title() const { return m_title; }

  // Toolkit callbacks.
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR className) override;

  // The view's events.
  void OnNewWindow(char*, UINT*) override {}
  void OnStateChange() override {}
  void OnNavigateComplete() override {}
  void OnNavigateError() override;
  void OnDocumentComplete() override;
  bool OnClosing() override { return true; }
  void OnRefresh() override;
  void OnCursorChanged(HCURSOR cursor) override;
  void OnTooltip(const char*) override {}
  void OnContextMenu(UINT) override {}
  void OnPluginShutdown() override;

  void Navigate(const std::u16string& url);

 protected:
  LPCTSTR GetWindowClassName() const override { return u"VistraHostWindow"; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Build();
  void SetStatus(const std::u16string& text);

  IWebView* m_view;
  IReceiveHandler* m_pageMessages;
  DuiLib::CPaintManagerUI m_pm;
  std::u16string m_url;
  std::u16string m_title;
  bool m_documentComplete = false;
};

struct WebWindowOptions;
class HostSteps;

// Runs `view`: the host window with a web view on the first page, its title,
// the picture, the seconds; exit code.
int RunHostView(HostSteps& host, const WebWindowOptions& options);
