// A host that opens a web window on page.html, answers the page's question
// and prints the window's title and what the page reported back.
#include <cstdio>
#include <string>

#include "IWebUI.h"
#include "TextConvert.h"
#include "VistraVersion.h"

namespace {

// Receives the page's messages (UI thread): answers its call and notes
// when the page reports back.
class PageAnswers : public IReceiveHandler {
 public:
  explicit PageAnswers(IWebPageMessenger* messenger) : m_messenger(messenger) {}

  bool OnReceive(INMessage* message) override {
    PageMessage page;
    if (!m_messenger->ReadPageMessage(message, &page)) return false;
    if (page.callId != 0) {
      const std::string answer = "42";
      m_messenger->AnswerCall(page.viewId.c_str(), page.callId, true, answer.data(),
                              static_cast<UINT>(answer.size()));
    } else {
      std::printf("page: %s\n", page.text.c_str());
      m_reported = true;
    }
    return true;
  }
  bool Reported() const { return m_reported; }

 private:
  IWebPageMessenger* m_messenger;
  bool m_reported = false;
};

std::u16string Title(HWND window) {
  WCHAR title[256] = {};
  GetWindowTextW(window, title, 256);
  return title;
}

int Fail(const char* what) {
  std::fprintf(stderr, "web-window: %s (error %u)\n", what, static_cast<unsigned>(GetLastError()));
  return 1;
}

}  // namespace

int main() {
  std::printf("Vistra %s\n", VISTRA_VERSION);
  HMODULE library = LoadLibraryA(VISTRA_MODULE_PATH);
  if (!library) return Fail("cannot load the module " VISTRA_MODULE_PATH);
  auto create = ProcAs<CreateObjectFunction>(GetProcAddress(library, "CreateObject"));
  auto release = ProcAs<ReleaseObjectFunction>(GetProcAddress(library, "ReleaseObject"));
  IWebUI* ui = nullptr;
  if (!create || !release || !create(&ui) || !ui) return Fail("no module object");
  ui->Init(1, nullptr, 0);
  if (!ui->Start(nullptr, nullptr)) return Fail("the module did not start");

  // The page beside this program, as a file:// address.
  char self[4096] = {};
  std::string page(self, GetModuleFileNameA(nullptr, self, sizeof self));
  page = "file://" + page.substr(0, page.rfind('/') + 1) + "page.html";
  const std::u16string address = Utf8ToUtf16(page);
  UINT low = 0;
  UINT high = 0;
  WebWindowAddress(address.c_str(), &low, &high);

  int status = 1;
  IWebWindow* window = ui->CreateWebWindow(0, 0, 640, 400, low, high, 0, u"example");
  if (window && window->GetHWND()) {
    char id[64] = {};
    UINT capacity = sizeof id;
    window->GetWindowId(id, &capacity);
    PageAnswers answers(ui->GetPageMessenger());
    ui->GetCollection()->SetKrnHandler(id, &answers);
    window->Show(true);
    // The page waits for this greeting, so it asks only once we listen.
    ui->GetPageMessenger()->PostToPage(id, "hello", 5);

    // The message loop, until the page has reported and its title shows (a
    // new window's first title is a placeholder until the document is
    // complete) or the user closed the window (it then deletes itself); a
    // thread timer ends it after 30 s.
    const HWND handle = window->GetHWND();
    const std::u16string placeholder = Title(handle);
    const UINT_PTR timer =
        SetTimer(nullptr, 0, 30000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(1); });
    MSG message{};
    while (IsWindow(handle) && !(answers.Reported() && Title(handle) != placeholder) &&
           GetMessageW(&message, nullptr, 0, 0)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    KillTimer(nullptr, timer);
    status = answers.Reported() ? 0 : 1;
    std::printf("title: %s\n", Utf16ToUtf8(Title(handle)).c_str());
    ui->CloseWebWindow(1);  // closes every web window; each deletes itself
  } else {
    std::fprintf(stderr, "web-window: no web window (the plugin did not start)\n");
  }

  ui->Stop();
  ui->Uninit();
  release(ui);
  FreeLibrary(library);
  return status;
}
