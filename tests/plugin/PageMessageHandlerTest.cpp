// The plugin's part in the messages between page script and host,
// in-process: the request handler's bookkeeping of page messages, calls,
// host messages and scripts (with a recording view, and with the built-in
// engine), and the JSON literals host messages enter the page as.
#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

#include "BuiltinEngine.h"
#include "PageChannel.h"
#include "PluginExternal.h"
#include "PluginRequestHandler.h"

using namespace PluginExternal;
using namespace std::literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stands in for the link to the module. It keeps the byte image of every reply and event the
// handler sends, so tests can parse them back, and it reports success for each send.
class RecordingOutlet : public IMessageOutlet {
 public:
  void OnAttached(DWORD, const std::string&) override {}
  bool SendReply(const INMessage&, INMessage& response, UINT) override {
    replies.push_back(ImageOf(response));
    return true;
  }
  bool SendEvent(INMessage& event) override {
    events.push_back(ImageOf(event));
    return true;
  }
  // Copies the bytes the message holds now, so the recorded image does not follow later changes to
  // the message.
  static Bytes ImageOf(const INMessage& message) {
    const auto* bytes = static_cast<const std::uint8_t*>(message.GetData());
    return Bytes(bytes, bytes + message.GetSize());
  }
  template <class T>
  T Reply(size_t index) const {
    T message;
    EXPECT_TRUE(message.Parse(replies.at(index).data(), static_cast<UINT>(replies[index].size())));
    return message;
  }
  std::vector<Bytes> replies;
  std::vector<Bytes> events;
};

// A view that records what the handler asks of it.
class RecordingView : public IBrowserView {
 public:
  // One call settled through SettleCall, with the arguments it was given.
  struct Settled {
    UINT callId;
    bool ok;
    std::string text;
  };
  HWND Window() const override { return nullptr; }
  void Place(const ControlPlacement&) override {}
  void Navigate(const std::u16string&) override {}
  std::u16string Title() const override { return u""; }
  // Snapshot and close checks finish at once, inside the call.
  void TakeSnapshot(SnapshotDone done) override { done(nullptr); }
  void CheckClose(CloseDone done) override { done(true); }
  void AbortCloseCheck() override {}
  bool ShowDevTools() override { return false; }
  bool PostToPage(std::string text) override {
    posts.push_back(std::move(text));
    // Accepts the first two posts and refuses the rest while still recording them; the
    // host-message test relies on this when its third post is refused but posts holds three.
    return posts.size() <= 2;  // room for two
  }
  bool SettleCall(UINT callId, bool ok, const std::string& text) override {
    settled.push_back({callId, ok, text});
    return true;
  }
  void RunScript(const std::string& script, ScriptDone done) override {
    scripts.push_back(script);
    // Only the latest callback is kept; a test finishes a script by calling pendingScript, and the
    // next RunScript replaces it.
    pendingScript = std::move(done);
  }
  std::vector<std::string> posts;
  std::vector<Settled> settled;
  std::vector<std::string> scripts;
  ScriptDone pendingScript;
};

class RecordingEngine : public IBrowserEngine {
 public:
  const char* Name() const override { return "recording"; }
  std::unique_ptr<IBrowserView> CreateView(const std::string&, HWND, UINT,
                                           IBrowserViewObserver&) override {
    auto view = std::make_unique<RecordingView>();
    // Kept for the tests without owning it; the returned unique_ptr goes to the handler, and the
    // pointer stays valid while the handler keeps the view.
    last = view.get();
    return view;
  }
  RecordingView* last = nullptr;
};

// Runs the main loop until 'done' or the time-out.
bool RunLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 3s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Each round runs one non-blocking iteration of the default GLib context and sleeps 2 ms when
  // nothing was dispatched; the handler's timed work in these tests happens only while this loop
  // turns.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
  }
  return true;
}

template <class Request>
Request WithText(const std::string& id, std::string_view text, PageTextMapping& mapping) {
  // 'mapping' goes to PutText so that text too large to go inline can travel there; callers keep
  // it alive while the request is handled.
  Request request(kNewRequest);
  request.SetControlId(id);
  EXPECT_EQ(request.PutText(text, mapping), PageText::Refusal::kNone);
  return request;
}

class PageMessageHandlerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Creating a control has the engine create its view during the call, so engine_.last is the
    // view of this control.
    id_ = handler_.Controls().Create(nullptr, 0)->Id();
    view_ = engine_.last;
  }
  PageMessageEvent Event(size_t index) const {
    PageMessageEvent event;
    EXPECT_TRUE(event.Parse(outlet_.events.at(index).data(),
                            static_cast<UINT>(outlet_.events[index].size())));
    return event;
  }
  void AnswerEvent(const PageMessageEvent& event, INT result) {
    // An answer built from the event itself, fed back as the module's response to it.
    MessageRsp answer(event, result);
    handler_.Handle(answer);
  }
  INT Answer(UINT callId, bool ok, std::string_view text) {
    PageTextMapping mapping;
    auto request = WithText<PageAnswerReq>(id_, text, mapping);
    request.SetCallId(callId);
    request.SetStatus(ok ? PageAnswerReq::kStatusOk : PageAnswerReq::kStatusError);
    handler_.Handle(request);
    // The handler's reply to this request is the last one recorded.
    return outlet_.Reply<MessageRsp>(outlet_.replies.size() - 1).GetResult();
  }

  // Declared before handler_, which is built from references to them, so they are constructed
  // before it and destroyed after it.
  RecordingOutlet outlet_;
  TestHook hook_;
  RecordingEngine engine_;
  PluginRequestHandler handler_{outlet_, hook_, engine_};
  std::string id_;
  RecordingView* view_ = nullptr;
};

TEST_F(PageMessageHandlerTest, APageMessageGoesOutWithItsTextAndItsMappingLivesUntilTheAnswer) {
  // Text of the maximum size, too large to go inline, so it travels in a mapping; the NUL at index
  // 7 checks that its length, not a terminator, ends the text.
  std::string large(kMaxPageTextBytes, 'L');
  large[7] = '\0';
  handler_.OnPageMessage(id_, 0, "small");
  handler_.OnPageMessage(id_, 0, large);
  ASSERT_EQ(outlet_.events.size(), 2u);
  const PageMessageEvent small = Event(0);
  const PageMessageEvent mapped = Event(1);
  EXPECT_EQ(small.GetControlId(), id_);
  EXPECT_EQ(small.GetCallId(), 0u);
  EXPECT_EQ(small.TakeText(), "small");
  // A non-empty mapping name shows that the large text went by mapping, while "small" went inline.
  EXPECT_NE(mapped.GetMappingName(), "");
  EXPECT_EQ(mapped.TakeText(), large);
  // The module's answer lets the mapping go.
  AnswerEvent(mapped, kPageMessageTaken);
  // After the module has taken the message, the mapping is released and the text can no longer be
  // taken.
  EXPECT_FALSE(mapped.TakeText());
  EXPECT_TRUE(view_->settled.empty());  // posts wait for no answer
}

TEST_F(PageMessageHandlerTest, ACallEndsWithTheHostsAnswerOnceAndOnlyOnce) {
  handler_.OnPageMessage(id_, 41, "question");
  const PageMessageEvent event = Event(0);
  EXPECT_EQ(event.GetCallId(), 41u);
  // Taking the event only acknowledges it; the call stays open until a PageAnswerReq settles it.
  AnswerEvent(event, kPageMessageTaken);
  EXPECT_TRUE(view_->settled.empty());

  // The sv literal keeps the embedded NUL that a plain string literal would stop at, so the full
  // text must reach SettleCall.
  EXPECT_EQ(Answer(41, true, "answer\0with NUL"sv), kPageMessageTaken);
  ASSERT_EQ(view_->settled.size(), 1u);
  EXPECT_EQ(view_->settled[0].callId, 41u);
  EXPECT_TRUE(view_->settled[0].ok);
  EXPECT_EQ(view_->settled[0].text, "answer\0with NUL"sv);
  // A second answer, and one for a call that never was, find no call.
  EXPECT_EQ(Answer(41, true, "again"), kPageMessageNoSuchCall);
  EXPECT_EQ(Answer(999, false, "nobody"), kPageMessageNoSuchCall);
  EXPECT_EQ(view_->settled.size(), 1u);
}

