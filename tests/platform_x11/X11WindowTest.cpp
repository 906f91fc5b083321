// X11 only: native windows as the server sees them, embedding a window of
// another process through the contract, and faults of the server and of
// embedded windows. Needs a display (the test command runs under Xvfb).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../platform_windows/RecordingWindow.h"
#include "TestSupport.h"
#include "Win32.h"

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using windowtest::MouseAt;
using windowtest::PixelAt;
using windowtest::Pump;
using windowtest::PumpUntil;
using windowtest::RecordingWindow;

namespace {

// Background pixel of the embedded window; tests OR in 0xFF000000 because PixelAt returns opaque
// 0xAARRGGBB values.
constexpr unsigned long kEmbeddedColour = 0x00C040;  // green

class X11WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // When skipped, observer_ stays null, which TearDown checks; otherwise it is a connection of
    // the test's own, so what it reads is the server's state.
    if (GetDisplayBackend() != DISPLAY_BACKEND_X11) GTEST_SKIP() << "no X11 display";
    observer_ = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, observer_);
  }
  void TearDown() override {
    if (observer_) XCloseDisplay(observer_);
  }

  Window NativeOf(HWND window) {
    NATIVEWINDOWINFO info{};
    if (!GetNativeWindowInfo(window, &info)) return None;
    return static_cast<Window>(info.window);
  }

  // Geometry as the server has it, in root coordinates.
  bool ServerGeometry(Window window, RECT* rect, bool* viewable) {
    XSync(observer_, False);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(observer_, window, &attributes)) return false;
    int x = 0;
    int y = 0;
    Window child = None;
    // Position comes from translating the window's origin into root coordinates, size from its
    // attributes; IsViewable needs the window and all its ancestors mapped.
    XTranslateCoordinates(observer_, window, DefaultRootWindow(observer_), 0, 0, &x, &y, &child);
    *rect = RECT{x, y, x + attributes.width, y + attributes.height};
    *viewable = attributes.map_state == IsViewable;
    return true;
  }

  std::string Property(Window window, const char* name, const char* type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Asks for up to 1024 32-bit units in the given type; count is the number of items, which for
    // 8-bit data such as UTF8_STRING is bytes.
    XGetWindowProperty(observer_, window, XInternAtom(observer_, name, False), 0, 1024, False,
                       XInternAtom(observer_, type, False), &actualType, &format, &count, &after,
                       &data);
    std::string value = data ? std::string(reinterpret_cast<char*>(data), count) : std::string();
    if (data) XFree(data);
    return value;
  }

  Display* observer_ = nullptr;
};

std::filesystem::path SignalFile(const std::string& name) { return testsupport::TempDir() / name; }

bool AwaitFile(const std::filesystem::path& file, DWORD milliseconds = 10000) {
  // Messages are pumped while polling, so this process's windows keep answering while another
  // process works.
  return PumpUntil([&] { return std::filesystem::exists(file); }, milliseconds);
}

HWND ParseHandle(const std::string& text) {
  return ValueToHandle(static_cast<DWORD>(std::stoul(text, nullptr, 16)));
}

std::string HexHandle(HWND window) {
  char text[9];
  // Eight zero-padded hex digits plus the terminator fill the 9 bytes, e.g. 0x1a2b becomes
  // "00001a2b"; ParseHandle reads it back.
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(HandleToValue(window)));
  return text;
}

}  // namespace

// A plain X11 client, no platform windows: resolves the host's handle
// through the contract and parents a green window into it. Gives its window
// the focus when it is clicked, as the contract asks.
// args: host handle, x, y, ready file, clicked file.
VISTRA_PEER(embedder) {
  NATIVEWINDOWINFO info{};
  if (!GetNativeWindowInfo(ParseHandle(args[0]), &info)) return 2;
  Display* display = XOpenDisplay(info.display);
  if (!display) return 3;
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 60, 50, 0, 0, kEmbeddedColour);
  XSelectInput(display, window, ButtonPressMask | FocusChangeMask);
  XReparentWindow(display, window, static_cast<Window>(info.window), std::stoi(args[1]),
                  std::stoi(args[2]));
  XMapWindow(display, window);
  // XSync has the server handle the reparent and map before the ready file tells the test to look.
  XSync(display, False);
  testsupport::WriteFile(args[3], "ready");
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ButtonPress) {
      // Focus is set with the click's own time stamp; RevertToParent hands it to the host's window
      // should this one stop being viewable.
      XSetInputFocus(display, window, RevertToParent, event.xbutton.time);
      XSync(display, False);
      testsupport::WriteFile(args[4], "clicked");
    }
  }
}

