// Input routing, the move/size loop, focus, activation, capture, cursors,
// keys and the clipboard. Runs on both backends: on X11 SendInput goes
// through the server, so every check pumps until the input has arrived.
#include <gtest/gtest.h>

#include "RecordingWindow.h"
#include "Win32.h"

using windowtest::Key;
using windowtest::MouseAt;
using windowtest::PumpUntil;
using windowtest::RecordingWindow;

namespace {

// Fails the test unless SendInput inserted every event. Because this is an ASSERT in a void
// helper, it leaves only the helper, not the test.
void Send(std::vector<INPUT> inputs) {
  ASSERT_EQ(inputs.size(),
            SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)));
}

// Returns the window rectangle in screen coordinates, or a zero rectangle if the call fails.
RECT Rect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// Hit-test map for a 200x150 window in client coordinates. Client (50,10) is HTCAPTION and
// (180,10) is HTCLIENT. (198,148) is HTBOTTOMRIGHT and (2,2) is HTTOPLEFT.
LRESULT CaptionAndBorders(POINT client) {
  if (client.x < 5 && client.y < 5) return HTTOPLEFT;
  if (client.x >= 195 && client.y >= 145) return HTBOTTOMRIGHT;
  if (client.y < 30) return client.x >= 170 ? HTCLIENT : HTCAPTION;  // a "button" at the right
  return HTCLIENT;
}

}  // namespace

// Drags the caption and checks the message order of the move loop and the final position.
TEST(WindowInput, CaptionDragRunsTheMoveLoop) {
  RecordingWindow window(RECT{100, 100, 300, 250});
  window.hitTest = CaptionAndBorders;
  ShowWindow(window.hwnd(), SW_SHOW);
  // With a predicate that is never true, this simply pumps for 50 ms. The show and activation
  // messages are handled before Clear.
  PumpUntil([] { return false; }, 50);
  window.Clear();
  // The press at (150,110) is client (50,10), which is caption. The release at (230,170) is a move
  // of (80,60).
  Send({MouseAt(150, 110, MOUSEEVENTF_LEFTDOWN), MouseAt(180, 150, 0), MouseAt(230, 170, 0),
        MouseAt(230, 170, MOUSEEVENTF_LEFTUP)});
  ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_EXITSIZEMOVE) > 0; }));
  const auto order = window.MessagesAmong(
      {WM_NCLBUTTONDOWN, WM_SYSCOMMAND, WM_ENTERSIZEMOVE, WM_MOVING, WM_EXITSIZEMOVE});
  ASSERT_GE(order.size(), 5u);
  EXPECT_EQ(static_cast<UINT>(WM_NCLBUTTONDOWN), order[0]);
  EXPECT_EQ(static_cast<UINT>(WM_SYSCOMMAND), order[1]);
  EXPECT_EQ(static_cast<UINT>(WM_ENTERSIZEMOVE), order[2]);
  EXPECT_EQ(static_cast<UINT>(WM_EXITSIZEMOVE), order.back());
  // A caption press arrives as WM_NCLBUTTONDOWN only, never as a client button message.
  EXPECT_EQ(0, window.Count(WM_LBUTTONDOWN));
  const RECT moved = Rect(window.hwnd());
  // 100+80=180 and 100+60=160. The width stays 200.
  EXPECT_EQ(180, moved.left);
  EXPECT_EQ(160, moved.top);
  EXPECT_EQ(200, moved.right - moved.left);
  // The loop releases the mouse capture when it ends.
  EXPECT_EQ(nullptr, GetCapture());
}

