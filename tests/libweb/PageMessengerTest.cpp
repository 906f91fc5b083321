// The module's side of the messages between page script and host, with the
// real plugin and its built-in engine (no display): page messages, as the
// plugin sends them, reach the handler of their own view only; malformed
// ones and ones from another node are refused; the host's posts, answers
// and scripts, and what happens once a view is gone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ExternalPluginBridge.h"
#include "PluginExternal.h"
#include "TestSupport.h"
#include "Vistra.h"
#include "WebCollection.h"
#include "WebWindow.h"
#include "WebWindowFixture.h"

using namespace PluginExternal;
using namespace std::literals;

namespace {

// Takes (or declines) page messages and keeps what it read.
class RecordingHandler : public IReceiveHandler {
 public:
  explicit RecordingHandler(IWebPageMessenger* messenger) : messenger_(messenger) {}
  bool OnReceive(INMessage* message) override {
    PageMessage page;
    if (!messenger_->ReadPageMessage(message, &page)) return false;
    got.push_back(page);
    return take;
  }
  std::vector<PageMessage> got;
  bool take = true;

 private:
  IWebPageMessenger* messenger_;
};

class PageMessengerTest : public webwindowtest::WebWindowFixture {
 protected:
  void SetUp() override {
    WebWindowFixture::SetUp();
    messenger_ = vistra_->GetPageMessenger();
  }

  // A web window on a local page; its view's id.
  std::string Open(const std::string& name) {
    const std::u16string url =
        WritePage(name + ".html", "<title>" + name + "</title><p>" + name + "</p>");
    return WindowId(WebWindowFixture::Open(url, RECT{0, 0, 400, 300}));
  }

  // A page message as the plugin sends it; the module's answer code.
  int Deliver(const std::string& viewId, UINT callId, std::string_view text, UINT sourceNode = 0) {
    auto* event = new PageMessageEvent(kNewRequest);
    event->SetControlId(viewId);
    event->SetCallId(callId);
    PageTextMapping mapping;  // held as the plugin holds it, until the answer
    EXPECT_EQ(event->PutText(text, mapping), PageText::Refusal::kNone);
    return DeliverEvent(event, sourceNode);
  }
  int DeliverEvent(PageMessageEvent* event, UINT sourceNode = 0) {
    const UINT plugin = ExternalPluginBridge::GetInstance()->GetPluginNodeId();
    event->SetSource(sourceNode ? sourceNode : plugin, 107);
    return vistra_->OnINMessage(event, 0);  // takes the event
  }

