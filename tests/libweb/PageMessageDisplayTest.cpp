// Messages between page script and host end to end: web windows of the
// module with the plugin's WebKit engine on an X server of this test's own
// (private-display.sh). Pages talk through window.vistra, the test is the
// host: its handler answers calls, it posts to pages and runs scripts in
// them. Unanswered calls end after 1.5 s here (the plugin's test hook).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WebWindowFixture.h"

using namespace std::literals;

namespace {

constexpr DWORD kCallLimitMs = 1500;

// The host's handler: keeps every page message and answers calls as told.
class HostHandler : public IReceiveHandler {
 public:
  using Answer = std::function<void(const PageMessage&)>;
  explicit HostHandler(IWebPageMessenger* messenger) : messenger_(messenger) {}
  bool OnReceive(INMessage* message) override {
    PageMessage page;
    if (!messenger_->ReadPageMessage(message, &page)) return false;
    got.push_back(page);
    if (page.callId != 0 && answer) answer(page);
    return true;
  }
  // The texts of the posts, in arrival order.
  std::vector<std::string> Posts() const {
    std::vector<std::string> posts;
    for (const PageMessage& page : got) {
      if (page.callId == 0) posts.push_back(page.text);
    }
    return posts;
  }
  std::vector<PageMessage> got;
  Answer answer;

 private:
  IWebPageMessenger* messenger_;
};

// Every page of the tests: reports what happens to it through postMessage.
constexpr const char* kPageScript = R"JS(
  window.received = [];
  vistra.addEventListener('message', function (event) {
    received.push(event.data);
    if (window.echo) vistra.postMessage(event.data);
  });
  function report(text) { vistra.postMessage(text); }
  function ask(text) {
    return vistra.call(text).then(function (answer) { report('answer:' + answer); },
                                  function (error) {
                                    report('error:' + error.name + ':' + error.message);
                                  });
  }
)JS";

class PageMessageDisplayTest : public webwindowtest::WebWindowFixture {
 protected:
  void SetUp() override {
    char display[256] = {};
    ASSERT_GT(GetEnvironmentVariableA("DISPLAY", display, sizeof display), 0u)
        << "needs an X server (the test runs under private-display.sh)";
    // The plugin the module starts inherits these.
    const auto user = testsupport::TempDir() / "user";
    SetEnvironmentVariableA("XDG_DATA_HOME", (user / "data").c_str());
    SetEnvironmentVariableA("XDG_CACHE_HOME", (user / "cache").c_str());
    SetEnvironmentVariableA("VISTRA_PLUGIN_ENGINE", "webkit");
    SetEnvironmentVariableA("VISTRA_PLUGIN_TEST_HOOK",
                            ("call-limit=" + std::to_string(callLimitMs_)).c_str());
    WebWindowFixture::SetUp();
    messenger_ = vistra_->GetPageMessenger();
  }

  std::u16string WritePage(const std::string& name, const std::string& body = {}) {
    return WebWindowFixture::WritePage(
        name + ".html", "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + name +
                            "</title><script>" + kPageScript + "</script></head><body><p>" + name +
                            "</p>" + body + "</body></html>");
  }

  // A web window on the page, its view's id; 'handler' (may be null) hears it.
  std::string Open(const std::u16string& url, HostHandler* handler, int x = 0) {
    const std::string id = WindowId(WebWindowFixture::Open(url, RECT{x, 0, x + 500, 360}));
    if (handler && !id.empty()) vistra_->GetCollection()->SetKrnHandler(id.c_str(), handler);
    return id;
  }
  // Opens the page and waits until it has loaded.
  std::string OpenLoaded(const std::string& name, HostHandler* handler, int x = 0) {
    const std::string id = Open(WritePage(name), handler, x);
    if (id.empty() || !AwaitPageTitle(id, name)) return {};
    return id;
  }
  bool AwaitPageTitle(const std::string& id, const std::string& title) {
    return AwaitTitle(vistra_->GetCollection()->GetWindowHandle(id.c_str()),
                      testsupport::Utf16(title), 15000);
  }

  bool AwaitMessages(const HostHandler& handler, size_t count, DWORD milliseconds = 10000) {
    return Pump(milliseconds, [&] { return handler.got.size() >= count; });
  }

  // The script's JSON value; a failure of the test when it fails.
  std::string Run(const std::string& id, const std::string& script) {
    std::string json;
    std::string error;
    EXPECT_TRUE(messenger_->RunScript(id.c_str(), script.data(), static_cast<UINT>(script.size()),
                                      &json, &error))
        << script << ": " << error;
    return json;
  }
  // Runs statements whose value does not matter (a promise has no JSON form).
  void Do(const std::string& id, const std::string& statements) { Run(id, statements + "\n;0"); }
  bool Post(const std::string& id, std::string_view text) {
    return messenger_->PostToPage(id.c_str(), text.data(), static_cast<UINT>(text.size()));
  }

