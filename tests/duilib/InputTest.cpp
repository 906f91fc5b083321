// Input through the platform's synthesised mouse and keyboard: clicks and
// notifications, focus, the edit field with the clipboard, the combo's
// drop-down, tooltips, filters, timers, the mouse-move helper, modal loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "DuiTestWindow.h"
#include "TestSupport.h"

namespace {

using namespace DuiLib;
using duitest::TestWindow;

// Drives DuiLib windows with synthesised input: every mouse and key event goes through SendInput,
// and each step pumps the message queue so the window has handled the event before the next
// assertion. Small helpers turn client points into screen points, find a control's centre, press
// keys with modifiers held, type UTF-16 text and read or write the clipboard. The tests cover
// button clicks and notifications, typing, selection and the clipboard in edits, the edit's
// context-menu request, Tab focus, the combo drop-down (including one the window supplies),
// tooltips, pre-message filters and accelerators, control timers, the mouse-move helper and modal
// loops.
POINT ToScreen(HWND window, POINT point) {
  ClientToScreen(window, &point);
  return point;
}

// Integer midpoint of the control's current rectangle in client coordinates; it has a meaning only
// once the window is open and laid out.
POINT Center(CControlUI* control) {
  const RECT& rc = control->GetPos();
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// Sends one mouse event at a screen point (flags 0 is a plain move) and pumps; a failed ASSERT
// here returns only from this helper, and the calling test carries on.
void MouseInput(DWORD flags, POINT screen) {
  INPUT input = testsupport::MouseAt(screen, flags);
  ASSERT_EQ(1u, SendInput(1, &input, sizeof input));
  duitest::Pump();
}

void MoveTo(HWND window, POINT client) { MouseInput(0, ToScreen(window, client)); }

// Moves first and then presses and releases at the same point, so the control under the pointer
// has seen the hover before the button goes down; right selects the right button.
void Click(HWND window, POINT client, bool right = false) {
  const POINT screen = ToScreen(window, client);
  MouseInput(0, screen);
  MouseInput(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN, screen);
  MouseInput(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP, screen);
}

// KeyStroke receives !down, so its true there means a key release.
void Key(WORD key, bool down) {
  INPUT input = testsupport::KeyStroke(key, !down);
  ASSERT_EQ(1u, SendInput(1, &input, sizeof input));
  duitest::Pump();
}

// Presses 'key' with the modifiers held.
void Press(WORD key, std::initializer_list<WORD> modifiers = {}) {
  // Modifiers go down in the given order and come up in that same order after the key, not
  // reversed.
  for (WORD modifier : modifiers) Key(modifier, true);
  Key(key, true);
  Key(key, false);
  for (WORD modifier : modifiers) Key(modifier, false);
}

// Sends each UTF-16 unit as a Unicode key down and key up, so a character outside the basic plane
// such as 😀 goes as its two surrogate units; the queue is pumped once after the whole string.
void Type(const std::u16string& text) {
  for (char16_t unit : text) {
    INPUT inputs[2]{};
    for (auto& input : inputs) {
      input.type = INPUT_KEYBOARD;
      input.ki.wScan = unit;
      input.ki.dwFlags = KEYEVENTF_UNICODE;
    }
    // Only the second event of each pair is the release.
    inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    ASSERT_EQ(2u, SendInput(2, inputs, sizeof(INPUT)));
  }
  duitest::Pump();
}

// Returns empty when the clipboard cannot be opened or holds no Unicode text; otherwise it copies
// up to the terminating null.
std::u16string ClipboardText() {
  std::u16string text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* units = static_cast<const char16_t*>(GlobalLock(data))) text = units;
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

// Puts the text and its terminating null, (size + 1) units, on the clipboard; after
// SetClipboardData the system owns the memory, so it is not freed here.
void SetClipboardText(const std::u16string& text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(char16_t));
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}

TEST(Input, ClicksNotifyOnlyWhenReleasedOverAnEnabledButton) {
  TestWindow window(
      u"<Window><VerticalLayout><HorizontalLayout height=\"40\">"
      u"<Button name=\"ok\" width=\"80\" text=\"OK\"/><Button name=\"off\" width=\"80\" "
      u"enabled=\"false\"/>"
      u"<Control/><Button name=\"max\" width=\"40\" syscommand=\"maximize\"/>"
      u"<Button name=\"restore\" width=\"40\" syscommand=\"restore\" visible=\"false\"/>"
      u"</HorizontalLayout><Control name=\"rest\"/></VerticalLayout></Window>");
  HWND hwnd = window.Open(400, 300);
  ASSERT_NE(nullptr, hwnd);
  // A single click must give exactly one click notification and one setfocus notification, both
  // from ok.
  Click(hwnd, Center(window.Find(u"ok")));
  EXPECT_EQ(std::vector<std::u16string>{u"ok"}, window.Senders(u"click"));
  EXPECT_EQ(std::vector<std::u16string>{u"ok"}, window.Senders(u"setfocus"));

  // Pressed, dragged off and released elsewhere: no click.
  MouseInput(MOUSEEVENTF_LEFTDOWN, ToScreen(hwnd, Center(window.Find(u"ok"))));
  // Pressing alone marks the button pushed; moving to (200, 200), below the 40-pixel band, clears
  // the mark.
  EXPECT_TRUE(static_cast<CButtonUI*>(window.Find(u"ok"))->GetButtonState() & UISTATE_PUSHED);
  MouseInput(0, ToScreen(hwnd, POINT{200, 200}));
  EXPECT_FALSE(static_cast<CButtonUI*>(window.Find(u"ok"))->GetButtonState() & UISTATE_PUSHED);
  MouseInput(MOUSEEVENTF_LEFTUP, ToScreen(hwnd, POINT{200, 200}));
  // A disabled button that is pressed and released over itself adds no click, so the count stays
  // at the one from ok.
  Click(hwnd, Center(window.Find(u"off")));
  EXPECT_EQ(1u, window.Senders(u"click").size());

  // A system-command button changes the window; the pair swaps.
  Click(hwnd, Center(window.Find(u"max")));
  // Pumps again so the maximise and the swap that hides max and shows restore are handled before
  // the checks.
  duitest::Pump();
  EXPECT_TRUE(IsZoomed(hwnd));
  EXPECT_FALSE(window.Find(u"max")->IsVisible());
  ASSERT_TRUE(window.Find(u"restore")->IsVisible());
  Click(hwnd, Center(window.Find(u"restore")));
  duitest::Pump();
  EXPECT_FALSE(IsZoomed(hwnd));
  EXPECT_TRUE(window.Find(u"max")->IsVisible());
}

// Opens four edits and clicks the first, so each test starts with keyboard focus in edit; the
// others are limited to 5 characters, masked as a password and read-only.
class EditTest : public testing::Test {
 protected:
  void SetUp() override {
    hwnd_ = window_.Open(400, 200);
    ASSERT_NE(nullptr, hwnd_);
    edit_ = static_cast<CEditUI*>(window_.Find(u"edit"));
    ASSERT_NE(nullptr, edit_);
    Click(hwnd_, Center(edit_));
    ASSERT_EQ(edit_, window_.Manager().GetFocus());
  }
  TestWindow window_{
      u"<Window><VerticalLayout inset=\"10,10,10,10\" childpadding=\"8\">"
      u"<Edit name=\"edit\" height=\"30\" tipvalue=\"Search\"/>"
      u"<Edit name=\"short\" height=\"30\" maxchar=\"5\"/>"
      u"<Edit name=\"secret\" height=\"30\" password=\"true\"/>"
      u"<Edit name=\"fixed\" height=\"30\" readonly=\"true\" text=\"fixed\"/>"
      u"</VerticalLayout></Window>"};
  HWND hwnd_ = nullptr;
  CEditUI* edit_ = nullptr;
};

TEST_F(EditTest, TypingAnyScriptAndEditingKeys) {
  Type(u"Hi 你好 😀");
  EXPECT_EQ(std::u16string(u"Hi 你好 😀"), edit_->GetText().Str());
  // The caret is counted in UTF-16 units, so after the text it sits at GetLength(): 3 + 2 + 1 + 2
  // = 8, with 😀 counting 2.
  EXPECT_EQ(edit_->GetText().GetLength(), edit_->GetCaret());
  EXPECT_FALSE(window_.Senders(u"textchanged").empty());
  Press(VK_BACK);
  EXPECT_EQ(std::u16string(u"Hi 你好 "), edit_->GetText().Str()) << "a surrogate pair goes as one";
  Press(VK_HOME);
  Press(VK_DELETE);
  Press(VK_RIGHT, {VK_SHIFT});
  Type(u"I");
  EXPECT_EQ(std::u16string(u"I 你好 "), edit_->GetText().Str()) << "typing replaces the selection";
  Press(VK_RETURN);
  EXPECT_EQ(std::vector<std::u16string>{u"edit"}, window_.Senders(u"return"));
  EXPECT_EQ(std::u16string(u"I 你好 "), edit_->GetText().Str()) << "Return types nothing";

  // The caret is where the input method puts its window.
  Press(VK_END);
  // GetCaretPos gives the system caret in client coordinates, the same space as GetPos; being more
  // than 20 pixels right of the left edge shows it followed End.
  POINT caret{};
  GetCaretPos(&caret);
  const RECT& rc = edit_->GetPos();
  EXPECT_TRUE(PtInRect(&rc, caret)) << caret.x << "," << caret.y;
  EXPECT_GT(caret.x, rc.left + 20);
}

TEST_F(EditTest, CopyCutPasteThroughTheClipboard) {
  Type(u"Copy 复制");
  // Home followed by Shift+End selects the whole text for the copy.
  Press(VK_HOME);
  Press(VK_END, {VK_SHIFT});
  EXPECT_EQ(std::u16string(u"Copy 复制"), edit_->GetSelText().Str());
  Press('C', {VK_CONTROL});
  EXPECT_EQ(std::u16string(u"Copy 复制"), ClipboardText());
  EXPECT_EQ(std::u16string(u"Copy 复制"), edit_->GetText().Str()) << "Ctrl+C types nothing";
  // End drops the selection, so the paste appends rather than replaces.
  Press(VK_END);
  Press('V', {VK_CONTROL});
  EXPECT_EQ(std::u16string(u"Copy 复制Copy 复制"), edit_->GetText().Str());
  // Selects the first five units, Copy and its space, which Ctrl+X then moves to the clipboard.
  edit_->SetSel(0, 5);
  Press('X', {VK_CONTROL});
  EXPECT_EQ(std::u16string(u"Copy "), ClipboardText());
  EXPECT_EQ(std::u16string(u"复制Copy 复制"), edit_->GetText().Str());

  // Pasted line breaks go; the length limit holds.
  SetClipboardText(u"line one\r\nline two");
  // Ctrl+A selects everything, so the direct Paste() call replaces the whole text; the CR LF pair
  // is dropped, not turned into a space.
  Press('A', {VK_CONTROL});
  edit_->Paste();
  EXPECT_EQ(std::u16string(u"line oneline two"), edit_->GetText().Str());
  auto* shortEdit = static_cast<CEditUI*>(window_.Find(u"short"));
  Click(hwnd_, Center(shortEdit));
  // Seven digits pasted into a 5-character field keep the first five, and another typed digit is
  // refused.
  SetClipboardText(u"1234567");
  Press('V', {VK_CONTROL});
  EXPECT_EQ(std::u16string(u"12345"), shortEdit->GetText().Str());
  Type(u"6");
  EXPECT_EQ(std::u16string(u"12345"), shortEdit->GetText().Str());

  // A password is never copied; a read-only field takes no text.
  auto* secret = static_cast<CEditUI*>(window_.Find(u"secret"));
  Click(hwnd_, Center(secret));
  Type(u"hunter2");
  // The clipboard still holds 1234567 from the paste above, so finding it unchanged shows the copy
  // from the password field did nothing.
  Press('A', {VK_CONTROL});
  Press('C', {VK_CONTROL});
  EXPECT_EQ(std::u16string(u"1234567"), ClipboardText());
  auto* fixed = static_cast<CEditUI*>(window_.Find(u"fixed"));
  Click(hwnd_, Center(fixed));
  // Typing, pasting and Backspace all leave the read-only text as it was.
  Type(u"x");
  Press('V', {VK_CONTROL});
  Press(VK_BACK);
  EXPECT_EQ(std::u16string(u"fixed"), fixed->GetText().Str());
}

TEST_F(EditTest, MouseSelectsAndRightClickAsksForAMenuWithTheCommandsThatApply) {
  Type(u"select me please");
  const RECT rc = edit_->GetPos();
  // Starting and ending 8 pixels inside the edges makes the drag cover all of the short text.
  const POINT from{rc.left + 8, (rc.top + rc.bottom) / 2};
  const POINT to{rc.right - 8, (rc.top + rc.bottom) / 2};
  MouseInput(MOUSEEVENTF_LEFTDOWN, ToScreen(hwnd_, from));
  MouseInput(0, ToScreen(hwnd_, to));
  MouseInput(MOUSEEVENTF_LEFTUP, ToScreen(hwnd_, to));
  EXPECT_EQ(std::u16string(u"select me please"), edit_->GetSelText().Str());

  // The start values are ones the handler would never store, so a missing request fails both
  // checks; -1 sets every bit of the mask.
  WPARAM askedFor = 0;
  LPARAM mask = -1;
  // Catches the edit's context-menu request: wParam is the asking edit and lParam the mask of
  // EDITCMD commands that apply; it records both and marks the message handled.
  window_.onMessage = [&](UINT message, WPARAM wParam, LPARAM lParam, bool& handled) -> LRESULT {
    if (message != UIMSG_EDIT_CONTEXTMENU) return 0;
    askedFor = wParam;
    mask = lParam;
    handled = true;
    return 1;
  };
  // Text on the clipboard makes paste apply, and the drag's selection is still there at the
  // right-click, so cut and copy apply too.
  SetClipboardText(u"x");
  Click(hwnd_, to, true);
  EXPECT_EQ(reinterpret_cast<WPARAM>(edit_), askedFor);
  EXPECT_EQ(static_cast<LPARAM>(EDITCMD_CUT | EDITCMD_COPY | EDITCMD_PASTE | EDITCMD_SELECTALL),
            mask);
  auto* fixed = static_cast<CEditUI*>(window_.Find(u"fixed"));
  // The read-only field has no selection and takes no paste, so only select-all is offered.
  Click(hwnd_, Center(fixed), true);
  EXPECT_EQ(reinterpret_cast<WPARAM>(fixed), askedFor);
  EXPECT_EQ(static_cast<LPARAM>(EDITCMD_SELECTALL), mask)
      << "nothing selected, nothing to paste into";
}

TEST_F(EditTest, FocusMovesWithClicksAndTab) {
  // setfocus lists edit first because the click in SetUp focused it; Tab then moves to short and
  // Shift+Tab back again.
  Press(VK_TAB);
  EXPECT_EQ(window_.Find(u"short"), window_.Manager().GetFocus());
  Press(VK_TAB, {VK_SHIFT});
  EXPECT_EQ(edit_, window_.Manager().GetFocus());
  EXPECT_EQ((std::vector<std::u16string>{u"edit", u"short"}), window_.Senders(u"killfocus"));
  EXPECT_EQ((std::vector<std::u16string>{u"edit", u"short", u"edit"}),
            window_.Senders(u"setfocus"));
}

// A window that supplies its own combo drop-down, as the module's windows do.
class SuppliedDropWindow : public CWindowWnd {
 public:
  // Keeps the combo's CComboCtrl and a reference to the test's counter, which must outlive this
  // window.
  SuppliedDropWindow(CComboCtrl* owner, int& killFocusCalls)
      : owner_(owner), killFocusCalls_(killFocusCalls) {}
  // The drop window's own paint manager, separate from the main window's, so FromWindow on this
  // HWND finds the list.
  CPaintManagerUI manager;