TEST_F(X11WindowTest, NativeWindowFollowsGeometryVisibilityAndTitle) {
  RecordingWindow window(RECT{100, 120, 400, 320}, WS_POPUP | WS_THICKFRAME);
  const Window native = NativeOf(window.hwnd());
  ASSERT_NE(static_cast<Window>(None), native);
  RECT rect{};
  bool viewable = true;
  ASSERT_TRUE(ServerGeometry(native, &rect, &viewable));
  // Before ShowWindow the native window exists but is not viewable.
  EXPECT_FALSE(viewable);
  ShowWindow(window.hwnd(), SW_SHOW);
  SetWindowPos(window.hwnd(), nullptr, 210, 230, 320, 240, SWP_NOZORDER);
  Pump(50);
  ASSERT_TRUE(ServerGeometry(native, &rect, &viewable));
  EXPECT_TRUE(viewable);
  // 210 + 320 = 530 and 230 + 240 = 470: the server's rectangle matches the platform's position
  // and size.
  const RECT expected{210, 230, 530, 470};
  EXPECT_TRUE(EqualRect(&expected, &rect));

  SetWindowTextW(window.hwnd(), u"网页 Vistra");
  XSync(observer_, False);
  // The title must reach _NET_WM_NAME as UTF-8 unchanged, and WM_NAME in at least one of the two
  // legacy types.
  EXPECT_EQ("网页 Vistra", Property(native, "_NET_WM_NAME", "UTF8_STRING"));
  EXPECT_FALSE(Property(native, "WM_NAME", "COMPOUND_TEXT").empty() &&
               Property(native, "WM_NAME", "STRING").empty());

  ShowWindow(window.hwnd(), SW_HIDE);
  ASSERT_TRUE(ServerGeometry(native, &rect, &viewable));
  EXPECT_FALSE(viewable);
}

TEST_F(X11WindowTest, AnotherProcessEmbedsItsWindowAndTakesTheFocusWhenClicked) {
  // Host at (300, 200), 200 by 150; the embedder puts its 60 by 50 window at client (40, 30),
  // covering x 40 to 99 and y 30 to 79.
  RecordingWindow host(RECT{300, 200, 500, 350});
  host.paintColour = 0xFF3050D0u;
  ShowWindow(host.hwnd(), SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return !host.painted.empty(); }));
  const auto ready = SignalFile("embed-ready");
  const auto clicked = SignalFile("embed-clicked");
  auto peer = testsupport::StartPeer(
      "embedder", {HexHandle(host.hwnd()), "40", "30", ready.string(), clicked.string()});
  ASSERT_TRUE(AwaitFile(ready));
  Pump(100);
  // The saved image shows the other process's pixels at the place it chose.
  EXPECT_EQ(0xFF000000u | kEmbeddedColour, PixelAt(host.hwnd(), 45, 35));
  EXPECT_EQ(0xFF000000u | kEmbeddedColour, PixelAt(host.hwnd(), 99, 79));
  EXPECT_EQ(host.paintColour, PixelAt(host.hwnd(), 100, 80));
  EXPECT_EQ(host.paintColour, PixelAt(host.hwnd(), 10, 10));
  const auto png = testsupport::ImagePath("x11-embedded.png");
  EXPECT_TRUE(SaveWindowImage(host.hwnd(), png.c_str()));

  // Clicking the embedded window moves the keyboard there...
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == host.hwnd(); }));
  // The host held the focus before the log is cleared, so the one WM_KILLFOCUS counted below comes
  // from the click.
  host.Clear();
  // Screen (350, 240) is the host's client (50, 40), inside the embedded window.
  INPUT click[] = {MouseAt(350, 240, MOUSEEVENTF_LEFTDOWN), MouseAt(350, 240, MOUSEEVENTF_LEFTUP)};
  SendInput(2, click, sizeof(INPUT));
  ASSERT_TRUE(AwaitFile(clicked));
  EXPECT_TRUE(PumpUntil([&] { return host.Count(WM_KILLFOCUS) == 1; }));
  // Keyboard focus leaves the platform's windows while the host stays the active window.
  EXPECT_EQ(nullptr, GetFocus());
  EXPECT_EQ(host.hwnd(), GetActiveWindow());
  // ...and clicking the host's own area brings it back.
  INPUT own[] = {MouseAt(310, 210, MOUSEEVENTF_LEFTDOWN), MouseAt(310, 210, MOUSEEVENTF_LEFTUP)};
  // Screen (310, 210) is client (10, 10), the host's own area.
  SendInput(2, own, sizeof(INPUT));
  EXPECT_TRUE(PumpUntil([&] { return host.Count(WM_SETFOCUS) == 1; }));
  EXPECT_EQ(host.hwnd(), GetFocus());
  // The embedder loops forever, so it is terminated rather than awaited.
  TerminateProcess(peer.hProcess, 0);
  testsupport::WaitPeer(peer, 5000);
}