// Drags the bottom-right corner, then checks clamping to the minimum track size and cancelling
// with Escape.
TEST(WindowInput, SizingBorderRunsTheSizeLoopAndEscapeRestores) {
  RecordingWindow window(RECT{100, 100, 300, 250}, WS_POPUP | WS_THICKFRAME);
  window.hitTest = CaptionAndBorders;
  ShowWindow(window.hwnd(), SW_SHOW);
  window.Clear();
  // (298,248) is client (198,148), which is HTBOTTOMRIGHT. Dragging to (350,300) adds 52 to each
  // side, giving 252x202.
  Send({MouseAt(298, 248, MOUSEEVENTF_LEFTDOWN), MouseAt(350, 300, 0),
        MouseAt(350, 300, MOUSEEVENTF_LEFTUP)});
  ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_EXITSIZEMOVE) > 0; }));
  EXPECT_GE(window.Count(WM_SIZING), 1);
  for (const auto& entry : window.Log()) {
    if (entry.message == WM_SIZING) {
      // Every WM_SIZING must report the corner being dragged.
      EXPECT_EQ(static_cast<WPARAM>(WMSZ_BOTTOMRIGHT), entry.wParam);
    }
  }
  const RECT sized = Rect(window.hwnd());
  EXPECT_EQ(100, sized.left);
  EXPECT_EQ(252, sized.right - sized.left);
  EXPECT_EQ(202, sized.bottom - sized.top);

  // The window's minimum track size holds while it is sized.
  window.minTrack = POINT{150, 120};
  window.Clear();
  // The window is now (100,100,352,302), so (351,301) is client (251,201), still bottom-right.
  // Dragging to (120,110) would shrink it far below 150x120.
  Send({MouseAt(351, 301, MOUSEEVENTF_LEFTDOWN), MouseAt(120, 110, 0),
        MouseAt(120, 110, MOUSEEVENTF_LEFTUP)});
  ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_EXITSIZEMOVE) > 0; }));
  const RECT smallest = Rect(window.hwnd());
  EXPECT_EQ(150, smallest.right - smallest.left);
  EXPECT_EQ(120, smallest.bottom - smallest.top);
  // Restores the 252x202 rectangle so the Escape check can compare against sized.
  MoveWindow(window.hwnd(), 100, 100, 252, 202, TRUE);

  // Escape in the middle of a drag puts the window back.
  window.Clear();
  SetFocus(window.hwnd());
  // Starts a caption drag, moves it by (40,30), then presses Escape before the button is released.
  Send({MouseAt(150, 110, MOUSEEVENTF_LEFTDOWN), MouseAt(190, 140, 0), Key(VK_ESCAPE),
        Key(VK_ESCAPE, true), MouseAt(190, 140, MOUSEEVENTF_LEFTUP)});
  ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_EXITSIZEMOVE) > 0; }));
  const RECT after = Rect(window.hwnd());
  EXPECT_TRUE(EqualRect(&sized, &after));
}

// Closes the window during its own move loop and checks that the loop ends and the capture is
// released.
TEST(WindowInput, WindowDestroyedDuringTheMoveLoopEndsIt) {
  auto* window = new RecordingWindow(RECT{100, 100, 300, 250});
  window->hitTest = CaptionAndBorders;
  const HWND handle = window->hwnd();
  ShowWindow(handle, SW_SHOW);
  bool destroyed = false;
  window->onMessage = [&](UINT message) {
    // The flag posts WM_CLOSE only once, although WM_MOVING keeps arriving.
    if (message == WM_MOVING && !destroyed) {
      destroyed = true;
      PostMessageW(handle, WM_CLOSE, 0, 0);
    }
  };
  Send({MouseAt(150, 110, MOUSEEVENTF_LEFTDOWN), MouseAt(160, 120, 0), MouseAt(170, 130, 0)});
  // The loop returns although the button is still down.
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(handle); }));
  // The button is released only after the window is gone, so that the loop is shown to have ended
  // without it.
  Send({MouseAt(170, 130, MOUSEEVENTF_LEFTUP)});
  EXPECT_EQ(nullptr, GetCapture());
  delete window;
}

