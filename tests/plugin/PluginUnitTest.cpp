// The plugin's engine, renderer, hook options and handler, in-process.
#include <gtest/gtest.h>

#include <glib.h>

#include <climits>
#include <filesystem>
#include <optional>

#include "BuiltinEngine.h"
#include "FramePixels.h"
#include "HoverScript.h"
#include "MiniEngine.h"
#include "PageRenderer.h"
#include "PluginExternal.h"
#include "PluginFolders.h"
#include "PluginRequestHandler.h"
#include "RuntimeDirectory.h"
#include "TestHook.h"
#include "TestSupport.h"
#include "TextFit.h"
#include "UrlPolicy.h"

using namespace PluginExternal;

namespace {

TEST(MiniEngineTest, TitleIsDecodedCollapsedAndOptional) {
  // Covered cases: named, decimal and hex references are decoded, and a code point above U+FFFF
  // becomes a surrogate pair. The tag name is matched in any case and may carry attributes.
  // Whitespace runs collapse and the ends are trimmed. Unknown names and a reference without ';'
  // stay literal. &#0; and a lone surrogate value become U+FFFD. A missing </title> takes the rest
  // of the input, and no title gives empty.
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
  // Inline tags such as <b> stay within a line, while <br>, <div> and <p> start new ones. Style,
  // script in any case and comments are dropped. An empty paragraph adds no line, and the title is
  // not a body line.
  MiniEngine::Parse(
      "<html><head><title>T</title><style>p{}</style></head><body>"
      "one <b>bold</b>  word<br>two<!-- <p>comment</p> --><SCRIPT>x='<p>no</p>'</SCRIPT>"
      "<div>a &lt; b</div><p>\n</p>last</body></html>",
      title, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"one bold word", "two", "a < b", "last"}));
}

TEST(MiniEngineTest, OnlyLocalUrlsNameAFile) {
  // File URLs with an empty or localhost host are percent-decoded and lose query and fragment.
  // Plain absolute and relative paths pass through unchanged. Any other host, a decoded NUL, other
  // schemes and an empty URL give no path.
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
  // A remote URL is not loaded, and the page's title is then the URL itself.
  const Page remote = MiniEngine::Load(u"http://example.com/");
  EXPECT_FALSE(remote.loaded);
  EXPECT_EQ(remote.title, u"http://example.com/");
  // A directory is not a page.
  EXPECT_FALSE(MiniEngine::Load(testsupport::Utf16(testsupport::TempDir().string())).loaded);
}

TEST(PageRendererTest, SizeFallsBackToDefaultOutsideTheLimits) {
  // Each dimension falls back on its own: a width or height out of range becomes 800 or 600
  // respectively. INT_MIN, 0 and 5000 are out of range, while a height of 4096 and a size of 1 by
  // 1 are kept. The pixel buffer always holds exactly width times height entries.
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
  // Options are comma-separated, and surrounding spaces are trimmed. A non-numeric or zero value,
  // a value given to a flag and an unknown name are each reported, comma-joined in input order.
  // Empty entries are skipped silently.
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
  unknown.clear();
  // call-limit=0 is reported and does not replace the earlier 1500.
  EXPECT_EQ(TestHook::Parse("call-limit=1500,call-limit=0", &unknown).callLimitMs, 1500u);
  EXPECT_EQ(unknown, "call-limit=0");
}