 protected:
  LPCTSTR GetWindowClassName() const override { return u"SuppliedDropWindow"; }
  // On WM_CREATE it binds the manager to the window and builds the owner's drop skin into it. On
  // WM_KILLFOCUS it counts the call and tells the owner, then lets the manager and the default
  // handler see the message as usual.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CREATE) {
      manager.Init(m_hWnd);
      CDialogBuilder builder;
      manager.AttachDialog(builder.Create(owner_->GetDropSkin(), nullptr, nullptr, &manager));
      return 0;
    }
    if (message == WM_KILLFOCUS) {
      ++killFocusCalls_;
      owner_->OnKillFocus();
    }
    LRESULT result = 0;
    if (manager.MessageHandler(message, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(message, wParam, lParam);
  }
  // The object deletes itself after its window's last message, so nothing may use it once the
  // window is destroyed.
  void OnFinalMessage(HWND) override { delete this; }

 private:
  CComboCtrl* owner_;
  int& killFocusCalls_;
};

// Opens a 200-wide combo with three items (One, Two, 三) and the first selected, plus a filler
// control below it to click on.
class ComboTest : public testing::Test {
 protected:
  void SetUp() override {
    hwnd_ = window_.Open(400, 300);
    ASSERT_NE(nullptr, hwnd_);
    combo_ = static_cast<CComboUI*>(window_.Find(u"combo"));
    ASSERT_NE(nullptr, combo_);
  }
  // Reaches an item through the drop window's own paint manager and its ComboDropList container;
  // it returns null when no drop window is open or when index is past the last item.
  CListLabelElementUI* DropItem(int index) {
    CPaintManagerUI* drop = CPaintManagerUI::FromWindow(combo_->GetDropWindow());
    if (!drop) return nullptr;
    auto* list = static_cast<IContainerUI*>(
        drop->FindControl(u"ComboDropList")->GetInterface(u"IContainer"));
    return index < list->GetCount() ? static_cast<CListLabelElementUI*>(list->GetItemAt(index))
                                    : nullptr;
  }
  TestWindow window_{
      u"<Window><VerticalLayout inset=\"20,20,20,20\">"
      u"<Combo name=\"combo\" width=\"200\" height=\"32\" cursel=\"0\">"
      u"<ListLabelElement text=\"One\"/><ListLabelElement text=\"Two\"/>"
      u"<ListLabelElement text=\"三\"/></Combo>"
      u"<Control name=\"rest\"/></VerticalLayout></Window>"};
  HWND hwnd_ = nullptr;
  CComboUI* combo_ = nullptr;
};

TEST_F(ComboTest, DropDownListsItemsBelowTheComboAndAClickSelects) {
  EXPECT_EQ(std::u16string(u"One"), combo_->GetText().Str());
  Click(hwnd_, Center(combo_));
  HWND drop = combo_->GetDropWindow();
  ASSERT_NE(nullptr, drop);
  EXPECT_TRUE(IsWindowVisible(drop));
  EXPECT_EQ(drop, GetFocus()) << "the drop-down takes the keyboard";
  EXPECT_EQ(std::vector<std::u16string>{u"combo"}, window_.Senders(u"dropdown"));
  RECT dropRect{};
  GetWindowRect(drop, &dropRect);
  // The combo's bottom-left corner in screen coordinates: the drop window must share its left edge
  // and start at or below its bottom.
  const POINT comboBottom = ToScreen(hwnd_, POINT{combo_->GetPos().left, combo_->GetPos().bottom});
  EXPECT_EQ(comboBottom.x, dropRect.left);
  EXPECT_GE(dropRect.top, comboBottom.y);
  EXPECT_EQ(200, dropRect.right - dropRect.left);
  ASSERT_NE(nullptr, DropItem(2));
  EXPECT_EQ(nullptr, DropItem(3));
  EXPECT_EQ(std::u16string(u"三"), DropItem(2)->GetText().Str());
  EXPECT_TRUE(DropItem(0)->IsSelected()) << "the current item is marked";
  // The last item's bottom is in the drop's client coordinates, so a drop at least that tall cuts
  // off no item.
  EXPECT_GE(dropRect.bottom - dropRect.top, DropItem(2)->GetPos().bottom)
      << "tall enough for every item";
  duitest::SavePicture(drop, "combo-drop");

  // Item centres are in the drop window's client coordinates, so they are converted with the drop
  // HWND, not hwnd_.
  POINT item = Center(DropItem(1));
  ClientToScreen(drop, &item);
  MouseInput(0, item);
  MouseInput(MOUSEEVENTF_LEFTDOWN, item);
  MouseInput(MOUSEEVENTF_LEFTUP, item);
  duitest::Pump();
  EXPECT_EQ(1, combo_->GetCurSel());
  EXPECT_EQ(std::u16string(u"Two"), combo_->GetText().Str());
  ASSERT_EQ(1u, window_.Senders(u"itemselect").size());
  const auto selected = std::find_if(window_.notifications.begin(), window_.notifications.end(),
                                     [](const auto& each) { return each.type == u"itemselect"; });
  // itemselect carries the new index in wParam and the old one in lParam, here 1 and 0.
  EXPECT_EQ(1u, selected->wParam);
  EXPECT_EQ(0, selected->lParam) << "the previous selection";
  EXPECT_FALSE(IsWindow(drop)) << "a choice closes the drop-down";
  EXPECT_EQ(nullptr, combo_->GetDropWindow());
}

TEST_F(ComboTest, KeysChangeTheSelectionAndFocusLossCloses) {
  Click(hwnd_, Center(combo_));
  HWND drop = combo_->GetDropWindow();
  ASSERT_NE(nullptr, drop);
  // From the starting 0, two Downs reach 2, the last item, and the open drop marks it as well.
  Press(VK_DOWN);
  Press(VK_DOWN);
  EXPECT_EQ(2, combo_->GetCurSel());
  EXPECT_TRUE(DropItem(2)->IsSelected());
  Press(VK_DOWN);
  EXPECT_EQ(2, combo_->GetCurSel()) << "the last item stays";
  // (300, 250) lies over the rest control, right of the 20..220 span of the combo and its
  // drop-down.
  Click(hwnd_, POINT{300, 250});
  duitest::Pump();
  EXPECT_FALSE(IsWindow(drop)) << "a click elsewhere closes the drop-down";
  Click(hwnd_, Center(combo_));
  ASSERT_NE(nullptr, combo_->GetDropWindow());
  Press(VK_ESCAPE);
  duitest::Pump();
  EXPECT_EQ(nullptr, combo_->GetDropWindow());
  // With the drop-down closed, Up still moves the selection, from 2 to 1.
  Press(VK_UP);
  EXPECT_EQ(1, combo_->GetCurSel()) << "Up on the focused combo";
}

TEST_F(ComboTest, UsesTheDropWindowItsWindowSupplies) {
  SuppliedDropWindow* supplied = nullptr;
  int killFocusCalls = 0;
  // Answers UIMSG_CREATE_COMBODROP by creating the drop window here: wParam is the combo's
  // CComboCtrl, and lParam points at the HWND to fill in.
  window_.onMessage = [&](UINT message, WPARAM wParam, LPARAM lParam, bool& handled) -> LRESULT {
    if (message != UIMSG_CREATE_COMBODROP) return 0;
    handled = true;
    supplied = new SuppliedDropWindow(reinterpret_cast<CComboCtrl*>(wParam), killFocusCalls);
    *reinterpret_cast<HWND*>(lParam) =
        supplied->Create(hwnd_, u"", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 10, 10);
    return 0;
  };
  Click(hwnd_, Center(combo_));
  ASSERT_NE(nullptr, supplied);
  HWND drop = supplied->GetHWND();
  EXPECT_EQ(drop, combo_->GetDropWindow());
  ASSERT_NE(nullptr, DropItem(1));
  EXPECT_EQ(std::u16string(u"Two"), DropItem(1)->GetText().Str());
  // Moving focus back to the main window sends the drop WM_KILLFOCUS, which counts once and has
  // the combo close it.
  SetFocus(hwnd_);
  duitest::Pump();
  EXPECT_EQ(1, killFocusCalls);
  EXPECT_FALSE(IsWindow(drop)) << "its loss of focus closes it";
}

TEST(Input, TooltipAppearsOverAControlAndGoesWhenTheMouseLeaves) {
  TestWindow window(
      u"<Window><HorizontalLayout><Button name=\"tip\" width=\"100\" tooltip=\"提示：保存文件 "
      u"Save\"/>"
      u"<Control name=\"none\"/></HorizontalLayout></Window>");
  HWND hwnd = window.Open(400, 100);
  ASSERT_NE(nullptr, hwnd);
  MoveTo(hwnd, Center(window.Find(u"tip")));
  // Pumps for 800 ms so the hover has time to bring the tooltip up.
  duitest::PumpFor(800);
  HWND tip = window.Manager().GetTooltipWindow();
  ASSERT_NE(nullptr, tip);
  EXPECT_TRUE(IsWindowVisible(tip));
  // The tooltip is a window with its own paint manager, and its ToolTipHint control holds the
  // text.
  CPaintManagerUI* tipManager = CPaintManagerUI::FromWindow(tip);
  ASSERT_NE(nullptr, tipManager);
  EXPECT_EQ(std::u16string(u"提示：保存文件 Save"),
            tipManager->FindControl(u"ToolTipHint")->GetText().Str());
  RECT rect{};
  GetWindowRect(tip, &rect);
  // Wider than 60 pixels but no wider than kMaxToolTipWidth, and 17 to 59 pixels tall: the text
  // fits on one line.
  EXPECT_GT(rect.right - rect.left, 60);
  EXPECT_LE(rect.right - rect.left, kMaxToolTipWidth);
  EXPECT_GT(rect.bottom - rect.top, 16);
  EXPECT_LT(rect.bottom - rect.top, 60) << "one line of text";
  duitest::SavePicture(tip, "tooltip-shown");
  MoveTo(hwnd, Center(window.Find(u"none")));
  // Moving onto the other control and waiting hides the tooltip.
  duitest::PumpFor(700);
  EXPECT_FALSE(IsWindowVisible(tip));
}

// Acts both as a pre-message filter and as an accelerator translator, so it sees keys before the
// focused edit does.
class KeyFilter : public IMessageFilterUI, public ITranslateAccelerator {
 public:
  // Records the virtual key of each WM_KEYDOWN; handled is true only for F5, and other keys go on.
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM, bool& handled) override {
    if (message == WM_KEYDOWN) keys.push_back(static_cast<UINT>(wParam));
    handled = message == WM_KEYDOWN && wParam == VK_F5;
    return 0;
  }
  // S_OK takes the character message, so '#' never reaches the edit; S_FALSE lets the rest
  // through.
  LRESULT TranslateAccelerator(MSG* message) override {
    return (message->message == WM_CHAR && message->wParam == u'#') ? S_OK : S_FALSE;
  }
  std::vector<UINT> keys;
};

