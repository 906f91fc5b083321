// A host window built with the toolkit from the host's own skin that embeds
// a web view on page.html; prints the page's title once it has loaded.
#include <cstdio>
#include <string>

#include "IWebUI.h"
#include "TextConvert.h"
#include "UIlib.h"

using namespace DuiLib;

namespace {

std::string Beside(const char* file) {
  char self[4096] = {};
  const std::string program(self, GetModuleFileNameA(nullptr, self, sizeof self));
  return program.substr(0, program.rfind('/') + 1) + file;
}

class HostWindow : public CWindowWnd,
                   public IDialogBuilderCallback,
                   public INotifyUI,
                   public IWebviewEventHandler {
 public:
  explicit HostWindow(IWebView* view) : m_view(view) {}

  // The skin names the module's control; the view supplies it.
  CControlUI* CreateControl(LPCTSTR name) override {
    return std::u16string_view(name) == u"ZelRemoteActiveXControlUI" ? m_view->GetControl()
                                                                     : nullptr;
  }
  void Notify(TNotifyUI& msg) override {
    if (msg.sType == DUI_MSGTYPE_CLICK &&
        msg.pSender->GetName().GetData() == std::u16string(u"reload")) {
      m_view->Refresh();
    }
  }
  void OnDocumentComplete() override {
    WCHAR title[256] = {};
    UINT capacity = 256;
    m_view->GetTitle(title, &capacity);
    m_pm.FindControl(u"status")->SetText(title);
    std::printf("title: %s\n", Utf16ToUtf8(title).c_str());
    m_result = 0;
  }
  void OnRefresh() override {
    m_view->Navigate(Utf8ToUtf16("file://" + Beside("page.html")).c_str());
  }
  void OnNewWindow(char*, UINT*) override {}
  void OnStateChange() override {}
  void OnNavigateComplete() override {}
  void OnNavigateError() override { m_result = 1; }
  bool OnClosing() override { return true; }
  void OnCursorChanged(HCURSOR cursor) override { SetCursor(cursor); }
  void OnTooltip(const char*) override {}
  void OnContextMenu(UINT) override {}
  void OnPluginShutdown() override { m_result = 1; }
  // -1 while the page loads, then 0 (loaded) or 1 (failed).
  int Result() const { return m_result; }

 protected:
  LPCTSTR GetWindowClassName() const override { return u"ExampleHostWindow"; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CREATE) {
      m_pm.Init(GetHWND());
      CDialogBuilder builder;  // an absolute path: the module's skins keep the skin folder
      const std::u16string skin = Utf8ToUtf16(Beside("skin/HostWindow.xml"));
      m_pm.AttachDialog(builder.Create(skin.c_str(), nullptr, this, &m_pm));
      m_pm.AddNotifier(this);
      m_view->Init();  // the layout holds the control now
    } else if (message == WM_ENTERSIZEMOVE) {
      m_view->StartSnapshootMode();
    } else if (message == WM_EXITSIZEMOVE) {
      m_view->StopSnapshootMode();
    } else if (message == WM_SHOWWINDOW) {
      m_view->DisplayChange(wParam != 0);
    }
    LRESULT result = 0;
    if (m_pm.MessageHandler(message, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(message, wParam, lParam);
  }

 private:
  IWebView* m_view;
  CPaintManagerUI m_pm;
  int m_result = -1;
};

}  // namespace

int main() {
  HMODULE library = LoadLibraryA(VISTRA_MODULE_PATH);
  auto create = ProcAs<CreateObjectFunction>(GetProcAddress(library, "CreateObject"));
  auto release = ProcAs<ReleaseObjectFunction>(GetProcAddress(library, "ReleaseObject"));
  IWebUI* ui = nullptr;
  if (!library || !create || !create(&ui) || !ui) return 1;
  ui->Init(1, nullptr, 0);
  ui->Start(nullptr, nullptr);

  int status = 1;
  IWebView* view = ui->CreateWebView();
  {
    HostWindow window(view);
    view->SetEventHandler(&window);
    if (window.Create(nullptr, u"Vistra host window", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 800,
                      560)) {
      window.CenterWindow();
      window.ShowWindow(true, true);
      window.OnRefresh();  // navigates to the page
      // The message loop, until the page has loaded or failed; a thread
      // timer ends it after 30 s.
      const UINT_PTR timer =
          SetTimer(nullptr, 0, 30000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(1); });
      MSG message{};
      while (window.Result() < 0 && GetMessageW(&message, nullptr, 0, 0)) {
        if (!CPaintManagerUI::TranslateMessage(&message)) DispatchMessageW(&message);
      }
      KillTimer(nullptr, timer);
      status = window.Result() == 0 ? 0 : 1;
      view->DestoryControl();
      DestroyWindow(window.GetHWND());
    }
  }
  ui->DestoryWebView(view);
  ui->Stop();
  ui->Uninit();
  release(ui);
  FreeLibrary(library);
  return status;
}