TEST_F(PageMessageHandlerTest, ACallNoHandlerTakesOrTheHostNeverAnswersEndsWithAnError) {
  // No handler: at once, with the module's answer.
  handler_.OnPageMessage(id_, 7, "anyone?");
  // kPageMessageNoHandler settles the call at once, with ok false and an error text.
  AnswerEvent(Event(0), kPageMessageNoHandler);
  ASSERT_EQ(view_->settled.size(), 1u);
  EXPECT_EQ(view_->settled[0].callId, 7u);
  EXPECT_FALSE(view_->settled[0].ok);
  EXPECT_NE(view_->settled[0].text.find("no handler"), std::string::npos);

  // Taken but never answered: at the call limit (shortened by the hook).
  hook_.callLimitMs = 60;
  handler_.OnPageMessage(id_, 8, "slow host");
  AnswerEvent(Event(1), kPageMessageTaken);
  ASSERT_TRUE(RunLoopUntil([&] { return view_->settled.size() == 2; }));
  EXPECT_EQ(view_->settled[1].callId, 8u);
  EXPECT_FALSE(view_->settled[1].ok);
  EXPECT_NE(view_->settled[1].text.find("did not answer"), std::string::npos);
  // A late answer is refused.
  EXPECT_EQ(Answer(8, true, "too late"), kPageMessageNoSuchCall);
}

TEST_F(PageMessageHandlerTest, HostMessagesAndAnswersAreCheckedBeforeTheyReachThePage) {
  PageTextMapping mapping;
  // kInlineTextSize + 100 bytes cannot go inline; the view must still receive the text whole.
  const std::string large(kInlineTextSize + 100, 'h');
  handler_.Handle(WithText<HostMessageReq>(id_, large, mapping));
  EXPECT_EQ(outlet_.Reply<MessageRsp>(0).GetResult(), kPageMessageTaken);
  EXPECT_EQ(view_->posts, std::vector<std::string>{large});

  // An unknown control id is answered with kPageMessageUnknownControl, and nothing is posted.
  handler_.Handle(WithText<HostMessageReq>("ctl-none", "x", mapping));
  EXPECT_EQ(outlet_.Reply<MessageRsp>(1).GetResult(), kPageMessageUnknownControl);

  // A length over the limit, as a faulty peer might send it.
  HostMessageReq forged = WithText<HostMessageReq>(id_, "x", mapping);
  Bytes image = RecordingOutlet::ImageOf(forged);
  const std::uint32_t length = kMaxPageTextBytes + 1;
  // Overwrites the four bytes at the text field's offset with kMaxPageTextBytes + 1 and parses
  // again, giving the handler a length above the limit that PutText would not have written.
  std::memcpy(image.data() + offsetof(wire::ControlTextReq, text), &length, 4);
  ASSERT_TRUE(forged.Parse(image.data(), static_cast<UINT>(image.size())));
  handler_.Handle(forged);
  EXPECT_EQ(outlet_.Reply<MessageRsp>(2).GetResult(), kPageMessageRefused);

  // The view has no room for more: refused, not lost silently.
  handler_.Handle(WithText<HostMessageReq>(id_, "second", mapping));
  handler_.Handle(WithText<HostMessageReq>(id_, "third", mapping));
  EXPECT_EQ(outlet_.Reply<MessageRsp>(3).GetResult(), kPageMessageTaken);
  EXPECT_EQ(outlet_.Reply<MessageRsp>(4).GetResult(), kPageMessageRefused);
  EXPECT_EQ(view_->posts.size(), 3u);
}