TEST(Input, PreMessageFiltersAndAcceleratorsSeeKeysFirst) {
  TestWindow window(u"<Window><VerticalLayout><Edit name=\"edit\"/></VerticalLayout></Window>");
  HWND hwnd = window.Open(300, 100);
  ASSERT_NE(nullptr, hwnd);
  KeyFilter filter;
  window.Manager().AddPreMessageFilter(&filter);
  window.Manager().AddTranslateAccelerator(&filter);
  Click(hwnd, Center(window.Find(u"edit")));
  Type(u"a#b");
  Press(VK_F5);
  Press(VK_HOME);
  EXPECT_EQ(std::u16string(u"ab"), window.Find(u"edit")->GetText().Str())
      << "the accelerator took '#'";
  // The filter saw F5, which it consumed, and Home, which it passed on.
  EXPECT_NE(std::find(filter.keys.begin(), filter.keys.end(), VK_F5), filter.keys.end());
  EXPECT_NE(std::find(filter.keys.begin(), filter.keys.end(), VK_HOME), filter.keys.end());
  // filter is declared after window and so destroyed first, which is why it leaves the manager
  // here.
  window.Manager().RemovePreMessageFilter(&filter);
  window.Manager().RemoveTranslateAccelerator(&filter);
}

// Records the id of each timer event and kills timer 42 on the third, so the count stops at three
// however long the queue is pumped; other events go to the base class.
class TimedControl : public CControlUI {
 public:
  void DoEvent(TEventUI& event) override {
    if (event.Type == UIEVENT_TIMER) {
      ticks.push_back(static_cast<UINT>(event.wParam));
      if (ticks.size() == 3) m_pManager->KillTimer(this, 42);
      return;
    }
    CControlUI::DoEvent(event);
  }
  std::vector<UINT> ticks;
};