  IWebPageMessenger* messenger_ = nullptr;
  DWORD callLimitMs_ = kCallLimitMs;  // how long the plugin lets a call wait
};

// Calls that must not end by their time limit while the test runs.
class PageMessageLongCallTest : public PageMessageDisplayTest {
 protected:
  PageMessageLongCallTest() { callLimitMs_ = 120000; }
};

TEST_F(PageMessageDisplayTest, SmallAndOneMebibyteMessagesMakeTheRoundTripWhole) {
  HostHandler host(messenger_);
  host.answer = [&](const PageMessage& page) {
    const std::string answer =
        page.text.size() < 100 ? "pong:" + page.text : std::string(1 << 19, '\0') + "\xc3\xbc";
    messenger_->AnswerCall(page.viewId.c_str(), page.callId, true, answer.data(),
                           static_cast<UINT>(answer.size()));
  };
  const std::string id = OpenLoaded("roundtrip", &host);
  ASSERT_FALSE(id.empty());

  // Small: page -> host -> page, and the page says what it got.
  Do(id, "ask('ping \\u4e2d')");
  ASSERT_TRUE(AwaitMessages(host, 2));
  EXPECT_EQ(host.got[0].viewId, id);
  EXPECT_NE(host.got[0].callId, 0u);
  EXPECT_EQ(host.got[0].text, "ping \xe4\xb8\xad");
  EXPECT_EQ(host.got[1].text, "answer:pong:ping \xe4\xb8\xad");

  // 1 MiB each way: 524288 two-byte characters up, 2^19 NULs and a "ü" (2^19 + 2 bytes) back.
  Do(id,
     "vistra.call('\\u00e9'.repeat(524288)).then(function (a) {"
     " report('length:' + a.length + ':' + (a.charCodeAt(1000) === 0) + ':' + a.slice(-1)); })");
  ASSERT_TRUE(AwaitMessages(host, 4));
  EXPECT_EQ(host.got[2].text.size(), 1048576u);
  EXPECT_EQ(host.got[2].text.substr(0, 4), "\xc3\xa9\xc3\xa9");
  EXPECT_EQ(host.got[3].text, "length:524289:true:\xc3\xbc");

  // Host -> page -> host: the page echoes a 1 MiB post.
  Run(id, "window.echo = true");
  std::string large(kMaxPageMessageBytes - 5, 'q');
  large.replace(1000, 3, "\xe2\x80\xa8");  // a line separator inside
  large[2000] = '\0';
  large += "\"\\end";
  ASSERT_EQ(large.size(), kMaxPageMessageBytes);
  ASSERT_TRUE(Post(id, large));
  ASSERT_TRUE(AwaitMessages(host, 5));
  EXPECT_TRUE(host.got[4].text == large) << host.got[4].text.size();

  // Over the limit: refused on both sides, nothing sent.
  EXPECT_FALSE(Post(id, std::string(kMaxPageMessageBytes + 1, 'x')));
  Do(id,
     "window.echo = false; ask('x'.repeat(1048577));"
     "try { vistra.postMessage('\\u00e9'.repeat(524289)); } catch (e) { report('thrown:' + "
     "e.name); }");
  ASSERT_TRUE(AwaitMessages(host, 7));
  EXPECT_EQ(host.Posts().back(),
            "error:RangeError:vistra: the message is larger than 1048576 bytes of UTF-8");
  EXPECT_EQ(host.got[5].text, "thrown:RangeError");
  EXPECT_EQ(host.got.size(), 7u);
}

TEST_F(PageMessageDisplayTest, MessagesKeepTheirOrderInBothDirections) {
  HostHandler host(messenger_);
  host.answer = [&](const PageMessage& page) {
    messenger_->AnswerCall(page.viewId.c_str(), page.callId, true, page.text.data(),
                           static_cast<UINT>(page.text.size()));
  };
  const std::string id = OpenLoaded("order", &host);
  ASSERT_FALSE(id.empty());
  // Posts and calls mixed, as fast as the page can send them.
  Do(id,
     "for (var i = 0; i < 200; ++i) {"
     "  if (i % 10 === 0) vistra.call(String(i)); else vistra.postMessage(String(i)); }");
  ASSERT_TRUE(AwaitMessages(host, 200));
  for (size_t i = 0; i < 200; ++i) {
    EXPECT_EQ(host.got[i].text, std::to_string(i));
    EXPECT_EQ(host.got[i].callId != 0, i % 10 == 0) << i;
  }
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(Post(id, std::to_string(i)));
  std::string expected = "[";
  for (int i = 0; i < 200; ++i) expected += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
  expected += "]";
  EXPECT_TRUE(Pump(10000, [&] { return Run(id, "received") == expected; })) << Run(id, "received");
}