// Two quick clicks over a child: the child gets them in its own coordinates, and the second press
// becomes a double click.
TEST(WindowInput, ClicksGoToTheChildUnderThePointWithDoubleClicks) {
  RecordingWindow top(RECT{0, 0, 300, 300});
  RecordingWindow child(RECT{50, 50, 150, 150}, WS_CHILD | WS_VISIBLE, top.hwnd());
  ShowWindow(top.hwnd(), SW_SHOW);
  top.Clear();
  // The second click is one pixel to the right. It is still treated as a double click.
  Send({MouseAt(60, 70, MOUSEEVENTF_LEFTDOWN), MouseAt(60, 70, MOUSEEVENTF_LEFTUP),
        MouseAt(61, 70, MOUSEEVENTF_LEFTDOWN), MouseAt(61, 70, MOUSEEVENTF_LEFTUP)});
  ASSERT_TRUE(PumpUntil([&] { return child.Count(WM_LBUTTONUP) == 2; }));
  EXPECT_EQ((std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}),
            child.MessagesAmong({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}));
  for (const auto& entry : child.Log()) {
    if (entry.message == WM_LBUTTONDOWN) {
      // Screen (60,70) minus the child's origin (50,50) gives (10,20).
      EXPECT_EQ(10, GET_X_LPARAM(entry.lParam));  // the child's client coordinates
      EXPECT_EQ(20, GET_Y_LPARAM(entry.lParam));
      EXPECT_TRUE(entry.wParam & MK_LBUTTON);
    }
  }
  EXPECT_EQ(0, top.Count(WM_LBUTTONDOWN));
  // A disabled window gets no input.
  EnableWindow(child.hwnd(), FALSE);
  child.Clear();
  // The click at (200,200) lands on the top window. Waiting for it shows the input has been
  // processed, since a wait on the disabled child would never end.
  Send({MouseAt(60, 70, MOUSEEVENTF_RIGHTDOWN), MouseAt(60, 70, MOUSEEVENTF_RIGHTUP),
        MouseAt(200, 200, MOUSEEVENTF_RIGHTDOWN), MouseAt(200, 200, MOUSEEVENTF_RIGHTUP)});
  ASSERT_TRUE(PumpUntil([&] { return top.Count(WM_RBUTTONUP) == 1; }));
  EXPECT_EQ(0, child.Count(WM_RBUTTONDOWN));
}

// While first holds the capture, input over second goes to first.
TEST(WindowInput, CaptureTakesTheMouseWhereverItIs) {
  RecordingWindow first(RECT{0, 0, 100, 100});
  RecordingWindow second(RECT{200, 0, 300, 100});
  ShowWindow(first.hwnd(), SW_SHOW);
  ShowWindow(second.hwnd(), SW_SHOW);
  SetCapture(first.hwnd());
  EXPECT_EQ(first.hwnd(), GetCapture());
  first.Clear();
  Send({MouseAt(250, 50, 0), MouseAt(250, 50, MOUSEEVENTF_LEFTDOWN),
        MouseAt(250, 50, MOUSEEVENTF_LEFTUP)});
  ASSERT_TRUE(PumpUntil([&] { return first.Count(WM_LBUTTONUP) == 1; }));
  EXPECT_EQ(0, second.Count(WM_LBUTTONDOWN));
  for (const auto& entry : first.Log()) {
    if (entry.message == WM_LBUTTONDOWN) {
      // First's client origin is (0,0), so screen x 250 is passed through unchanged.
      EXPECT_EQ(250, GET_X_LPARAM(entry.lParam));
    }
  }
  SetCapture(second.hwnd());
  // Taking the capture for another window sends WM_CAPTURECHANGED to the window losing it.
  // ReleaseCapture then sends it to second.
  EXPECT_EQ(1, first.Count(WM_CAPTURECHANGED));
  ReleaseCapture();
  EXPECT_EQ(1, second.Count(WM_CAPTURECHANGED));
  EXPECT_EQ(nullptr, GetCapture());
}

