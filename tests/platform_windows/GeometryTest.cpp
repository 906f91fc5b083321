// Window geometry and state: the messages SetWindowPos and ShowWindow send,
// rectangles and coordinates, children, owners, text and monitors. Runs on
// both backends (the suite is registered headless and under X11).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RecordingWindow.h"
#include "Win32.h"

using windowtest::Pump;
using windowtest::RecordingWindow;

namespace {

// Returns the window rectangle in screen coordinates. A failed call leaves the zero-initialised
// rectangle, so a later comparison fails instead of reading garbage.
RECT Rect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// Wraps EqualRect so temporaries can be compared inline, and turns the Win32 BOOL into a plain
// bool for EXPECT_TRUE.
bool Equal(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

}  // namespace

// Moves and resizes a window from (10,20) 200x100 to (30,40) 300x150, then checks which messages
// are sent, in what order, and what they carry.
TEST(WindowGeometry, SetWindowPosSendsChangingChangedMoveAndSizeInOrder) {
  RecordingWindow window(RECT{10, 20, 210, 120});
  window.Clear();
  ASSERT_TRUE(
      SetWindowPos(window.hwnd(), nullptr, 30, 40, 300, 150, SWP_NOZORDER | SWP_NOACTIVATE));
  // MessagesAmong keeps only the listed messages, in log order. WM_GETMINMAXINFO is in the filter
  // but not in the expected list, so the test also requires that this call does not send it.
  EXPECT_EQ((std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
            window.MessagesAmong(
                {WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  // The new origin plus the new size gives the new rectangle: 30+300=330 and 40+150=190.
  EXPECT_TRUE(Equal(RECT{30, 40, 330, 190}, Rect(window.hwnd())));
  RECT client{};
  GetClientRect(window.hwnd(), &client);
  // The client area is as large as the whole window, so this default window has no non-client
  // frame. That is why the client origin in WM_MOVE equals the window origin.
  EXPECT_TRUE(Equal(RECT{0, 0, 300, 150}, client));
  // WM_SIZE carries the client size, WM_MOVE the client origin.
  for (const auto& entry : window.Log()) {
    if (entry.message == WM_SIZE) {
      // MAKELPARAM puts the width in the low word and the height in the high word.
      EXPECT_EQ(MAKELPARAM(300, 150), entry.lParam);
    }
    if (entry.message == WM_MOVE) {
      EXPECT_EQ(MAKELPARAM(30, 40), entry.lParam);
    }
  }

  // A move alone sends no WM_SIZE; SWP_NOSENDCHANGING skips the first message.
  window.Clear();
  // With SWP_NOSIZE the zero cx and cy are ignored. The size stays 300x150, so the rectangle
  // becomes (5,5,305,155).
  SetWindowPos(window.hwnd(), nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOSENDCHANGING);
  EXPECT_EQ((std::vector<UINT>{WM_WINDOWPOSCHANGED, WM_MOVE}),
            window.MessagesAmong({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  EXPECT_TRUE(Equal(RECT{5, 5, 305, 155}, Rect(window.hwnd())));
}

// Rewrites the WINDOWPOS in WM_WINDOWPOSCHANGING and checks that the rewritten size is the one
// applied.
TEST(WindowGeometry, ChangingHandlerCanAdjustThePosition) {
  RecordingWindow window(RECT{0, 0, 100, 100});
  // Subclass once more to rewrite the WINDOWPOS.
  static WNDPROC previous = nullptr;
  // The window procedure must be a plain function pointer, made with unary + on a captureless
  // lambda. It therefore reaches the procedure it replaced through this static rather than a
  // capture.
  previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window.hwnd(), GWLP_WNDPROC,
                        reinterpret_cast<LONG_PTR>(
                            +[](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                              if (message == WM_WINDOWPOSCHANGING) {
                                auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
                                // Only the width is forced, so MoveWindow's 200x50 ends as 77x50.
                                position->cx = 77;
                              }
                              return CallWindowProcW(previous, hwnd, message, wParam, lParam);
                            })));
  MoveWindow(window.hwnd(), 0, 0, 200, 50, TRUE);
  EXPECT_TRUE(Equal(RECT{0, 0, 77, 50}, Rect(window.hwnd())));
  // Puts back the procedure RecordingWindow installed before the wrapper goes out of scope.
  SetWindowLongPtrW(window.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
}

// Covers one window through show, maximise, restore, minimise, restore and hide, clearing the log
// before each step it inspects.
TEST(WindowGeometry, ShowMaximiseRestoreMinimise) {
  RecordingWindow window(RECT{50, 60, 450, 360}, WS_POPUP | WS_THICKFRAME);
  EXPECT_FALSE(IsWindowVisible(window.hwnd()));
  window.Clear();
  // ShowWindow returns the previous visibility, so FALSE for a hidden window. The hide at the end
  // of the test returns TRUE.
  EXPECT_FALSE(ShowWindow(window.hwnd(), SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(window.hwnd()));
  EXPECT_EQ(1, window.Count(WM_SHOWWINDOW));
  EXPECT_EQ(window.hwnd(), GetActiveWindow());
  EXPECT_EQ(window.hwnd(), GetFocus());

  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(
      GetMonitorInfoW(MonitorFromWindow(window.hwnd(), MONITOR_DEFAULTTONEAREST), &monitor));
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  // The work area reported for the window's monitor must match SPI_GETWORKAREA, because that
  // rectangle is then used as the expected maximised rectangle.
  EXPECT_TRUE(Equal(work, monitor.rcWork));

  window.Clear();
  ShowWindow(window.hwnd(), SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(window.hwnd()));
  // The maximised window covers the work area exactly, with no offset for the thick frame.
  EXPECT_TRUE(Equal(work, Rect(window.hwnd())));
  EXPECT_GE(window.Count(WM_GETMINMAXINFO), 1);
  bool sawMaximized = false;
  for (const auto& entry : window.Log())
    sawMaximized |= entry.message == WM_SIZE && entry.wParam == SIZE_MAXIMIZED;
  EXPECT_TRUE(sawMaximized);
  // Only the owner's shown state matters for the style bits.
  EXPECT_TRUE(GetWindowLongW(window.hwnd(), GWL_STYLE) & WS_MAXIMIZE);

  ShowWindow(window.hwnd(), SW_RESTORE);
  EXPECT_FALSE(IsZoomed(window.hwnd()));
  // Restoring brings back the rectangle the window had before it was maximised.
  EXPECT_TRUE(Equal(RECT{50, 60, 450, 360}, Rect(window.hwnd())));

  window.Clear();
  ShowWindow(window.hwnd(), SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(window.hwnd()));
  bool sawMinimized = false;
  for (const auto& entry : window.Log())
    sawMinimized |= entry.message == WM_SIZE && entry.wParam == SIZE_MINIMIZED;
  EXPECT_TRUE(sawMinimized);
  // Minimising deactivates the window, and no other window takes activation.
  EXPECT_EQ(nullptr, GetActiveWindow());
  ShowWindow(window.hwnd(), SW_RESTORE);
  EXPECT_FALSE(IsIconic(window.hwnd()));

  window.Clear();
  EXPECT_TRUE(ShowWindow(window.hwnd(), SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(window.hwnd()));
  ASSERT_EQ(1, window.Count(WM_SHOWWINDOW));
  // Relies on WM_SHOWWINDOW being the first message logged after Clear. A wParam of FALSE means
  // the window is being hidden.
  EXPECT_EQ(FALSE, static_cast<BOOL>(window.Log().front().wParam));
}

// Supplies its own MINMAXINFO and checks that both maximising and resizing obey it.
TEST(WindowGeometry, MaximiseHonoursMinMaxInfo) {
  RecordingWindow window(RECT{0, 0, 100, 100}, WS_POPUP | WS_THICKFRAME);
  static WNDPROC previous = nullptr;
  previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window.hwnd(), GWLP_WNDPROC,
                        reinterpret_cast<LONG_PTR>(
                            +[](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                              if (message == WM_GETMINMAXINFO) {
                                auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
                                info->ptMaxPosition = POINT{10, 20};
                                info->ptMaxSize = POINT{500, 400};
                                info->ptMinTrackSize = POINT{60, 40};
                                // Returns without calling the previous procedure, so the values
                                // set here are the ones used.
                                return 0;
                              }
                              return CallWindowProcW(previous, hwnd, message, wParam, lParam);
                            })));
  ShowWindow(window.hwnd(), SW_SHOWMAXIMIZED);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // ptMaxPosition is taken relative to the work area origin: 10 and 20 are added to its left and
  // top, and the 500x400 size follows from there.
  EXPECT_TRUE(Equal(RECT{work.left + 10, work.top + 20, work.left + 510, work.top + 420},
                    Rect(window.hwnd())));
  ShowWindow(window.hwnd(), SW_RESTORE);
  // Resizable windows are kept to the minimum track size.
  MoveWindow(window.hwnd(), 0, 0, 5, 5, TRUE);
  // Asking for 5x5 on a resizable window gives the minimum track size, 60x40.
  EXPECT_TRUE(Equal(RECT{0, 0, 60, 40}, Rect(window.hwnd())));
  SetWindowLongPtrW(window.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
}

// Builds three nested windows and checks parent links, screen positions, point conversion and hit
// testing.
TEST(WindowGeometry, ChildrenLiveInTheirParentsClientCoordinates) {
  RecordingWindow top(RECT{100, 200, 500, 500});
  RecordingWindow child(RECT{10, 20, 110, 70}, WS_CHILD | WS_VISIBLE, top.hwnd());
  RecordingWindow grandchild(RECT{5, 5, 25, 25}, WS_CHILD | WS_VISIBLE, child.hwnd());
  EXPECT_EQ(top.hwnd(), GetParent(child.hwnd()));
  EXPECT_EQ(child.hwnd(), GetParent(grandchild.hwnd()));
  EXPECT_TRUE(IsChild(top.hwnd(), grandchild.hwnd()));
  EXPECT_EQ(top.hwnd(), GetAncestor(grandchild.hwnd(), GA_ROOT));
  // The offsets add up from the top window: 100+10+5=115 and 200+20+5=225, plus the grandchild's
  // 20x20 size, gives (115,225,135,245).
  EXPECT_TRUE(Equal(RECT{115, 225, 135, 245}, Rect(grandchild.hwnd())));

  POINT point{1, 2};
  // Grandchild client (1,2) maps to screen 115+1=116 and 225+2=227.
  ClientToScreen(grandchild.hwnd(), &point);
  EXPECT_EQ(116, point.x);
  EXPECT_EQ(227, point.y);
  // The child's client origin on screen is (110,220), so 116-110=6 and 227-220=7.
  ScreenToClient(child.hwnd(), &point);
  EXPECT_EQ(6, point.x);
  EXPECT_EQ(7, point.y);

  // Children are not visible while their parent is hidden.
  EXPECT_FALSE(IsWindowVisible(grandchild.hwnd()));
  // SW_SHOWNA shows the top window without activating it.
  ShowWindow(top.hwnd(), SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(grandchild.hwnd()));
  // (120,230) lies inside the grandchild. (112,222) lies in the child but outside the grandchild.
  // (400,400) lies only in the top window.
  EXPECT_EQ(grandchild.hwnd(), WindowFromPoint(POINT{120, 230}));
  EXPECT_EQ(child.hwnd(), WindowFromPoint(POINT{112, 222}));
  EXPECT_EQ(top.hwnd(), WindowFromPoint(POINT{400, 400}));

  // Moving the parent moves the children on the screen.
  SetWindowPos(top.hwnd(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // Moving the top window to (0,0) subtracts (100,200) from every descendant's screen position.
  EXPECT_TRUE(Equal(RECT{15, 25, 35, 45}, Rect(grandchild.hwnd())));
}

// The wrappers are on the heap so they can be deleted after DestroyWindow has already destroyed
// their windows.
TEST(WindowGeometry, DestroyingAParentDestroysChildrenAndOwnedWindows) {
  auto* top = new RecordingWindow(RECT{0, 0, 100, 100});
  RecordingWindow* child = new RecordingWindow(RECT{0, 0, 10, 10}, WS_CHILD, top->hwnd());
  RecordingWindow owned(RECT{0, 0, 50, 50}, WS_POPUP, top->hwnd());
  EXPECT_EQ(top->hwnd(), GetWindow(owned.hwnd(), GW_OWNER));
  EXPECT_EQ(top->hwnd(), GetParent(child->hwnd()));
  // The handles are saved because IsWindow is asked about them after the windows are gone.
  const HWND childHandle = child->hwnd();
  const HWND ownedHandle = owned.hwnd();
  DestroyWindow(top->hwnd());
  EXPECT_FALSE(IsWindow(childHandle));
  EXPECT_FALSE(IsWindow(ownedHandle));
  delete child;
  delete top;
}

TEST(WindowGeometry, TextStylesEnablingAndBadHandles) {
  RecordingWindow window(RECT{0, 0, 100, 100}, WS_POPUP, nullptr, WS_EX_TOOLWINDOW);
  // The title mixes two CJK characters with ASCII. In UTF-16 each of them is one code unit.
  EXPECT_TRUE(SetWindowTextW(window.hwnd(), u"标题 title"));
  char16_t text[32] = {};
  // Two CJK characters, a space and five letters make 8 characters, not counting the terminator.
  EXPECT_EQ(8, GetWindowTextW(window.hwnd(), text, 32));
  EXPECT_EQ(std::u16string(u"标题 title"), text);
  EXPECT_EQ(8, GetWindowTextLengthW(window.hwnd()));
  // A 4-unit buffer holds 3 characters plus the terminator.
  EXPECT_EQ(3, GetWindowTextW(window.hwnd(), text, 4));  // cut to the buffer

  // The extended style reads back exactly as given at creation, with no extra bits added.
  EXPECT_EQ(static_cast<LONG>(WS_EX_TOOLWINDOW), GetWindowLongW(window.hwnd(), GWL_EXSTYLE));
  SetWindowLongW(window.hwnd(), GWL_EXSTYLE, WS_EX_APPWINDOW);
  EXPECT_EQ(static_cast<LONG>(WS_EX_APPWINDOW), GetWindowLongW(window.hwnd(), GWL_EXSTYLE));

  window.Clear();
  // EnableWindow returns nonzero only if the window was disabled before. That gives FALSE here and
  // TRUE for the re-enable at 227.
  EXPECT_FALSE(EnableWindow(window.hwnd(), FALSE));
  EXPECT_FALSE(IsWindowEnabled(window.hwnd()));
  EXPECT_EQ(1, window.Count(WM_ENABLE));
  EXPECT_TRUE(EnableWindow(window.hwnd(), TRUE));

  // Used as a handle that names no window in this test.
  const HWND nothing = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x7FFFFFF0));
  RECT rect{};
  // Clearing the error first ensures the check below sees the code set by GetWindowRect, not one
  // left over from an earlier call.
  SetLastError(0);
  EXPECT_FALSE(GetWindowRect(nothing, &rect));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
  EXPECT_FALSE(SetWindowPos(nothing, nullptr, 0, 0, 1, 1, 0));
  EXPECT_FALSE(ShowWindow(nothing, SW_SHOW));
  EXPECT_EQ(nullptr, SetFocus(nothing));
}

// Tests the rounded 20x20 corners of a 101x101 region, then uses that region to shape a window.
TEST(WindowGeometry, RoundRectRegionsShapeTheWindow) {
  HRGN region = CreateRoundRectRgn(0, 0, 101, 101, 20, 20);
  // The corner point lies outside the rounded corner. (50,0) on the top edge and (10,10) inside
  // the curve both lie inside. The right edge x=101 is excluded.
  EXPECT_FALSE(PtInRegion(region, 0, 0));
  EXPECT_TRUE(PtInRegion(region, 50, 0));
  EXPECT_TRUE(PtInRegion(region, 10, 10));
  EXPECT_FALSE(PtInRegion(region, 101, 50));
  RecordingWindow window(RECT{300, 300, 400, 400});
  EXPECT_EQ(1, SetWindowRgn(window.hwnd(), region, TRUE));
  EXPECT_FALSE(DeleteObject(region));  // the window owns it now
  ShowWindow(window.hwnd(), SW_SHOWNA);
  // Pumps so the window paints before its pixels are read.
  Pump(100);
  // Outside the region the pixel's top byte is zero, while inside the window's paint colour shows.
  EXPECT_EQ(0u, windowtest::PixelAt(window.hwnd(), 0, 0) >> 24);
  EXPECT_EQ(window.paintColour, windowtest::PixelAt(window.hwnd(), 50, 50));
  // Input outside the shape goes to whatever lies below.
  EXPECT_NE(window.hwnd(), WindowFromPoint(POINT{300, 300}));
  EXPECT_EQ(window.hwnd(), WindowFromPoint(POINT{350, 350}));
}

// A window created on one thread is resized from another. The test checks that WM_SIZE is handled
// on the owner thread.
TEST(WindowGeometry, WindowsOfAnotherThreadAreMovedOnTheirOwnThread) {
  HWND window = nullptr;
  DWORD ownerThread = 0;
  std::atomic<bool> done{false};
  std::atomic<DWORD> sizedOn{0};
  // The owner thread publishes its thread id and handle, then pumps messages until done is set, so
  // it can handle cross-thread sends.
  std::thread owner([&] {
    RecordingWindow created(RECT{0, 0, 50, 50});
    created.onMessage = [&](UINT message) {
      if (message == WM_SIZE) sizedOn = GetCurrentThreadId();
    };
    ownerThread = GetCurrentThreadId();
    window = created.hwnd();
    windowtest::PumpUntil([&] { return done.load(); }, 10000);
  });
  while (!window) Sleep(1);
  // The call returns only after the owner thread has handled the sent messages, so sizedOn is
  // already set when it is read.
  EXPECT_TRUE(SetWindowPos(window, nullptr, 0, 0, 80, 90, SWP_NOMOVE | SWP_NOZORDER));
  EXPECT_EQ(ownerThread, sizedOn.load());
  EXPECT_TRUE(Equal(RECT{0, 0, 80, 90}, Rect(window)));
  // Ends the owner's pump, so the window is destroyed on its own thread before join.
  done = true;
  owner.join();
}