TEST_F(PageMessageDisplayTest, AScriptGivesItsValueAsJsonOrItsError) {
  const std::string id = OpenLoaded("scripts", nullptr);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Run(id, "1 + 2"), "3");
  EXPECT_EQ(Run(id, "({ title: document.title, list: [1, 'two', null], ok: true })"),
            R"({"title":"scripts","list":[1,"two",null],"ok":true})");
  EXPECT_EQ(Run(id, "'caf\\u00e9\\n'"), "\"caf\xc3\xa9\\n\"");
  EXPECT_EQ(Run(id, "undefined"), "null");
  EXPECT_EQ(Run(id, "'x'.repeat(1048570)").size(), 1048572u);  // quoted: over the record

  const struct {
    const char* script;
    const char* error;
  } failures[] = {
      {"throw new Error('boom')", "Error: boom"},
      {"this is no script", "SyntaxError"},
      {"'x'.repeat(1048577)", "larger than 1048576"},  // its JSON is over the limit
  };
  for (const auto& f : failures) {
    std::string json = "untouched";
    std::string error;
    EXPECT_FALSE(messenger_->RunScript(id.c_str(), f.script, static_cast<UINT>(strlen(f.script)),
                                       &json, &error));
    EXPECT_NE(error.find(f.error), std::string::npos) << f.script << ": " << error;
    EXPECT_EQ(json, "untouched");
  }
}

TEST_F(PageMessageDisplayTest, ACallNoHandlerTakesOrTheHostNeverAnswersEndsWithAnError) {
  HostHandler silent(messenger_);  // takes calls, answers none
  const std::string unheard = OpenLoaded("unheard", nullptr);
  const std::string ignored = OpenLoaded("ignored", &silent, 520);
  ASSERT_FALSE(unheard.empty());
  ASSERT_FALSE(ignored.empty());
  // The page measures how long its call waited.
  const std::string timed =
      "var started = Date.now(); vistra.call('hello?').catch(function (error) {"
      " vistra.postMessage(String(Date.now() - started) + ' ' + error.message); })";
  Do(ignored, timed);
  ASSERT_TRUE(AwaitMessages(silent, 2, kCallLimitMs + 5000));
  EXPECT_EQ(silent.got[0].text, "hello?");
  const std::string late = silent.got[1].text;
  EXPECT_NE(late.find("did not answer"), std::string::npos) << late;
  const int waited = std::stoi(late);
  EXPECT_GE(waited, static_cast<int>(kCallLimitMs) - 50) << late;
  EXPECT_LT(waited, static_cast<int>(kCallLimitMs) + 3000) << late;
  // Without a handler the page learns it at once; no handler hears its report
  // either, so the test reads it in the page.
  Do(unheard,
     "window.result = ''; var t = Date.now(); vistra.call('again').catch(function (e) {"
     " window.result = (Date.now() - t) + ' ' + e.message; })");
  ASSERT_TRUE(Pump(5000, [&] { return Run(unheard, "window.result") != "\"\""; }));
  const std::string result = Run(unheard, "window.result");
  EXPECT_NE(result.find("no handler"), std::string::npos) << result;
  EXPECT_LT(std::stoi(result.substr(1)), 1000) << result;
  // An answer after the limit reaches nobody.
  EXPECT_FALSE(messenger_->AnswerCall(ignored.c_str(), silent.got[0].callId, true, "late", 4));
}

TEST_F(PageMessageLongCallTest, APageKeepsAtMost1024CallsWaitingForTheHost) {
  HostHandler silent(messenger_);
  const std::string id = OpenLoaded("flood", &silent);
  ASSERT_FALSE(id.empty());
  Do(id,
     "window.last = ''; for (var i = 0; i < 1024; ++i) vistra.call('wait').catch(function () {});"
     "vistra.call('one too many').catch(function (e) { window.last = e.message; })");
  ASSERT_TRUE(Pump(60000, [&] { return Run(id, "window.last") != "\"\""; }));
  EXPECT_EQ(Run(id, "window.last"), "\"vistra: too many calls wait for the host\"");
  EXPECT_EQ(silent.got.size(), 1024u);
  // An answer frees a place.
  ASSERT_TRUE(messenger_->AnswerCall(id.c_str(), silent.got[0].callId, true, "done", 4));
  Do(id, "vistra.call('now it fits').catch(function (e) { window.last = e.message; })");
  EXPECT_TRUE(AwaitMessages(silent, 1025, 10000));
}