// Records the down point, each move while the button is held, and the up point; IsCapturing
// reports 1 only while the button is held.
class Helper : public CMouseMoveHelper {
 public:
  void DoButtonDown(POINT point) override {
    points.push_back(point);
    holding = true;
  }
  void DoMouseMove(POINT point) override {
    if (holding) points.push_back(point);
  }
  void DoButtonUp(POINT point) override {
    points.push_back(point);
    holding = false;
  }
  UINT IsCapturing() override { return holding ? 1 : 0; }
  std::vector<POINT> points;
  bool holding = false;
};

TEST(Input, ControlTimersAndTheMouseMoveHelper) {
  TestWindow window(u"<Window><HorizontalLayout><Button name=\"b\"/></HorizontalLayout></Window>");
  auto* timed = new TimedControl;
  HWND hwnd = window.Open(200, 100);
  ASSERT_NE(nullptr, hwnd);
  // Added to the root after the window opens and then given a 10 ms timer; 150 ms of pumping
  // allows about fifteen ticks, so getting exactly three shows that killing the timer worked.
  static_cast<CContainerUI*>(window.Manager().GetRoot())->Add(timed);
  ASSERT_TRUE(window.Manager().SetTimer(timed, 42, 10));
  duitest::PumpFor(150);
  EXPECT_EQ((std::vector<UINT>{42, 42, 42}), timed->ticks)
      << "ticks until the control kills its timer";

  Helper helper;
  window.Manager().SetMouseMoveHelper(&helper);
  const POINT button = Center(window.Find(u"b"));
  // Down at the button's centre, then a move by (5, 3) and an up there: the first point recorded
  // is the down and the last is the up at the moved point.
  MouseInput(MOUSEEVENTF_LEFTDOWN, ToScreen(hwnd, button));
  MouseInput(0, ToScreen(hwnd, POINT{button.x + 5, button.y + 3}));
  MouseInput(MOUSEEVENTF_LEFTUP, ToScreen(hwnd, POINT{button.x + 5, button.y + 3}));
  // Down, the moves while held, up.
  ASSERT_GE(helper.points.size(), 3u);
  EXPECT_EQ(button.x, helper.points.front().x);
  EXPECT_EQ(button.x + 5, helper.points.back().x);
  EXPECT_EQ(button.y + 3, helper.points.back().y);
  EXPECT_TRUE(window.Senders(u"click").empty())
      << "while the helper holds the mouse, controls see nothing";
  // Cleared before helper, a local declared after window, is destroyed.
  window.Manager().SetMouseMoveHelper(nullptr);
}