// Focusing a child of an inactive window activates that window and deactivates the previous one.
TEST(WindowInput, FocusAndActivationMessages) {
  RecordingWindow first(RECT{0, 0, 100, 100});
  RecordingWindow second(RECT{200, 0, 300, 100});
  RecordingWindow child(RECT{0, 0, 10, 10}, WS_CHILD | WS_VISIBLE, second.hwnd());
  ShowWindow(first.hwnd(), SW_SHOW);
  // SW_SHOWNA leaves first active and focused.
  ShowWindow(second.hwnd(), SW_SHOWNA);
  EXPECT_EQ(first.hwnd(), GetFocus());
  first.Clear();
  second.Clear();
  // SetFocus returns the window that had focus before.
  EXPECT_EQ(first.hwnd(), SetFocus(child.hwnd()));
  EXPECT_EQ(second.hwnd(), GetActiveWindow());
  EXPECT_EQ(child.hwnd(), GetFocus());
  // The deactivated window gets these three messages in this order, and no WM_SETFOCUS.
  EXPECT_EQ((std::vector<UINT>{WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS}),
            first.MessagesAmong({WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS, WM_SETFOCUS}));
  EXPECT_EQ(1, child.Count(WM_SETFOCUS));
  // Hiding the active window hands activation on and takes the focus away.
  ShowWindow(second.hwnd(), SW_HIDE);
  EXPECT_NE(child.hwnd(), GetFocus());
  EXPECT_NE(second.hwnd(), GetActiveWindow());
}

// Shift+A types 'A', B alone types 'b', Return types '\r', and F5 types nothing. That is five key
// downs and five key ups.
TEST(WindowInput, KeysTypeCharactersAndSetKeyState) {
  RecordingWindow window(RECT{0, 0, 100, 100});
  ShowWindow(window.hwnd(), SW_SHOW);
  SetFocus(window.hwnd());
  window.Clear();
  Send({Key(VK_SHIFT), Key('A'), Key('A', true), Key(VK_SHIFT, true), Key('B'), Key('B', true),
        Key(VK_RETURN), Key(VK_RETURN, true), Key(VK_F5), Key(VK_F5, true)});
  ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_KEYUP) >= 5; }));
  std::u16string typed;
  std::vector<WPARAM> downs;
  for (const auto& entry : window.Log()) {
    if (entry.message == WM_CHAR) typed.push_back(static_cast<char16_t>(entry.wParam));
    if (entry.message == WM_KEYDOWN) downs.push_back(entry.wParam);
  }
  EXPECT_EQ(u"Ab\r", typed);
  EXPECT_EQ((std::vector<WPARAM>{VK_SHIFT, 'A', 'B', VK_RETURN, VK_F5}), downs);
  // Once everything is handled, Shift reads as up.
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);

  // Keys held while a message is being handled show in GetKeyState.
  bool controlDown = false;
  window.onMessage = [&](UINT message) {
    if (message == WM_KEYDOWN) controlDown = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  };
  Send({Key(VK_CONTROL), Key('C'), Key('C', true), Key(VK_CONTROL, true)});
  // The log was not cleared, so 7 means the 5 earlier key ups plus C and Control.
  ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_KEYUP) >= 7; }));
  EXPECT_TRUE(controlDown);
}

// The default cursor follows the hit code, and in the client area it comes from the class cursor.
TEST(WindowInput, DefaultCursorFollowsHitCodes) {
  RecordingWindow window(RECT{100, 100, 300, 250});
  window.hitTest = CaptionAndBorders;
  ShowWindow(window.hwnd(), SW_SHOW);
  // (101,101) is client (1,1), which is HTTOPLEFT.
  Send({MouseAt(101, 101, 0)});
  ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_SETCURSOR) > 0; }));
  EXPECT_EQ(LoadCursorW(nullptr, IDC_SIZENWSE), GetCursor());
  SetClassLongW(window.hwnd(), GCL_HCURSOR,
                static_cast<LONG>(reinterpret_cast<UINT_PTR>(LoadCursorW(nullptr, IDC_HAND))));
  window.Clear();
  // (150,200) is client (50,100), which is HTCLIENT, so the class cursor just set applies.
  Send({MouseAt(150, 200, 0)});
  ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_SETCURSOR) > 0; }));
  EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), GetCursor());
  // A resource id that names no system cursor returns null.
  EXPECT_EQ(nullptr, LoadCursorW(nullptr, MAKEINTRESOURCEW(12345)));
}

