// The toolkit on a real display (the X11 backend): what the screen shows of
// each skin, and input through the X server (XTest), the X clipboard
// included. The test command runs it under a virtual X server; without a
// display it skips.
#include <gtest/gtest.h>

#include <functional>

#include "DuiTestWindow.h"
#include "TestSupport.h"

namespace {

using namespace DuiLib;
using duitest::Picture;
using duitest::TestWindow;

// SetUp skips each test when the display backend is not X11, so a run without a display reports
// skips instead of failures.
class OnScreen : public testing::Test {
 protected:
  void SetUp() override {
    if (GetDisplayBackend() != DISPLAY_BACKEND_X11) GTEST_SKIP() << "no X display";
  }
};

// Pumps until 'done' holds, up to 'milliseconds'.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 3000) {
  // The deadline wraps like GetTickCount itself, and the signed difference keeps the comparison
  // right across the wrap. Because done is tested before each pump, a condition that already holds
  // returns true at once; a timeout returns false.
  const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
  while (!done()) {
    if (static_cast<int>(end - GetTickCount()) <= 0) return false;
    duitest::PumpFor(20);
  }
  return true;
}

void MouseAt(HWND window, POINT client, DWORD buttons = 0) {
  // SendInput works in screen coordinates, so the client point is converted first. buttons 0 makes
  // a plain move, and the 60 ms pump gives the X server time to deliver the event.
  ClientToScreen(window, &client);
  INPUT input = testsupport::MouseAt(client, buttons);
  ASSERT_EQ(1u, SendInput(1, &input, sizeof input));
  duitest::PumpFor(60);
}

void ClickAt(HWND window, POINT client) {
  // The pointer moves first so that the press lands on a control that is already hovered; down and
  // up are sent as separate events.
  MouseAt(window, client);
  MouseAt(window, client, MOUSEEVENTF_LEFTDOWN);
  MouseAt(window, client, MOUSEEVENTF_LEFTUP);
}

void Key(WORD key, bool down) {
  // KeyStroke's second argument marks a key release, hence the negation.
  INPUT input = testsupport::KeyStroke(key, !down);
  ASSERT_EQ(1u, SendInput(1, &input, sizeof input));
  duitest::PumpFor(20);
}

void Press(WORD key, std::initializer_list<WORD> modifiers = {}) {
  // Modifiers are held around a single press and release of the key, then let go in the order they
  // were pressed.
  for (WORD modifier : modifiers) Key(modifier, true);
  Key(key, true);
  Key(key, false);
  for (WORD modifier : modifiers) Key(modifier, false);
}

