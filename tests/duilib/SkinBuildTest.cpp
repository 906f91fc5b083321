// Reading skins: markup, the dialog builder, window attributes, and skins
// that cannot be read or are wrong in places.
#include <gtest/gtest.h>

#include <string>

#include "DuiTestWindow.h"
#include "TestSupport.h"

namespace {

using namespace DuiLib;
using duitest::LogCapture;
using duitest::TestWindow;

TEST(Markup, ElementsAttributesAndText) {
  // The markup is parsed from memory. The leading byte order mark is accepted, and &lt; and &gt;
  // in an attribute are decoded.
  CMarkup markup(
      u"\uFEFF<Window a=\"1\" b=\"&lt;x&gt;\"><One/><Two name=\"中文\">text</Two></Window>");
  ASSERT_TRUE(markup.IsValid());
  const CMarkupNode root = markup.GetRoot();
  EXPECT_EQ(std::u16string(u"Window"), root.GetName());
  EXPECT_EQ(2, root.GetAttributeCount());
  EXPECT_EQ(std::u16string(u"<x>"), root.GetAttributeValue(u"b"));
  EXPECT_EQ(nullptr, root.GetAttributeValue(u"missing"));
  // Index 2 is past the two attributes, so the name comes back as nullptr.
  EXPECT_EQ(nullptr, root.GetAttributeName(2));
  // GetChild gives the first child, One, and GetSibling steps to Two.
  const CMarkupNode two = root.GetChild().GetSibling();
  EXPECT_EQ(std::u16string(u"Two"), two.GetName());
  EXPECT_EQ(std::u16string(u"中文"), two.GetAttributeValue(u"name"));
  EXPECT_EQ(std::u16string(u"text"), two.GetValue());
  EXPECT_FALSE(two.GetSibling().IsValid());
  EXPECT_EQ(std::u16string(u"Window"), two.GetParent().GetName());
  // The buffer size counts the terminator: the two UTF-16 units of the name need 3, so a size of 2
  // fails and a size of 3 succeeds.
  TCHAR small[3] = {};
  EXPECT_FALSE(two.GetAttributeValue(u"name", small, 2)) << "too small a buffer gets nothing";
  EXPECT_TRUE(two.GetAttributeValue(u"name", small, 3));
  EXPECT_EQ(std::u16string(u"中文"), small);
}

TEST(Markup, MalformedAndHostileDocumentsAreRefusedWithAReason) {
  // 300 levels of nesting form a well-formed document that must still be refused, along with the
  // empty, unclosed, mismatched and text-only cases.
  std::u16string nested;
  for (int i = 0; i < 300; ++i) nested += u"<a>";
  for (int i = 0; i < 300; ++i) nested += u"</a>";
  const std::u16string cases[] = {u"",          u"<Window>", u"<Window><A></Window>",
                                  u"just text", u"<a></b>",  nested};
  for (const auto& text : cases) {
    // Each case gets a fresh CMarkup so that no error or state carries over from the previous one.
    CMarkup markup;
    EXPECT_FALSE(markup.Load(text.c_str())) << testsupport::Utf8(text.substr(0, 20));
    EXPECT_FALSE(markup.IsValid());
    EXPECT_FALSE(markup.GetRoot().IsValid());
    TCHAR message[128] = {};
    markup.GetLastErrorMessage(message, 128);
    EXPECT_NE(0, message[0]) << "a reason is kept";
  }
  CMarkup markup;
  EXPECT_FALSE(markup.LoadFromFile(u"no/such/skin.xml"));
  TCHAR location[512] = {};
  markup.GetLastErrorLocation(location, 512);
  // After a failed file load, the error location must name the path that was tried.
  EXPECT_NE(std::u16string::npos, std::u16string(location).find(u"no/such/skin.xml"));
}

// Window attributes land in the paint manager; fonts and defaults apply.
TEST(DialogBuilder, WindowAttributesFontsAndDefaults) {
  // Every numeric attribute uses distinct values (for example sizebox 4,5,6,7), so a getter that
  // read the wrong field or side would fail.
  TestWindow window(
      u"<Window size=\"420,300\" caption=\"0,0,0,36\" sizebox=\"4,5,6,7\" roundcorner=\"8,8\""
      u" mininfo=\"200,100\" maxinfo=\"900,700\" padding=\"1,2,3,4\" relativepos=\"10,20\""
      u" anchor=\"2\" icon=\"web/logo.png\" title=\"标题\" toolwindow=\"true\""
      u" defaultfontcolor=\"#FF102030\">"
      u"<Font name=\"DejaVu Sans\" size=\"20\" bold=\"true\"/>"
      u"<Default name=\"Button\" value=\"width=&quot;50&quot; text=&quot;default&quot;\"/>"
      u"<HorizontalLayout><Button name=\"a\"/><Button name=\"b\" text=\"own\"/></HorizontalLayout>"
      u"</Window>");
  HWND hwnd = window.Open(640, 480);
  ASSERT_NE(nullptr, hwnd);
  CPaintManagerUI& pm = window.Manager();
  // The window is opened at 640x480, yet the initial size reads 420: the size attribute is kept as
  // given.
  EXPECT_EQ(420, pm.GetInitSize().cx);
  EXPECT_EQ(36, pm.GetCaptionRect().bottom);
  EXPECT_EQ(7, pm.GetSizeBox().bottom);
  EXPECT_EQ(8, pm.GetRoundCorner().cx);
  EXPECT_EQ(200, pm.GetMinInfo().cx);
  EXPECT_EQ(700, pm.GetMaxInfo().cy);
  EXPECT_EQ(4, pm.GetWindowPadding().bottom);
  EXPECT_EQ(20, pm.GetRelativePos().y);
  EXPECT_EQ(2, pm.GetWindowAnchor());
  EXPECT_EQ(std::u16string(u"web/logo.png"), pm.GetWindowIcon());
  EXPECT_EQ(std::u16string(u"标题"), pm.GetWindowTitle());
  EXPECT_TRUE(pm.IsToolWindow());
  EXPECT_EQ(0xFF102030u, pm.GetDefaultFontColor());
  ASSERT_EQ(1, pm.GetFontCount());
  EXPECT_TRUE(pm.GetFontInfo(0)->bBold);
  EXPECT_EQ(20, pm.GetFontInfo(0)->iSize);
  // An out-of-range index returns default font information, not null; its iSize is 0.
  EXPECT_EQ(0, pm.GetFontInfo(7)->iSize) << "out of range: the default font";
  // Button a takes width and text from the Default entry; button b's own text overrides the
  // default.
  EXPECT_EQ(50, window.Find(u"a")->GetFixedWidth());
  EXPECT_EQ(std::u16string(u"default"), window.Find(u"a")->GetText().Str());
  EXPECT_EQ(std::u16string(u"own"), window.Find(u"b")->GetText().Str()) << "own attributes win";
}

// Records whether DoInit ran, so the test can see that the builder initialises a control supplied
// by the callback.
class RecordingControl : public CControlUI {
 public:
  LPCTSTR GetClass() const override { return u"RecordingControlUI"; }
  void DoInit() override { initialised = true; }
  bool initialised = false;
};

TEST(DialogBuilder, UnknownClassesGoToTheCallbackOrAreLoggedAndSkipped) {
  LogCapture log;
  RecordingControl* supplied = nullptr;
  TestWindow window(
      u"<Window><VerticalLayout name=\"root\">"
      u"<ZelRemoteActiveXControlUI name=\"browser\" noborder=\"true\"/>"
      u"<NoSuchClass name=\"lost\"><Button name=\"lostchild\"/></NoSuchClass>"
      u"<Label name=\"after\" colour=\"red\" width=\"wide\" height=\"24\"/>"
      u"</VerticalLayout></Window>");
  std::vector<std::u16string> asked;
  // The callback must be set before Open builds the skin. Returning nullptr for every other class
  // lets NoSuchClass fall through to logging.
  window.createControl = [&](LPCTSTR className) -> CControlUI* {
    asked.emplace_back(className);
    if (std::u16string_view(className) != u"ZelRemoteActiveXControlUI") return nullptr;
    supplied = new RecordingControl;
    return supplied;
  };
  ASSERT_NE(nullptr, window.Open(300, 200));
  // Only the two unknown classes are asked for, in document order; the known classes never reach
  // the callback.
  EXPECT_EQ((std::vector<std::u16string>{u"ZelRemoteActiveXControlUI", u"NoSuchClass"}), asked);
  ASSERT_NE(nullptr, supplied);
  EXPECT_EQ(supplied, window.Find(u"browser"))
      << "the supplied control is in the tree with its name";
  EXPECT_TRUE(supplied->initialised) << "attached controls are initialised";
  EXPECT_EQ(nullptr, window.Find(u"lost"));
  EXPECT_EQ(nullptr, window.Find(u"lostchild")) << "an unknown element's children go with it";
  ASSERT_NE(nullptr, window.Find(u"after"));
  // "wide" does not parse, so the width stays at 0 while the height of 24 on the same element
  // still applies.
  EXPECT_EQ(0, window.Find(u"after")->GetFixedWidth())
      << "a value that does not parse keeps the default";
  EXPECT_EQ(24, window.Find(u"after")->GetFixedHeight());
  EXPECT_TRUE(log.Contains("unknown control class NoSuchClass")) << log.All();
  EXPECT_TRUE(log.Contains("unknown attribute colour")) << log.All();
  EXPECT_TRUE(log.Contains("\"wide\" does not parse")) << log.All();
}

// A skin that cannot be read or parsed leaves the window empty but alive.
TEST(DialogBuilder, UnreadableOrMalformedSkinLeavesAnEmptyWindow) {
  const std::string broken = (testsupport::TempDir() / "broken.xml").string();
  testsupport::WriteFile(broken, "<Window><VerticalLayout><Button></VerticalLayout>");
  // Three failures: a missing file, a file with mismatched tags and inline markup with an unclosed
  // element.
  const std::u16string skins[] = {u"does/not/exist.xml", testsupport::Utf16(broken),
                                  u"<Window><Unclosed></Window>"};
  for (const auto& skin : skins) {
    LogCapture log;
    TestWindow window(skin);
    HWND hwnd = window.Open(200, 120);
    ASSERT_NE(nullptr, hwnd) << testsupport::Utf8(skin);
    EXPECT_TRUE(IsWindow(hwnd));
    // With no root, hit testing finds nothing; the clicks and the repaint below run against this
    // empty tree.
    EXPECT_EQ(nullptr, window.Manager().GetRoot());
    EXPECT_EQ(nullptr, window.Manager().FindControl(POINT{10, 10}));
    EXPECT_TRUE(log.Contains("cannot be loaded")) << log.All();
    // Painting and input on an empty window do nothing harmful.
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, duitest::PointParam(5, 5));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, duitest::PointParam(5, 5));
    InvalidateRect(hwnd, nullptr, FALSE);
    duitest::Pump();
    EXPECT_TRUE(IsWindow(hwnd));
  }
}