// TrackMouseEvent: one WM_MOUSEHOVER once the pointer rests, at its client
// point; moving on starts the wait again; leaving ends the hover request
// and brings WM_MOUSELEAVE; a cancelled request brings nothing.
TEST(WindowInput, HoverAndLeaveRequestsEachBringOneMessage) {
  // The window spans (100,100)-(300,250). The hover time defaults to 150 ms.
  RecordingWindow window(RECT{100, 100, 300, 250});
  ShowWindow(window.hwnd(), SW_SHOW);
  const auto track = [&](DWORD flags, DWORD hoverMs = 150) {
    TRACKMOUSEEVENT request{sizeof(TRACKMOUSEEVENT), flags, window.hwnd(), hoverMs};
    return TrackMouseEvent(&request);
  };
  Send({MouseAt(150, 150, 0)});
  ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_MOUSEMOVE) > 0; }));
  // Requests both hover and leave tracking while the pointer is inside the window.
  ASSERT_TRUE(track(TME_HOVER | TME_LEAVE));
  window.Clear();
  // Still moving at 100 ms: the 150 ms count again from the last move.
  windowtest::Pump(100);
  Send({MouseAt(170, 160, 0)});
  const DWORD moved = GetTickCount();
  ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_MOUSEHOVER) > 0; }, 2000));
  // Checks with a small margin below 150 ms that the wait restarted at the second move.
  EXPECT_GE(GetTickCount() - moved, 140u);
  windowtest::Pump(300);
  // The extra 300 ms confirms that a hover request fires only once.
  ASSERT_EQ(1, window.Count(WM_MOUSEHOVER));
  for (const auto& entry : window.Log()) {
    if (entry.message != WM_MOUSEHOVER) continue;
    // Screen (170,160) minus the window origin (100,100) gives client (70,60).
    EXPECT_EQ(70, GET_X_LPARAM(entry.lParam));
    EXPECT_EQ(60, GET_Y_LPARAM(entry.lParam));
  }
  // Leaving ends the request that is waiting and brings one WM_MOUSELEAVE.
  ASSERT_TRUE(track(TME_HOVER));
  // This request asks only for hover. The expected WM_MOUSELEAVE comes from the leave tracking
  // requested earlier.
  Send({MouseAt(400, 400, 0)});
  ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_MOUSELEAVE) == 1; }, 2000));
  windowtest::Pump(300);
  // The waiting hover request ended without a message.
  EXPECT_EQ(1, window.Count(WM_MOUSEHOVER));
  EXPECT_EQ(1, window.Count(WM_MOUSELEAVE));
  // A cancelled request brings nothing.
  Send({MouseAt(150, 150, 0)});
  // More than one is needed because the earlier move is still in the log.
  ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_MOUSEMOVE) > 1; }));
  ASSERT_TRUE(track(TME_HOVER));
  // The cancel removes the hover request just made, so the pump below brings no hover.
  ASSERT_TRUE(track(TME_HOVER | TME_CANCEL));
  windowtest::Pump(300);
  EXPECT_EQ(1, window.Count(WM_MOUSEHOVER));
}

// Writes Unicode text to the clipboard, then reads it back after reopening.
TEST(Clipboard, UnicodeTextRoundTrip) {
  RecordingWindow window(RECT{0, 0, 10, 10});
  const std::u16string text = u"剪贴板 clipboard ✓";
  ASSERT_TRUE(OpenClipboard(window.hwnd()));
  EXPECT_TRUE(EmptyClipboard());
  // The size is in bytes: 2 per char16_t, including the terminator.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
  std::copy(text.c_str(), text.c_str() + text.size() + 1,
            static_cast<char16_t*>(GlobalLock(memory)));
  GlobalUnlock(memory);
  // On success SetClipboardData returns the handle it was given. From then on the clipboard owns
  // the block.
  EXPECT_EQ(memory, SetClipboardData(CF_UNICODETEXT, memory));
  // The test expects CF_TEXT data to be refused here.
  EXPECT_EQ(nullptr, SetClipboardData(CF_TEXT, GlobalAlloc(GMEM_MOVEABLE, 4)));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(nullptr, GetClipboardData(CF_UNICODETEXT));  // not open

  ASSERT_TRUE(OpenClipboard(window.hwnd()));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(nullptr, data);
  // The text must come back unchanged, including the non-ASCII characters.
  EXPECT_EQ(text, std::u16string(static_cast<const char16_t*>(GlobalLock(data))));
  GlobalUnlock(data);
  CloseClipboard();
}
