// Layout (sizes, padding, float, nesting, limits, alignment) and hit testing.
#include <gtest/gtest.h>

#include <string>

#include "DuiTestWindow.h"
#include "TestSupport.h"

namespace {

using namespace DuiLib;
using duitest::TestWindow;

// Checks where DuiLib places controls in a 400 × 300 window and which control a point hits.
// Parameterised cases pair a skin with the expected rectangle of each named control; ExpectRects
// finds each control by name, compares its GetPos with EqualRect and prints both rectangles on a
// mismatch. Further tests change the window size, a label's text and a child's visibility and
// check that the layout follows. A hit test probes FindControl with points over controls that take
// no mouse, a container closed to the mouse, a hidden control and a floating one.
struct Expected {
  const char16_t* name;
  RECT rect;
};

// A failed ASSERT returns from this helper, so a missing name skips the names after it in the same
// list.
void ExpectRects(TestWindow& window, std::initializer_list<Expected> expected) {
  for (const auto& each : expected) {
    CControlUI* control = window.Find(each.name);
    ASSERT_NE(nullptr, control) << testsupport::Utf8(each.name);
    const RECT& rect = control->GetPos();
    EXPECT_TRUE(EqualRect(&rect, &each.rect))
        << testsupport::Utf8(each.name) << ": " << rect.left << "," << rect.top << "," << rect.right
        << "," << rect.bottom << " expected " << each.rect.left << "," << each.rect.top << ","
        << each.rect.right << "," << each.rect.bottom;
  }
}

// what names the case in failure output through PrintTo, skin is the window XML, and expected
// holds rectangles in client coordinates.
struct LayoutCase {
  const char* what;
  const char16_t* skin;
  std::vector<Expected> expected;
};

void PrintTo(const LayoutCase& layoutCase, std::ostream* out) { *out << layoutCase.what; }

class Layout : public testing::TestWithParam<LayoutCase> {};

// Passes one expected entry per ExpectRects call, so a missing control stops only its own check.
TEST_P(Layout, PlacesChildren) {
  TestWindow window(GetParam().skin);
  ASSERT_NE(nullptr, window.Open(400, 300));
  for (const auto& each : GetParam().expected) ExpectRects(window, {each});
}

// Case 0: the inset of 10 leaves 280 rows; three gaps of 5, a's 40, and c's 30 with padding 6
// above and 2 below leave 187 for b and d, split 93 and 94, and c's left and right padding of 4
// and 8 give 14..382. Case 1: b and d would get 100 each, but b is capped at 50 and d raised to
// 200, leaving c 50. Case 2: negative float edges count back from 400 and 300. Case 3: the 100
// visible pixels are centred from (400 - 100) / 2 = 150, and the hidden child takes no space.
INSTANTIATE_TEST_SUITE_P(
    Cases, Layout,
    testing::Values(
        LayoutCase{"vertical: fixed, shared rest, padding, child padding, inset",
                   u"<Window><VerticalLayout inset=\"10,10,10,10\" childpadding=\"5\">"
                   u"<Control name=\"a\" height=\"40\"/><Control name=\"b\"/>"
                   u"<Control name=\"c\" height=\"30\" padding=\"4,6,8,2\"/><Control name=\"d\"/>"
                   u"</VerticalLayout></Window>",
                   {{u"a", {10, 10, 390, 50}},
                    {u"b", {10, 55, 390, 148}},
                    {u"c", {14, 159, 382, 189}},
                    {u"d", {10, 196, 390, 290}}}},
        LayoutCase{"horizontal: limits redistribute what the clamped ones leave",
                   u"<Window><HorizontalLayout><Control name=\"a\" width=\"100\"/>"
                   u"<Control name=\"b\" maxwidth=\"50\"/><Control name=\"c\"/>"
                   u"<Control name=\"d\" minwidth=\"200\"/></HorizontalLayout></Window>",
                   {{u"a", {0, 0, 100, 300}},
                    {u"b", {100, 0, 150, 300}},
                    {u"c", {150, 0, 200, 300}},
                    {u"d", {200, 0, 400, 300}}}},
        LayoutCase{"float: at the fixed position, negative from the far edges",
                   u"<Window><Container><Control name=\"full\"/>"
                   u"<Control name=\"f1\" float=\"true\" pos=\"10,20,60,50\"/>"
                   u"<Control name=\"f2\" float=\"true\" pos=\"-40,-30,-10,-5\"/>"
                   u"</Container></Window>",
                   {{u"full", {0, 0, 400, 300}},
                    {u"f1", {10, 20, 60, 50}},
                    {u"f2", {360, 270, 390, 295}}}},
        LayoutCase{"nesting, hidden children and alignment",
                   u"<Window><VerticalLayout>"
                   u"<HorizontalLayout name=\"row\" height=\"50\" childalign=\"center\" "
                   u"childvalign=\"vcenter\">"
                   u"<Control name=\"x\" width=\"60\" height=\"20\"/>"
                   u"<Control name=\"hidden\" width=\"100\" visible=\"false\"/>"
                   u"<Control name=\"y\" width=\"40\" height=\"30\"/></HorizontalLayout>"
                   u"<VerticalLayout name=\"rest\" childalign=\"right\">"
                   u"<Control name=\"z\" width=\"50\" height=\"10\"/></VerticalLayout>"
                   u"</VerticalLayout></Window>",
                   {{u"row", {0, 0, 400, 50}},
                    {u"x", {150, 15, 210, 35}},
                    {u"y", {210, 10, 250, 40}},
                    {u"hidden", {0, 0, 0, 0}},
                    {u"rest", {0, 50, 400, 300}},
                    {u"z", {350, 50, 400, 60}}}},
        LayoutCase{"space that runs out gives shared children nothing, never less",
                   u"<Window><VerticalLayout><Control name=\"big\" height=\"500\"/>"
                   u"<Control name=\"squeezed\"/></VerticalLayout></Window>",
                   {{u"big", {0, 0, 400, 500}}, {u"squeezed", {0, 500, 400, 500}}}}),
    [](const testing::TestParamInfo<LayoutCase>& info) {
      // gtest needs parameter names made of letters, digits and underscores, so the index names
      // each case and what reaches the output only through PrintTo.
      return "Case" + std::to_string(info.index);
    });

TEST(LayoutChanges, FollowWindowSizeVisibilityAndText) {
  TestWindow window(
      u"<Window><VerticalLayout>"
      u"<HorizontalLayout name=\"bar\" height=\"40\"><Label name=\"auto\" autocalcwidth=\"true\""
      u" textpadding=\"5,0,5,0\" text=\"Hello\"/><Control name=\"fill\"/></HorizontalLayout>"
      u"<Label name=\"line\" text=\"line\"/>"
      u"<Text name=\"para\" text=\"Several words of text that have to wrap onto more lines when "
      u"narrow\"/>"
      u"<Control name=\"rest\"/></VerticalLayout></Window>");
  HWND hwnd = window.Open(400, 300);
  ASSERT_NE(nullptr, hwnd);
  CControlUI* autoLabel = window.Find(u"auto");
  // The auto-width label's width is the text Hello plus 5 + 5 padding; the bounds are loose
  // because it depends on the font.
  const int helloWidth = autoLabel->GetWidth();
  EXPECT_GT(helloWidth, 20);
  EXPECT_LT(helloWidth, 80);
  // The bar starts at x 0, so fill's X equals the label's width.
  EXPECT_EQ(helloWidth, window.Find(u"fill")->GetX())
      << "the rest of the bar starts after the text";
  // Pump lets the layout that the text change requests run before the label is measured again.
  autoLabel->SetText(u"Hello, a much longer text");
  duitest::Pump();
  EXPECT_GT(autoLabel->GetWidth(), helloWidth + 50) << "a text change lays the bar out again";
  EXPECT_EQ(autoLabel->GetWidth(), window.Find(u"fill")->GetX());

  const int lineHeight = window.Find(u"line")->GetHeight();
  EXPECT_GT(lineHeight, 12) << "a label without height takes one line of its font";
  EXPECT_LT(lineHeight, 40);
  const int wideParagraph = window.Find(u"para")->GetHeight();
  EXPECT_GT(wideParagraph, lineHeight - 8);

  // Narrows the client area to 150; pumping lets the resize lay the window out again before the
  // checks.
  SetWindowPos(hwnd, nullptr, 0, 0, 150, 500, SWP_NOMOVE | SWP_NOZORDER);
  duitest::Pump();
  EXPECT_EQ(150, window.Find(u"rest")->GetWidth()) << "the layout follows the window size";
  EXPECT_GT(window.Find(u"para")->GetHeight(), wideParagraph)
      << "narrow text wraps onto more lines";
  const int restTop = window.Find(u"rest")->GetY();
  // Hiding the 40-tall bar moves every later child up by exactly its height.
  window.Find(u"bar")->SetVisible(false);
  duitest::Pump();
  EXPECT_EQ(restTop - 40, window.Find(u"rest")->GetY()) << "a hidden child gives its space back";
}

TEST(HitTest, FindsTheTopmostControlThatTakesTheMouse) {
  TestWindow window(
      u"<Window><VerticalLayout name=\"root\">"
      u"<HorizontalLayout name=\"band\" height=\"40\">"
      u"<Label name=\"label\" width=\"100\" mouse=\"false\"/>"
      u"<Button name=\"button\" width=\"80\"/>"
      u"<Container name=\"closed\" width=\"80\" mousechild=\"false\"><Button "
      u"name=\"inner\"/></Container>"
      u"</HorizontalLayout>"
      u"<Container name=\"area\"><Control name=\"under\"/>"
      u"<Control name=\"over\" float=\"true\" pos=\"10,10,50,50\"/></Container>"
      u"</VerticalLayout></Window>");
  ASSERT_NE(nullptr, window.Open(400, 300));
  CPaintManagerUI& pm = window.Manager();
  struct Probe {
    POINT point;
    const char16_t* expected;
  };
  // The band spans y 0..39 with label at 0..99, button at 100..179 and closed at 180..259. area
  // starts at y 40, so over, floated at 10,10,50,50 inside it, covers x 10..49 and y 50..89. The
  // label takes no mouse, so (50, 20) hits its parent band; closed passes no mouse to its
  // children, so (220, 20) stops there rather than at inner.
  const Probe probes[] = {{{50, 20}, u"band"}, {{150, 20}, u"button"}, {{220, 20}, u"closed"},
                          {{20, 60}, u"over"}, {{200, 200}, u"under"}, {{399, 299}, u"under"}};
  for (const auto& probe : probes) {
    CControlUI* found = pm.FindControl(probe.point);
    ASSERT_NE(nullptr, found) << probe.point.x << "," << probe.point.y;
    EXPECT_EQ(std::u16string(probe.expected), found->GetName().Str())
        << probe.point.x << "," << probe.point.y;
  }
  // (400, 10) is one pixel past the 400-wide client area and (-1, 10) one before it.
  EXPECT_EQ(nullptr, pm.FindControl(POINT{400, 10})) << "outside the client area";
  EXPECT_EQ(nullptr, pm.FindControl(POINT{-1, 10}));
  window.Find(u"button")->SetVisible(false);
  // With button hidden, closed moves left to 100..179, so (150, 20) now lands on it.
  EXPECT_EQ(std::u16string(u"closed"), pm.FindControl(POINT{150, 20})->GetName().Str())
      << "a hidden control is never hit; the band closes up";
  // Lookup by name still reaches inner although closed passes no mouse to its children; lookup by
  // point resolves (20, 60) inside area to over.
  EXPECT_EQ(window.Find(u"inner"), pm.FindSubControlByName(window.Find(u"closed"), u"inner"));
  EXPECT_EQ(window.Find(u"over"), pm.FindSubControlByPoint(window.Find(u"area"), POINT{20, 60}));
}

}  // namespace