POINT Center(CControlUI* control) {
  const RECT& rc = control->GetPos();
  // Integer midpoint of the control's rectangle, in the client coordinates GetPos uses.
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

TEST_F(OnScreen, WebWindowSkinAsTheScreenShowsIt) {
  TestWindow window(u"web/UIDialog.xml");
  HWND hwnd = window.Open(960, 640, 40, 40);
  ASSERT_NE(nullptr, hwnd);
  SetWindowTextW(hwnd, u"Vistra 欢迎页 — Welcome");
  Picture picture;
  // On a real display, mapping and painting happen asynchronously, so Capture is retried until the
  // frame and page colours appear instead of relying on a single pump.
  ASSERT_TRUE(WaitFor([&] {
    picture = duitest::Capture(hwnd);
    return picture.width == 960 && picture.At(480, 300) == 0xFFFFFFFFu &&
           picture.At(0, 300) == 0xFFB8BFC7u;
  })) << "the window never showed its skin";
  duitest::SavePicture(hwnd, "screen-web-window");
  EXPECT_EQ(0xFFF6F7F9u, picture.At(600, 18));
  EXPECT_GT(picture.CountNear(RECT{13, 11, 29, 27}, 0xFF2F6FEB, 24), 60);
  EXPECT_GT(picture.CountDiffering(window.Find(u"title")->GetPos(), 0xFFF6F7F9, 60), 150);
  const RECT close = window.Find(u"closebtn")->GetPos();
  MouseAt(hwnd, Center(window.Find(u"closebtn")));
  // The pointer travels through the X server, so the hot colour appears only after the motion
  // arrives; it is polled for.
  EXPECT_TRUE(WaitFor([&] {
    return duitest::Capture(hwnd).At(close.left + 3, close.top + 3) == 0xFFE5303Bu;
  })) << "the close button lights up under the pointer";
  duitest::SavePicture(hwnd, "screen-web-window-close-hot");
}

TEST_F(OnScreen, PopupsComboDropDownTooltipAndTyping) {
  TestWindow window(
      u"<Window><VerticalLayout bkcolor=\"#FFFFFFFF\" inset=\"20,20,20,20\" childpadding=\"12\">"
      u"<Combo name=\"combo\" width=\"220\" height=\"32\" cursel=\"0\" bordersize=\"1\""
      u" bordercolor=\"#FFC9CED6\" borderround=\"6,6\">"
      u"<ListLabelElement text=\"Chromium\"/><ListLabelElement text=\"内置引擎\"/></Combo>"
      u"<Edit name=\"edit\" height=\"32\" bordersize=\"1\" bordercolor=\"#FFC9CED6\"/>"
      u"<Button name=\"tip\" width=\"120\" height=\"32\" text=\"Hover\" tooltip=\"保存页面 Save "
      u"the page\"/>"
      u"<Control/></VerticalLayout></Window>");
  HWND hwnd = window.Open(420, 300, 200, 200);
  ASSERT_NE(nullptr, hwnd);
  ASSERT_TRUE(WaitFor([&] { return duitest::Capture(hwnd).At(5, 5) == 0xFFFFFFFFu; }));
  auto* combo = static_cast<CComboUI*>(window.Find(u"combo"));

  ClickAt(hwnd, Center(combo));
  // The click opens the drop window asynchronously, so the test waits until it both exists and is
  // visible.
  ASSERT_TRUE(
      WaitFor([&] { return combo->GetDropWindow() && IsWindowVisible(combo->GetDropWindow()); }));
  HWND drop = combo->GetDropWindow();
  Picture dropPicture;
  ASSERT_TRUE(WaitFor([&] {
    dropPicture = duitest::Capture(drop);
    // The drop window must match the combo's width of 220, and its top 20 rows must hold more than
    // 100 pixels near the selection colour, marking the current item (cursel 0).
    return dropPicture.width == 220 &&
           dropPicture.CountNear(RECT{0, 0, 220, 20}, 0xFFE2ECFC, 4) > 100;
  })) << "the drop-down shows its items, the current one marked";
  duitest::SavePicture(drop, "screen-combo-drop");
  // The drop window has its own paint manager, so the list is found through that manager and not
  // through the main window.
  CPaintManagerUI* dropManager = CPaintManagerUI::FromWindow(drop);
  ASSERT_NE(nullptr, dropManager);
  auto* list = static_cast<CContainerUI*>(dropManager->FindControl(u"ComboDropList"));
  ClickAt(drop, Center(list->GetItemAt(1)));
  // Choosing an item must both change the selection and destroy the drop window.
  EXPECT_TRUE(WaitFor([&] { return combo->GetCurSel() == 1 && !IsWindow(drop); }));
  EXPECT_EQ(std::u16string(u"内置引擎"), combo->GetText().Str());

  CControlUI* edit = window.Find(u"edit");
  ClickAt(hwnd, Center(edit));
  ASSERT_TRUE(WaitFor([&] { return window.Manager().GetFocus() == edit; }));
  // The letter keys are sent without Shift, so the edit receives lowercase "hello".
  for (WORD key : {'H', 'E', 'L', 'L', 'O'}) Press(key);
  EXPECT_TRUE(WaitFor([&] { return edit->GetText() == u"hello"; }))
      << testsupport::Utf8(edit->GetText().Str());
  // Ctrl+A selects all, Ctrl+C copies, End clears the selection and puts the caret at the end, and
  // Ctrl+V pastes. The text doubles only if the copy reached the X clipboard and came back.
  Press('A', {VK_CONTROL});
  Press('C', {VK_CONTROL});
  Press(VK_END);
  Press('V', {VK_CONTROL});
  EXPECT_TRUE(WaitFor([&] { return edit->GetText() == u"hellohello"; }))
      << "copied and pasted through the X clipboard: " << testsupport::Utf8(edit->GetText().Str());

  // Hovering the button must make the manager's tooltip window appear; its frame colour is then
  // polled because painting also arrives asynchronously.
  MouseAt(hwnd, Center(window.Find(u"tip")));
  ASSERT_TRUE(WaitFor([&] {
    HWND tip = window.Manager().GetTooltipWindow();
    return tip && IsWindowVisible(tip);
  }));
  HWND tip = window.Manager().GetTooltipWindow();
  EXPECT_TRUE(WaitFor([&] {
    const Picture tipPicture = duitest::Capture(tip);
    return tipPicture.width > 0 && tipPicture.At(4, tipPicture.height / 2) == 0xFF2B3036u;
  }));
  duitest::SavePicture(tip, "screen-tooltip");
  duitest::SavePicture(hwnd, "screen-controls");
}

}  // namespace