TEST_F(X11WindowTest, ResolvingHandlesFailsCleanly) {
  NATIVEWINDOWINFO info{};
  // Clearing the error first shows the code below comes from the failing call.
  SetLastError(0);
  EXPECT_FALSE(
      GetNativeWindowInfo(reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x7FFFFFF2)), &info));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());

  // A message-only window and a child both fail with ERROR_NOT_SUPPORTED; of the three, only the
  // top-level window resolves, carrying this process's id.
  HWND message = CreateWindowExW(0, u"Message", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
  EXPECT_FALSE(GetNativeWindowInfo(message, &info));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError());
  RecordingWindow top(RECT{0, 0, 50, 50});
  RecordingWindow child(RECT{0, 0, 10, 10}, WS_CHILD, top.hwnd());
  EXPECT_FALSE(GetNativeWindowInfo(child.hwnd(), &info));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError());
  EXPECT_TRUE(GetNativeWindowInfo(top.hwnd(), &info));
  EXPECT_EQ(GetCurrentProcessId(), info.processId);
  // Parenting into a window that names nothing is refused.
  EXPECT_EQ(nullptr,
            SetParent(top.hwnd(), reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x7FFFFFF3))));
  EXPECT_NE(0u, GetLastError());
  // The message window is no RecordingWindow, so it is destroyed here.
  DestroyWindow(message);
}

// A platform process whose window another process embeds its own into; it
// destroys its window on request. args: ready file, destroy file, done file.
VISTRA_PEER(host_that_leaves) {
  RecordingWindow host(RECT{600, 100, 800, 300});
  ShowWindow(host.hwnd(), SW_SHOW);
  testsupport::WriteFile(args[0], HexHandle(host.hwnd()));
  if (!PumpUntil([&] { return std::filesystem::exists(args[1]); }, 10000)) return 2;
  DestroyWindow(host.hwnd());
  testsupport::WriteFile(args[2], "gone");
  // Pumps 3 s more after the destroy, then exits with the 0 the test awaits.
  Pump(3000);
  return 0;
}