TEST_F(PageMessageDisplayTest, MessagesDuringANavigationReachTheNewPageAndOldCallsEnd) {
  HostHandler host(messenger_);
  const std::string id = OpenLoaded("before", &host);
  ASSERT_FALSE(id.empty());
  // A call of the old page that the host has not answered yet, and a post as it leaves.
  Do(id, "ask('pending'); addEventListener('pagehide', function () { report('leaving'); })");
  ASSERT_TRUE(AwaitMessages(host, 1));
  const UINT pending = host.got[0].callId;
  ASSERT_NE(pending, 0u);

  auto* window = dynamic_cast<CWebWindow*>(vistra_->GetCollection()->GetWindow(id.c_str()));
  ASSERT_NE(window, nullptr);
  const std::u16string after = WritePage("after");
  window->Navigate(after.c_str());
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Post(id, "during " + std::to_string(i)));
  ASSERT_TRUE(AwaitPageTitle(id, "after"));

  std::string expected = "[";
  for (int i = 0; i < 20; ++i)
    expected += (i ? ",\"during " : "\"during ") + std::to_string(i) + "\"";
  expected += "]";
  EXPECT_TRUE(Pump(5000, [&] { return Run(id, "received") == expected; })) << Run(id, "received");
  // The old page's goodbye came under the same view; its call ended with it.
  EXPECT_EQ(host.Posts(), std::vector<std::string>{"leaving"});
  EXPECT_FALSE(messenger_->AnswerCall(id.c_str(), pending, true, "too late", 8));
  // The new page talks as the old one did.
  host.answer = [&](const PageMessage& page) {
    messenger_->AnswerCall(page.viewId.c_str(), page.callId, true, "fresh", 5);
  };
  Do(id, "ask('new page')");
  ASSERT_TRUE(AwaitMessages(host, 4));
  EXPECT_EQ(host.got.back().text, "answer:fresh");
}

TEST_F(PageMessageDisplayTest, AViewThatHasGoneTakesNothingAndAPageReachesOnlyItsOwnHandler) {
  HostHandler first(messenger_);
  HostHandler second(messenger_);
  const std::string one = OpenLoaded("one", &first);
  const std::string two = OpenLoaded("two", &second, 520);
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(two.empty());
  // The raw channel takes no say in where a message goes.
  const std::string forged =
      "window.webkit.messageHandlers.vistraPage.postMessage("
      "{ kind: 'post', text: 'forged', view: '" +
      two + "', controlId: '" + two + "' })";
  Do(one, forged);
  Do(one,
     "window.webkit.messageHandlers.vistraPage.postMessage({ kind: 'post', text: 42 });"
     "window.webkit.messageHandlers.vistraPage.postMessage('just text');"
     "vistra.postMessage('last')");
  ASSERT_TRUE(AwaitMessages(first, 2));
  EXPECT_EQ(first.Posts(), (std::vector<std::string>{"forged", "last"}));
  EXPECT_TRUE(second.got.empty());

  const HWND window = vistra_->GetCollection()->GetWindowHandle(two.c_str());
  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(Pump(5000, [&] { return !IsWindow(window); }));
  EXPECT_FALSE(Post(two, "gone?"));
  EXPECT_FALSE(messenger_->AnswerCall(two.c_str(), 1, true, "x", 1));
  std::string error;
  EXPECT_FALSE(messenger_->RunScript(two.c_str(), "1", 1, nullptr, &error));
  EXPECT_EQ(error, "no such view");
  EXPECT_TRUE(Post(one, "still here"));
}

// The demo: vistra-host opens the bundled page, which asks the host; the
// host prints what the page sent and answers.
TEST(VistraHostMessagesTest, TheBundledPageAsksAndTheHostAnswers) {
  const auto user = testsupport::TempDir() / "host-user";
  SetEnvironmentVariableA("XDG_DATA_HOME", (user / "data").c_str());
  SetEnvironmentVariableA("XDG_CACHE_HOME", (user / "cache").c_str());
  SetEnvironmentVariableA("VISTRA_PLUGIN_ENGINE", "webkit");
  const auto png = testsupport::ImagePath("vistra-host-messages.png");
  const auto result = testsupport::RunCapturing(
      testsupport::OutDir() / "vistra-host",
      {"window", (testsupport::OutDir() / "html/html/messages.html").string(), "--png",
       png.string()},
      60000);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("page: Hello from the messages page\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("page: What time is it?\nhost answered: vistra-host (process "),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("title: Vistra messages\n"), std::string::npos) << result.out;
}

}  // namespace