class ModalWindow : public TestWindow {
 public:
  ModalWindow() : TestWindow(u"<Window><VerticalLayout/></Window>") {}
};

TEST(WindowWnd, ShowModalDisablesTheOwnerAndReturnsTheCloseCode) {
  TestWindow owner(u"<Window><VerticalLayout/></Window>");
  HWND ownerWindow = owner.Open(300, 200);
  ModalWindow modal;
  ASSERT_NE(nullptr, modal.Create(ownerWindow, u"modal", WS_POPUP, 0, 0, 0, 200, 100));
  // CenterWindow places the popup over its owner, so the horizontal centres match after integer
  // halving.
  modal.CenterWindow();
  RECT ownerRect{};
  RECT modalRect{};
  GetWindowRect(ownerWindow, &ownerRect);
  GetWindowRect(modal.GetHWND(), &modalRect);
  EXPECT_EQ((ownerRect.left + ownerRect.right) / 2, (modalRect.left + modalRect.right) / 2);
  bool ownerWasDisabled = false;
  // Runs inside the modal loop: it notes whether the owner is disabled at that moment and closes
  // with 17, the value ShowModal must return.
  modal.onMessage = [&](UINT message, WPARAM, LPARAM, bool&) -> LRESULT {
    if (message == WM_USER + 7) {
      ownerWasDisabled = !IsWindowEnabled(ownerWindow);
      modal.Close(17);
    }
    return 0;
  };
  // Posted before ShowModal, so the message waits in the queue until the modal loop handles it.
  modal.PostMessage(WM_USER + 7);
  EXPECT_EQ(17u, modal.ShowModal());
  EXPECT_TRUE(ownerWasDisabled);
  EXPECT_TRUE(IsWindowEnabled(ownerWindow));
  EXPECT_FALSE(IsWindow(modal.GetHWND()));

  // A quit message ends the modal loop and is posted again for the outer one.
  ModalWindow second;
  ASSERT_NE(nullptr, second.Create(ownerWindow, u"second", WS_POPUP, 0, 0, 0, 200, 100));
  // The exit code 5 must come back out in the WM_QUIT that is posted again.
  PostQuitMessage(5);
  second.ShowModal();
  EXPECT_TRUE(IsWindowEnabled(ownerWindow));
  MSG message{};
  bool quit = false;
  // Drains the queue without dispatching until WM_QUIT, whose wParam holds the exit code.
  while (!quit && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    quit = message.message == WM_QUIT;
  EXPECT_TRUE(quit);
  EXPECT_EQ(5u, message.wParam);
}

}  // namespace