TEST_F(PageMessageHandlerTest, AScriptsResultIsAnsweredAndALargeResultTravelsInAMapping) {
  PageTextMapping mapping;
  const auto request = WithText<RunScriptReq>(id_, "document.title", mapping);
  handler_.Handle(request);
  ASSERT_EQ(view_->scripts, std::vector<std::string>{"document.title"});
  // No reply is sent until the script callback runs.
  ASSERT_TRUE(outlet_.replies.empty());  // answered when the page has run it
  // A JSON string twice the inline size, so the result goes back in a mapping; the reply must
  // carry the request's sequence.
  const std::string json = "\"" + std::string(kInlineTextSize * 2, 'j') + "\"";
  view_->pendingScript({ScriptOutcome::Status::kJson, json});
  auto response = outlet_.Reply<RunScriptRsp>(0);
  EXPECT_EQ(response.GetSequence(), request.GetSequence());
  EXPECT_EQ(response.GetResult(), kPageMessageTaken);
  EXPECT_EQ(response.GetStatus(), RunScriptRsp::kStatusJson);
  EXPECT_EQ(response.TakeText(), json);  // the plugin holds the mapping for the module

  handler_.Handle(WithText<RunScriptReq>(id_, "throw 1", mapping));
  // A script error comes back as kStatusScriptError, with the page's error text unchanged.
  view_->pendingScript({ScriptOutcome::Status::kError, "vistra-host-script:1: Error: boom"});
  response = outlet_.Reply<RunScriptRsp>(1);
  EXPECT_EQ(response.GetStatus(), RunScriptRsp::kStatusScriptError);
  EXPECT_EQ(response.TakeText(), "vistra-host-script:1: Error: boom");

  handler_.Handle(WithText<RunScriptReq>("ctl-none", "1", mapping));
  EXPECT_EQ(outlet_.Reply<RunScriptRsp>(2).GetResult(), kPageMessageUnknownControl);
}

// With the real built-in engine, host messages are taken and scripts are answered with
// kStatusNotSupported; that answer comes only after the main loop turns, so the test runs the loop
// until a second reply is there.
TEST(PageMessageBuiltinTest, TheBuiltInEngineTakesHostMessagesAndRefusesScripts) {
  RecordingOutlet outlet;
  const TestHook hook;
  BuiltinEngine engine;
  PluginRequestHandler handler(outlet, hook, engine);
  const std::string id = handler.Controls().Create(nullptr, 0)->Id();
  PageTextMapping mapping;
  handler.Handle(WithText<HostMessageReq>(id, "hello", mapping));
  EXPECT_EQ(outlet.Reply<MessageRsp>(0).GetResult(), kPageMessageTaken);
  handler.Handle(WithText<RunScriptReq>(id, "1 + 1", mapping));
  ASSERT_TRUE(RunLoopUntil([&] { return outlet.replies.size() == 2; }));
  const auto script = outlet.Reply<RunScriptRsp>(1);
  EXPECT_EQ(script.GetStatus(), RunScriptRsp::kStatusNotSupported);
  EXPECT_NE(script.TakeText()->find("not supported"), std::string::npos);
  // An answer for call 3, which no page message opened, is refused with kPageMessageNoSuchCall.
  PageAnswerReq answer = WithText<PageAnswerReq>(id, "no call", mapping);
  answer.SetCallId(3);
  handler.Handle(answer);
  EXPECT_EQ(outlet.Reply<MessageRsp>(2).GetResult(), kPageMessageNoSuchCall);
}

TEST(PageChannelTest, HostTextBecomesAJsonStringLiteral) {
  const struct {
    std::string_view text;
    const char* literal;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {R"(quote " and \ backslash)", R"("quote \" and \\ backslash")"},
      {"</script>", R"("</script>")"},
      {"line\nfeed\r\ttab\x7f"sv, R"("line\u000afeed\u000d\u0009tab\u007f")"},
      {"nul\0inside"sv, R"("nul\u0000inside")"},
      {"sep\xe2\x80\xa8par\xe2\x80\xa9"sv, R"("sep\u2028par\u2029")"},
      {"caf\xc3\xa9 \xe4\xb8\xad \xe2\x82\xac \xf0\x9f\x98\x80"sv,
       "\"caf\xc3\xa9 \xe4\xb8\xad \xe2\x82\xac \xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageChannel::JsonString(c.text), c.literal) << testing::PrintToString(c.text);
  }
}

}  // namespace