// Numbers far outside any screen are held to sane limits: layout and
// painting never overflow, and no window outgrows its screen.
TEST(DialogBuilder, HugeNumbersStayWithinLimits) {
  // The values sit at or past the limits of int. 2147483648 is one more than INT_MAX.
  TestWindow window(
      u"<Window size=\"99999,99999\"><VerticalLayout inset=\"99999,0,0,0\" "
      u"childpadding=\"2000000000\">"
      u"<Control name=\"huge\" width=\"2147483647\" height=\"2000000000\" "
      u"padding=\"-2147483647,0,0,0\""
      u" bordersize=\"2147483647\" bordercolor=\"#FF000000\" borderround=\"2147483647,5\"/>"
      u"<Label name=\"label\" text=\"x\" textpadding=\"999999,0,0,0\" height=\"2147483648\"/>"
      u"<Control name=\"float\" float=\"true\" "
      u"pos=\"-2147483647,-2147483647,2147483647,2147483647\"/>"
      u"</VerticalLayout></Window>");
  HWND hwnd = window.Open(300, 200);
  ASSERT_NE(nullptr, hwnd);
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  // Despite size 99999,99999, the window's outer rectangle may not exceed the screen.
  EXPECT_LE(rect.right - rect.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_LE(rect.bottom - rect.top, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_LE(window.Find(u"huge")->GetFixedWidth(), 32767);
  EXPECT_EQ(0, window.Find(u"label")->GetFixedHeight()) << "a number past int keeps the default";
  InvalidateRect(hwnd, nullptr, FALSE);
  duitest::Pump();
  EXPECT_TRUE(IsWindow(hwnd));
}

TEST(DialogBuilder, BuildsAgainFromLoadedMarkupAndIntoAParent) {
  CDialogBuilder builder;
  // Create with markup parses and builds. Create with no arguments builds again from the markup
  // the builder kept, giving a separate tree, and a parent argument adds the new tree to that
  // parent.
  CControlUI* first = builder.Create(u"<Window><Label name=\"x\" text=\"1\"/></Window>");
  ASSERT_NE(nullptr, first);
  ASSERT_TRUE(builder.GetMarkup()->IsValid());
  CControlUI* second = builder.Create();
  ASSERT_NE(nullptr, second);
  EXPECT_NE(first, second);
  EXPECT_EQ(std::u16string(u"1"), second->GetText().Str());
  CVerticalLayoutUI parent;
  CControlUI* child = builder.Create(nullptr, nullptr, &parent);
  EXPECT_EQ(1, parent.GetCount());
  EXPECT_EQ(&parent, child->GetParent());
  delete first;
  delete second;
  // A numeric resource ID has no skin resource to load here, so Create returns nullptr.
  EXPECT_EQ(nullptr, builder.Create(STRINGorID(7u))) << "no skin resources";
}

TEST(StdString, OperationsDuiLibCodeUses) {
  CStdString text(u"Hello, World");
  EXPECT_EQ(12, text.GetLength());
  // Find returns a zero-based index, or -1 when nothing is found.
  EXPECT_EQ(7, text.Find(u"World"));
  EXPECT_EQ(-1, text.Find(u'z'));
  EXPECT_EQ(0, text.CompareNoCase(u"hello, world"));
  EXPECT_EQ(std::u16string(u"World"), text.Right(5).Str());
  EXPECT_EQ(std::u16string(u"lo"), text.Mid(3, 2).Str());
  // Mid starting past the end gives an empty string, and Replace returns the number of
  // replacements, here 2.
  EXPECT_EQ(std::u16string(u""), text.Mid(50).Str());
  EXPECT_EQ(2, text.Replace(u"o", u"0"));
  EXPECT_EQ(std::u16string(u"Hell0, W0rld"), text.Str());
  CStdString formatted;
  // %05d pads with zeros, %-4s left-aligns in four columns and %%, gives a percent sign. %s takes
  // a UTF-16 string and %S a narrow one.
  formatted.Format(u"%d|%05d|%-4s|%x|%s|%S|%%", -12, 42, u"ab", 255u, u"中", "\xE6\x96\x87");
  EXPECT_EQ(std::u16string(u"-12|00042|ab  |ff|中|文|%"), formatted.Str());
  // A null pointer constructs an empty string, and GetAt beyond the length returns 0.
  CStdString empty(static_cast<LPCTSTR>(nullptr));
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(0, empty.GetAt(3));
}

}  // namespace