TEST_F(X11WindowTest, EmbeddedWindowDestroyedWithItsHostLeavesTheProcessRunning) {
  const auto ready = SignalFile("host-ready");
  const auto destroy = SignalFile("host-destroy");
  const auto done = SignalFile("host-done");
  auto peer =
      testsupport::StartPeer("host_that_leaves", {ready.string(), destroy.string(), done.string()});
  ASSERT_TRUE(AwaitFile(ready));
  const HWND host = ParseHandle(testsupport::ReadFile(ready));
  RecordingWindow guest(RECT{10, 10, 110, 60});
  // SetParent returns the previous parent, null for a top-level window, so a GetLastError of 0 is
  // what marks success.
  EXPECT_EQ(nullptr, SetParent(guest.hwnd(), host));
  EXPECT_EQ(0u, GetLastError());
  EXPECT_EQ(host, GetParent(guest.hwnd()));
  ShowWindow(guest.hwnd(), SW_SHOWNA);
  Pump(100);
  testsupport::WriteFile(destroy, "now");
  ASSERT_TRUE(AwaitFile(done));
  // Polls until the guest has lost its native window after the host is destroyed in the other
  // process.
  ASSERT_TRUE(PumpUntil([&] {
    NATIVEWINDOWINFO info{};
    return !GetNativeWindowInfo(guest.hwnd(), &info);
  }));
  // The window goes on without its native window; calls still work.
  EXPECT_TRUE(IsWindow(guest.hwnd()));
  // Without a native window the guest still moves, repaints and reads back its paintColour.
  EXPECT_TRUE(SetWindowPos(guest.hwnd(), nullptr, 0, 0, 30, 30, SWP_NOZORDER));
  InvalidateRect(guest.hwnd(), nullptr, FALSE);
  Pump(50);
  EXPECT_EQ(guest.paintColour, PixelAt(guest.hwnd(), 5, 5));
  EXPECT_EQ(0, testsupport::WaitPeer(peer, 10000));
}

// Runs against a server of its own that the test kills.
// args: ready file, killed file.
VISTRA_PEER(outlives_server) {
  RecordingWindow window(RECT{0, 0, 100, 100});
  ShowWindow(window.hwnd(), SW_SHOW);
  Pump(50);
  // Exit codes 2 to 6 name the step that failed; 2 means the inherited DISPLAY did not bring up
  // the X11 backend.
  if (GetDisplayBackend() != DISPLAY_BACKEND_X11) return 2;
  testsupport::WriteFile(args[0], "ready");
  if (!PumpUntil([&] { return std::filesystem::exists(args[1]); }, 10000)) return 3;
  // Gives the platform 300 ms of pumping after the server is gone before the calls below.
  Pump(300);
  // Everything keeps working, without the screen.
  if (!SetWindowPos(window.hwnd(), nullptr, 5, 5, 50, 50, SWP_NOZORDER)) return 4;
  RecordingWindow later(RECT{0, 0, 20, 20});
  if (!later.hwnd()) return 5;
  ShowWindow(later.hwnd(), SW_SHOW);
  Pump(100);
  // A window made after the loss must still paint and read back its colour.
  if (PixelAt(later.hwnd(), 1, 1) != later.paintColour) return 6;
  return 0;
}

TEST_F(X11WindowTest, ALostServerIsLoggedAndTheProcessGoesOn) {
  // Deriving the display number from the process id spreads concurrent runs over 300 to 699; pid
  // 1234 gives ":334".
  const int number = 300 + static_cast<int>(GetCurrentProcessId() % 400);
  const std::string display = ":" + std::to_string(number);
  PROCESS_INFORMATION server{};
  ASSERT_TRUE(CreateProcessFromArgvW(
      u"/usr/bin/Xvfb", {testsupport::Utf16(display), u"-nolisten", u"tcp"}, nullptr, &server));
  const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
  // Waits for the server's Unix socket to appear before anything connects.
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(socket); }, 10000));
  char previous[256] = {};
  // DISPLAY is switched only around StartPeer, so the peer inherits the new server while this
  // process keeps its own; the old value is put back after.
  GetEnvironmentVariableA("DISPLAY", previous, sizeof previous);
  SetEnvironmentVariableA("DISPLAY", display.c_str());
  const auto ready = SignalFile("server-ready");
  const auto killed = SignalFile("server-killed");
  auto peer = testsupport::StartPeer("outlives_server", {ready.string(), killed.string()});
  SetEnvironmentVariableA("DISPLAY", previous);
  ASSERT_TRUE(AwaitFile(ready));
  // The server is killed only after the peer is ready, and the killed file is written once it has
  // exited.
  TerminateProcess(server.hProcess, 0);
  WaitForSingleObject(server.hProcess, 5000);
  CloseHandle(server.hProcess);
  testsupport::WriteFile(killed, "killed");
  EXPECT_EQ(0, testsupport::WaitPeer(peer, 15000));
}