  IWebPageMessenger* messenger_ = nullptr;
};

TEST_F(PageMessengerTest, EachPageMessageReachesTheHandlerOfItsOwnViewOnly) {
  const std::string first = Open("first");
  const std::string second = Open("second");
  const std::string unheard = Open("unheard");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  ASSERT_NE(ExternalPluginBridge::GetInstance()->GetPluginNodeId(), 0u);
  RecordingHandler firstHandler(messenger_);
  RecordingHandler secondHandler(messenger_);
  ASSERT_TRUE(vistra_->GetCollection()->SetKrnHandler(first.c_str(), &firstHandler));
  ASSERT_TRUE(vistra_->GetCollection()->SetKrnHandler(second.c_str(), &secondHandler));

  std::string large(kMaxPageTextBytes, 'x');
  large[10] = '\0';
  large.replace(100, 3, "\xe4\xb8\xad");
  EXPECT_EQ(Deliver(first, 0, "hello %s%n"), kPageMessageTaken);
  EXPECT_EQ(Deliver(second, 5, "a call"), kPageMessageTaken);
  EXPECT_EQ(Deliver(first, 6, large), kPageMessageTaken);
  ASSERT_EQ(firstHandler.got.size(), 2u);
  EXPECT_EQ(firstHandler.got[0].viewId, first);
  EXPECT_EQ(firstHandler.got[0].callId, 0u);
  EXPECT_EQ(firstHandler.got[0].text, "hello %s%n");
  EXPECT_EQ(firstHandler.got[1].callId, 6u);
  EXPECT_EQ(firstHandler.got[1].text, large);
  ASSERT_EQ(secondHandler.got.size(), 1u);
  EXPECT_EQ(secondHandler.got[0].viewId, second);
  EXPECT_EQ(secondHandler.got[0].callId, 5u);

  // A view without a handler, and a handler that declines: nobody took it.
  EXPECT_EQ(Deliver(unheard, 1, "anyone?"), kPageMessageNoHandler);
  secondHandler.take = false;
  EXPECT_EQ(Deliver(second, 2, "declined"), kPageMessageNoHandler);
  EXPECT_EQ(firstHandler.got.size(), 2u);

  // Other messages are no page messages.
  RefreshPageReq other(kNewRequest);
  PageMessage page;
  EXPECT_FALSE(messenger_->ReadPageMessage(&other, &page));
  EXPECT_FALSE(messenger_->ReadPageMessage(nullptr, &page));
}

TEST_F(PageMessengerTest, MalformedPageMessagesAndOnesFromAnotherNodeAreRefused) {
  const std::string view = Open("refusing");
  ASSERT_FALSE(view.empty());
  RecordingHandler handler(messenger_);
  ASSERT_TRUE(vistra_->GetCollection()->SetKrnHandler(view.c_str(), &handler));
  PageTextMapping ours;
  ASSERT_TRUE(ours.Create(std::string(20000, 'f')));
  // Readable text, but in a mapping that is no page text (a shared table, say).
  HANDLE table = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                    "GROUP0000000001@TABLE");
  ASSERT_NE(table, nullptr);
  // Renamed copies of a good event's bytes, as another process could send them.
  auto forged = [&](const std::function<void(wire::PageMessageEvent&)>& change) {
    PageMessageEvent good(kNewRequest);
    good.SetControlId(view);
    PageTextMapping none;
    good.PutText("fine", none);
    wire::PageMessageEvent image;
    std::memcpy(&image, good.GetData(), sizeof image);
    change(image);
    auto* event = new PageMessageEvent;
    EXPECT_TRUE(event->Parse(&image, sizeof image));
    return event;
  };
  const struct {
    const char* name;
    std::function<void(wire::PageMessageEvent&)> change;
  } cases[] = {
      {"inline length beyond the record",
       [](wire::PageMessageEvent& e) { e.text.length = kInlineTextSize + 1; }},
      {"over the limit", [](wire::PageMessageEvent& e) { e.text.length = 0xFFFFFFFFu; }},
      {"not UTF-8", [](wire::PageMessageEvent& e) { e.text.data[1] = '\xc0'; }},
      {"a mapping of another kind",
       [&](wire::PageMessageEvent& e) {
         e.text.length = 100;
         std::strcpy(e.text.mappingName, "GROUP0000000001@TABLE");
       }},
      {"longer than its mapping",
       [&](wire::PageMessageEvent& e) {
         e.text.length = 20001;
         std::strcpy(e.text.mappingName, ours.Name().c_str());
       }},
      {"no view", [](wire::PageMessageEvent& e) { e.controlId[0] = '\0'; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DeliverEvent(forged(c.change)), kPageMessageRefused);
  }
  EXPECT_EQ(Deliver(view, 0, "from elsewhere", 0x7654321u), kPageMessageRefused);
  EXPECT_TRUE(handler.got.empty());
  // The same event from the plugin's node is taken.
  EXPECT_EQ(DeliverEvent(forged([](wire::PageMessageEvent&) {})), kPageMessageTaken);
  EXPECT_EQ(handler.got.size(), 1u);
  CloseHandle(table);
}

TEST_F(PageMessengerTest, TheBuiltInEngineTakesPostsRefusesScriptsAndHasNoCalls) {
  const std::string view = Open("host side");
  ASSERT_FALSE(view.empty());
  const std::string large(kMaxPageTextBytes, 'p');
  EXPECT_TRUE(messenger_->PostToPage(view.c_str(), "hello", 5));
  EXPECT_TRUE(messenger_->PostToPage(view.c_str(), large.data(), kMaxPageTextBytes));
  EXPECT_TRUE(messenger_->PostToPage(view.c_str(), "", 0));
  // Over the limit, not UTF-8, or no such view: nothing is sent.
  const std::string tooLarge(kMaxPageTextBytes + 1, 'p');
  EXPECT_FALSE(messenger_->PostToPage(view.c_str(), tooLarge.data(), kMaxPageTextBytes + 1));
  EXPECT_FALSE(messenger_->PostToPage(view.c_str(), "\xff\xfe", 2));
  EXPECT_FALSE(messenger_->PostToPage("ctl-no-such-view", "x", 1));
  EXPECT_FALSE(messenger_->PostToPage(nullptr, "x", 1));

  std::string json = "untouched";
  std::string error;
  EXPECT_FALSE(messenger_->RunScript(view.c_str(), "1 + 1", 5, &json, &error));
  EXPECT_EQ(error, "not supported by the engine");
  EXPECT_EQ(json, "untouched");
  EXPECT_FALSE(
      messenger_->RunScript(view.c_str(), tooLarge.data(), kMaxPageTextBytes + 1, &json, &error));
  EXPECT_NE(error.find("larger than 1048576"), std::string::npos) << error;

  // No page of the built-in engine ever calls.
  EXPECT_FALSE(messenger_->AnswerCall(view.c_str(), 12, true, "answer", 6));
}

TEST_F(PageMessengerTest, OnceAViewIsGoneItsHandlerHearsNothingAndMessagesToItFail) {
  const std::string view = Open("leaving");
  ASSERT_FALSE(view.empty());
  RecordingHandler handler(messenger_);
  ASSERT_TRUE(vistra_->GetCollection()->SetKrnHandler(view.c_str(), &handler));
  EXPECT_EQ(Deliver(view, 0, "before"), kPageMessageTaken);
  const HWND window = vistra_->GetCollection()->GetWindowHandle(view.c_str());
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_CLOSE, 0, 0);
  Pump(5000, [&] { return !IsWindow(window); });
  ASSERT_FALSE(IsWindow(window));

  // A late message of the gone page finds no handler (the host may have deleted it).
  EXPECT_EQ(Deliver(view, 3, "late"), kPageMessageNoHandler);
  EXPECT_EQ(handler.got.size(), 1u);
  EXPECT_FALSE(messenger_->PostToPage(view.c_str(), "anyone?", 7));
  EXPECT_FALSE(messenger_->AnswerCall(view.c_str(), 3, true, "late", 4));
  std::string error;
  EXPECT_FALSE(messenger_->RunScript(view.c_str(), "1", 1, nullptr, &error));
  EXPECT_EQ(error, "no such view");
}

}  // namespace
