// The plugin's engine, renderer, hook options and handler, in-process.
#include <gtest/gtest.h>

#include <climits>

#include "MiniEngine.h"
#include "PageRenderer.h"
#include "PluginExternal.h"
#include "PluginRequestHandler.h"
#include "TestHook.h"
#include "TestSupport.h"

using namespace PluginExternal;

namespace {

TEST(MiniEngineTest, TitleIsDecodedCollapsedAndOptional) {
  const struct {
    const char* html;
    const char16_t* title;
  } cases[] = {
      {"<title>A &amp; B &lt;C&gt; &quot;D&quot; &apos;E&#39;</title>", u"A & B <C> \"D\" 'E'"},
      {"<TITLE lang=\"en\">\n  Two\t  words \n</TITLE>", u"Two words"},
      {"<title>&#x4E2D;&#25991; &#128512;</title>", u"\u4E2D\u6587 \U0001F600"},
      {"<title>&bogus; &amp &#0; &#xD800;</title>", u"&bogus; &amp \uFFFD \uFFFD"},
      {"<title>unterminated", u"unterminated"},
      {"<p>no title here</p>", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    std::u16string title;
    std::vector<std::string> lines;
    MiniEngine::Parse(c.html, title, lines);
    EXPECT_EQ(title, c.title);
  }
}

TEST(MiniEngineTest, BodyLinesSkipHiddenContentAndMarkup) {
  std::u16string title;
  std::vector<std::string> lines;
  MiniEngine::Parse(
      "<html><head><title>T</title><style>p{}</style></head><body>"
      "one <b>bold</b>  word<br>two<!-- <p>comment</p> --><SCRIPT>x='<p>no</p>'</SCRIPT>"
      "<div>a &lt; b</div><p>\n</p>last</body></html>",
      title, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"one bold word", "two", "a < b", "last"}));
}

TEST(MiniEngineTest, OnlyLocalUrlsNameAFile) {
  const struct {
    const char16_t* url;
    const char* path;
  } cases[] = {
      {u"file:///tmp/a%20b.html", "/tmp/a b.html"},
      {u"file://localhost/tmp/x.html#top", "/tmp/x.html"},
      {u"file:///tmp/q.html?x=1", "/tmp/q.html"},
      {u"/srv/page.html", "/srv/page.html"},
      {u"relative/page.html", "relative/page.html"},
      {u"file://otherhost/tmp/x.html", ""},
      {u"file:///tmp/nul%00.html", ""},
      {u"http://example.com/", ""},
      {u"about:blank", ""},
      {u"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testsupport::Utf8(c.url));
    EXPECT_EQ(MiniEngine::LocalPath(c.url), c.path);
  }
  EXPECT_TRUE(MiniEngine::Load(u"about:blank").loaded);
  const Page remote = MiniEngine::Load(u"http://example.com/");
  EXPECT_FALSE(remote.loaded);
  EXPECT_EQ(remote.title, u"http://example.com/");
  // A directory is not a page.
  EXPECT_FALSE(MiniEngine::Load(testsupport::Utf16(testsupport::TempDir().string())).loaded);
}

TEST(PageRendererTest, SizeFallsBackToDefaultOutsideTheLimits) {
  const Page page;
  const struct {
    int width, height;
    std::uint32_t expectedWidth, expectedHeight;
  } cases[] = {
      {INT_MIN, INT_MIN, 800, 600}, {0, 50, 800, 50}, {5000, 4096, 800, 4096}, {1, 1, 1, 1}};
  for (const auto& c : cases) {
    const PageImage image = PageRenderer::Render(page, c.width, c.height);
    EXPECT_EQ(image.width, c.expectedWidth);
    EXPECT_EQ(image.height, c.expectedHeight);
    EXPECT_EQ(image.pixels.size(), size_t{image.width} * image.height);
  }
}

TEST(TestHookTest, OptionsParseAndUnknownOnesAreReported) {
  std::string unknown;
  const TestHook hook = TestHook::Parse(
      " silent,late=250 ,exit-on=7008,emit-all,no-startup,bad-size,"
      "emit-on-create,late=x,exit-on=0,silent=1,,bogus",
      &unknown);
  EXPECT_TRUE(hook.silent);
  EXPECT_EQ(hook.lateMs, 250u);
  EXPECT_EQ(hook.exitOnCommand, 7008u);
  EXPECT_TRUE(hook.emitAll && hook.noStartup && hook.badSize && hook.emitOnCreate);
  EXPECT_EQ(unknown, "late=x,exit-on=0,silent=1,bogus");
  EXPECT_FALSE(TestHook::Parse("").Active());
}

// Collects what the handler sends.
class RecordingOutlet : public IMessageOutlet {
 public:
  void OnAttached(DWORD, const std::string&) override {}
  bool SendReply(const INMessage&, INMessage& response, UINT truncate) override {
    const auto* bytes = static_cast<const std::uint8_t*>(response.GetData());
    replies.emplace_back(bytes, bytes + response.GetSize() - truncate);
    return true;
  }
  bool SendEvent(INMessage& event) override {
    events.push_back(event.GetCommand());
    return true;
  }
  std::vector<std::vector<std::uint8_t>> replies;
  std::vector<UINT> events;
};

TEST(PluginRequestHandlerTest, LongTitleIsCutWithoutSplittingASurrogatePair) {
  // 258 characters, then a pair that would straddle the field's last unit.
  const std::string title = std::string(258, 'a') + "\xF0\x9F\x98\x80" + "tail";
  const auto page = testsupport::TempDir() / "long.html";
  testsupport::WriteFile(page, "<title>" + title + "</title>");

  RecordingOutlet outlet;
  const TestHook hook;
  PluginRequestHandler handler(outlet, hook);
  const std::string id = handler.Controls().Create(nullptr, 0).Id();
  IeNavigateReq navigate(kNewRequest);
  navigate.SetControlId(id);
  navigate.SetUrl(testsupport::Utf16(page.string()));
  handler.Handle(navigate);
  IeGetTitleReq request(kNewRequest);
  request.SetControlId(id);
  handler.Handle(request);

  ASSERT_EQ(outlet.replies.size(), 2u);
  IeGetTitleRsp response;
  ASSERT_TRUE(
      response.Parse(outlet.replies[1].data(), static_cast<UINT>(outlet.replies[1].size())));
  EXPECT_EQ(response.GetSequence(), request.GetSequence());
  EXPECT_EQ(response.GetTitle(), std::u16string(258, u'a'));
  EXPECT_EQ(outlet.events, (std::vector<UINT>{kIeStatusChanged, kIeStatusChanged}));
}

}  // namespace