// Runs what the engine posted to the main loop.
void RunPostedTasks() {
  // Passing FALSE keeps each iteration from blocking, so the loop ends once an iteration
  // dispatches nothing.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Collects what the handler sends.
class RecordingOutlet : public IMessageOutlet {
 public:
  void OnAttached(DWORD, const std::string&) override {}
  // Stores the response bytes minus 'truncate' trailing bytes, so a test sees a reply the way it
  // would be sent.
  bool SendReply(const INMessage&, INMessage& response, UINT truncate) override {
    const auto* bytes = static_cast<const std::uint8_t*>(response.GetData());
    replies.emplace_back(bytes, bytes + response.GetSize() - truncate);
    return true;
  }
  bool SendEvent(INMessage& event) override {
    // Only the command is kept for events.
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
  BuiltinEngine engine;
  PluginRequestHandler handler(outlet, hook, engine);
  const std::string id = handler.Controls().Create(nullptr, 0)->Id();
  IeNavigateReq navigate(kNewRequest);
  navigate.SetControlId(id);
  navigate.SetUrl(testsupport::Utf16(page.string()));
  handler.Handle(navigate);
  // The load is posted to the main loop; without running it here, the title request would come
  // before the page was read.
  RunPostedTasks();
  IeGetTitleReq request(kNewRequest);
  request.SetControlId(id);
  handler.Handle(request);

  // Two replies, for the navigate and then the title request. The load itself gives the three
  // status events.
  ASSERT_EQ(outlet.replies.size(), 2u);
  IeGetTitleRsp response;
  ASSERT_TRUE(
      response.Parse(outlet.replies[1].data(), static_cast<UINT>(outlet.replies[1].size())));
  EXPECT_EQ(response.GetSequence(), request.GetSequence());
  EXPECT_EQ(response.GetTitle(), std::u16string(258, u'a'));
  EXPECT_EQ(outlet.events,
            (std::vector<UINT>{kIeStatusChanged, kIeStatusChanged, kIeStatusChanged}));
}

TEST(PluginRequestHandlerTest, CloseCheckAsksEveryPageAndRepliesOnceToEachRequest) {
  RecordingOutlet outlet;
  const TestHook hook;
  BuiltinEngine engine;
  PluginRequestHandler handler(outlet, hook, engine);
  // Three pages are open; each IeClose request must get exactly one reply, in request order, with
  // its own sequence and a true flag.
  for (int i = 0; i < 3; ++i) ASSERT_NE(handler.Controls().Create(nullptr, 0), nullptr);
  IeCloseReq first(kNewRequest);
  IeCloseReq second(kNewRequest);
  handler.Handle(first);
  handler.Handle(second);
  ASSERT_EQ(outlet.replies.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    IeCloseRsp response;
    ASSERT_TRUE(
        response.Parse(outlet.replies[i].data(), static_cast<UINT>(outlet.replies[i].size())));
    EXPECT_EQ(response.GetSequence(), (i == 0 ? first : second).GetSequence());
    EXPECT_TRUE(response.GetCloseFlag());
  }
}

TEST(TextFitTest, CutsNeverSplitACharacter) {
  // UTF-16: a pair that would straddle the last unit of a 5-unit field goes whole.
  EXPECT_EQ(TextFit::Utf16(u"abc\U0001F600", 5), u"abc");
  EXPECT_EQ(TextFit::Utf16(u"ab\U0001F600", 5), u"ab\U0001F600");
  EXPECT_EQ(TextFit::Utf16(u"abcdef", 5), u"abcd");
  // Code page 936: U+4E2D is two bytes; a field of 5 bytes holds "a" and one of them.
  EXPECT_EQ(TextFit::Ansi("a\xE4\xB8\xAD\xE4\xB8\xAD", 5), "a\xD6\xD0");
  EXPECT_EQ(TextFit::Ansi("ab\xE4\xB8\xAD", 5), "ab\xD6\xD0");
  EXPECT_EQ(TextFit::Ansi("abc\xE4\xB8\xAD", 5), "abc");
  EXPECT_EQ(TextFit::Ansi("\xF0\x9F\x98\x80!", 8), "?!");  // no such character in 936
  EXPECT_EQ(TextFit::Ansi(std::string(3000, 'x'), 2049).size(), 2048u);
}

TEST(UrlPolicyTest, OnlyWebFileAndAboutAddressesAndPlainPathsAreLoaded) {
  const struct {
    const char16_t* url;
    bool allowed;
  } cases[] = {
      {u"http://example.com/", true},
      {u"HTTPS://example.com/", true},
      {u"file:///tmp/a.html", true},
      {u"about:blank", true},
      {u"/srv/pages/a.html", true},
      {u"pages/a:b.html", true},
      {u"javascript:alert(1)", false},
      {u"data:text/html,x", false},
      {u"vistra-custom://x", false},
      {u"ftp://example.com/", false},
      {u"", false},
      {u"view-source:http://a/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testsupport::Utf8(c.url));
    EXPECT_EQ(UrlPolicy::IsAllowed(c.url), c.allowed);
  }
  // The length argument keeps the embedded NUL in the string, and such a URL is refused.
  EXPECT_FALSE(UrlPolicy::IsAllowed(std::u16string(u"file:///a\0b", 12)));
}

TEST(HoverScriptTest, CssCursorsMapToStandardCursorIds) {
  const struct {
    const char* keyword;
    LPCWSTR cursor;
  } cases[] = {{"pointer", IDC_HAND},
               {"text", IDC_IBEAM},
               {"default", IDC_ARROW},
               {"wait", IDC_WAIT},
               {"progress", IDC_APPSTARTING},
               {"ew-resize", IDC_SIZEWE},
               {"row-resize", IDC_SIZENS},
               {"not-allowed", IDC_NO},
               {"move", IDC_SIZEALL},
               {"help", IDC_HELP},
               {"POINTER", IDC_HAND},
               {"grab", IDC_ARROW},
               {"", IDC_ARROW}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    EXPECT_EQ(HoverScript::CursorId(c.keyword),
              static_cast<UINT>(reinterpret_cast<ULONG_PTR>(c.cursor)));
  }
}

TEST(FramePixelsTest, PremultipliedPixelsBecomeStraightAlphaRowByRow) {
  // Two rows of two pixels in a stride of three pixels.
  const std::uint32_t source[] = {0xFF102030u, 0x80402010u, 0xDEADBEEFu,
                                  0x00000000u, 0x40404040u, 0xDEADBEEFu};
  FramePixels pixels{reinterpret_cast<const std::uint8_t*>(source), 2, 2, 12, true};
  ASSERT_TRUE(pixels.Valid());
  std::uint32_t target[4] = {};
  pixels.CopyStraight(reinterpret_cast<std::uint8_t*>(target), 8);
  EXPECT_EQ(std::vector<std::uint32_t>(target, target + 4),
            (std::vector<std::uint32_t>{0xFF102030u, 0x80804020u, 0x00000000u, 0x40FFFFFFu}));
  // Straight pixels are copied as they are.
  pixels.premultiplied = false;
  pixels.CopyStraight(reinterpret_cast<std::uint8_t*>(target), 8);
  EXPECT_EQ(target[1], 0x80402010u);
  // A stride too short for the row, or no size, is no image.
  EXPECT_FALSE((FramePixels{pixels.data, 4, 1, 12, true}.Valid()));
  EXPECT_FALSE((FramePixels{pixels.data, 0, 1, 12, true}.Valid()));
  EXPECT_FALSE((FramePixels{nullptr, 1, 1, 12, true}.Valid()));
}

// Sets variables for one test and puts the old values back.
class SavedEnvironment {
 public:
  explicit SavedEnvironment(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      char buffer[4096] = {};
      // An unset variable (length 0), an empty one, or one too long for the buffer (the returned
      // length is then the needed size) is saved as nullopt and removed on restore.
      const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
      m_saved.emplace_back(name, length > 0 && length < sizeof buffer
                                     ? std::optional<std::string>(std::string(buffer, length))
                                     : std::nullopt);
    }
  }
  ~SavedEnvironment() {
    for (const auto& [name, value] : m_saved) {
      // A null value deletes the variable, putting back the unset state.
      SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
    }
  }

 private:
  // Names are kept as the caller's pointers, not copied, so they must outlive this object; the
  // test passes literals.
  std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST(PluginFoldersTest, EngineFoldersLieUnderHomeAndTheRuntimeDirectoryStaysPut) {
  // MESA_SHADER_CACHE_DIR is saved but not cleared, because Prepare sets it anyway and the saved
  // copy restores it afterwards.
  SavedEnvironment saved{"HOME",
                         "XDG_DATA_HOME",
                         "XDG_CACHE_HOME",
                         "XDG_RUNTIME_DIR",
                         "VISTRA_RUNTIME_DIR",
                         "MESA_SHADER_CACHE_DIR"};
  const auto home = testsupport::TempDir() / "home";
  SetEnvironmentVariableA("HOME", home.c_str());
  // Nothing names a runtime directory: the user's default one (/tmp/vistra-<uid>).
  for (const char* name :
       {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "VISTRA_RUNTIME_DIR"}) {
    // With these cleared, RuntimeDirectory falls back to its per-user default, and the checks
    // below compare against that value.
    SetEnvironmentVariableA(name, nullptr);
  }
  const std::string runtime = RuntimeDirectory();
  ASSERT_FALSE(runtime.empty());

  // Prepare places data and cache under HOME, creates a webkit folder under data, and exports the
  // variables checked below, which point inside those folders and the runtime directory.
  const PluginFolders folders = PluginFolders::Prepare();
  ASSERT_TRUE(folders.Usable());
  EXPECT_EQ(folders.data, (home / ".local/share/vistra/zellplugin").string());
  EXPECT_EQ(folders.cache, (home / ".cache/vistra/zellplugin").string());
  EXPECT_TRUE(std::filesystem::is_directory(folders.data + "/webkit"));
  auto variable = [](const char* name) {
    char buffer[4096] = {};
    const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    // An unset or over-long variable reads as empty.
    return std::string(buffer, length < sizeof buffer ? length : 0);
  };
  EXPECT_EQ(variable("XDG_CACHE_HOME"), folders.cache + "/xdg-cache");
  EXPECT_EQ(variable("XDG_DATA_HOME"), folders.data + "/xdg-data");
  EXPECT_EQ(variable("MESA_SHADER_CACHE_DIR"), folders.cache + "/mesa");
  EXPECT_EQ(variable("XDG_RUNTIME_DIR"), runtime + "/xdg-runtime");
  // The node network's directory does not follow the new $XDG_RUNTIME_DIR.
  EXPECT_EQ(RuntimeDirectory(), runtime);
  EXPECT_EQ(variable("VISTRA_RUNTIME_DIR"), runtime);
}

}  // namespace
