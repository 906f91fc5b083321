// The process's choice of display backend, X error handling, display facts
// (screen and work area), the pointer and faked input.
//
// X errors never end the process: they are logged and remembered for the
// thread that caused them (X11Trap). A lost server is logged once; every
// connection to it is then marked dead and no longer used.
#include "X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "DisplayConnection.h"
#include "X11Keys.h"

namespace platform_internal {

namespace {

// Screen size reported when no display is in use or the probe connection has died;
// VISTRA_HEADLESS_SCREEN can replace it.
constexpr int kHeadlessWidth = 1920;
constexpr int kHeadlessHeight = 1080;

// Per thread, so an error caused by one thread's requests is seen only by that thread's X11Trap;
// OnXError sets it on the thread that reads the error off the connection.
thread_local int lastTrappedError = 0;

// Handlers are process-wide: errors on connections of other libraries (the
// plugin's toolkit) go to the handlers those libraries installed.
XErrorHandler previousErrorHandler = nullptr;
// Both are saved when the handlers are installed, so errors on connections that are not ours still
// reach the handlers other libraries installed.
XIOErrorHandler previousIOErrorHandler = nullptr;

// The connections whose errors are handled here. The mutex guards the set because handlers and
// registration can run on any thread.
struct OurDisplays {
  std::mutex mutex;
  std::set<Display*> displays;
};

// Allocated and never deleted, so the set stays usable by error handlers that run while the
// process exits, after static objects are destroyed.
OurDisplays& Ours() {
  static auto* ours = new OurDisplays;
  return *ours;
}

bool IsOurs(Display* display) {
  std::lock_guard lock(Ours().mutex);
  return Ours().displays.count(display) != 0;
}

int OnXError(Display* display, XErrorEvent* event) {
  // A foreign connection's error goes to the earlier handler when there is one; with none, it is
  // recorded and logged here like one of ours.
  if (!IsOurs(display) && previousErrorHandler) return previousErrorHandler(display, event);
  lastTrappedError = event->error_code;
  char text[160] = {};
  XGetErrorText(display, event->error_code, text, sizeof text);
  LogPlatform("X error: %s (request %u.%u, resource 0x%lx)", text,
              static_cast<unsigned>(event->request_code), static_cast<unsigned>(event->minor_code),
              event->resourceid);
  // Xlib ignores this return value; returning, rather than exiting, keeps the process running.
  return 0;
}

int OnXIOError(Display* display) {
  if (!IsOurs(display) && previousIOErrorHandler) return previousIOErrorHandler(display);
  // Logged once per process, however many connections are lost.
  static std::once_flag logged;
  std::call_once(logged, [] { LogPlatform("display connection lost; windows go on without it"); });
  return 0;
}

// Exit handler of the probe connection: once the IO error handler returns, Xlib calls this instead
// of exiting. Clearing 'alive' makes every later probe user fall back or fail.
void MarkProbeDead(Display*, void* data) { *static_cast<bool*>(data) = false; }

// The process-wide connection for queries and faked input.
struct Probe {
  // Serializes every use of 'display', because queries and faked input can come from several
  // threads.
  std::mutex mutex;
  Display* display = nullptr;
  bool alive = false;
  // Whether the server has XTEST; InjectMouse and InjectKey refuse to act without it.
  bool xtest = false;
  std::string name;
};

Probe& TheProbe() {
  static auto* probe = new Probe;
  return *probe;
}

// Runs once, through UsingX11. An unset or empty DISPLAY selects headless mode without making any
// Xlib call.
bool ChooseX11() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  // Must come before any other Xlib call in the process, or connections cannot be shared between
  // threads.
  XInitThreads();
  // The handlers stay installed even if opening fails below, so connections that other libraries
  // open later still pass through them.
  previousErrorHandler = XSetErrorHandler(OnXError);
  previousIOErrorHandler = XSetIOErrorHandler(OnXIOError);
  Probe& probe = TheProbe();
  probe.display = XOpenDisplay(nullptr);
  if (!probe.display) {
    LogPlatform("display %s does not answer: windows are headless", name);
    return false;
  }
  probe.alive = true;
  RegisterOurDisplay(probe.display);
  XSetIOErrorExitHandler(probe.display, MarkProbeDead, &probe.alive);
  probe.name = DisplayString(probe.display);
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  // Only the extension's presence matters; the event, error and version outputs are not used.
  probe.xtest = XTestQueryExtension(probe.display, &event, &error, &major, &minor);
  return true;
}

RECT HeadlessScreen() {
  int width = kHeadlessWidth;
  int height = kHeadlessHeight;
  if (const char* size = std::getenv("VISTRA_HEADLESS_SCREEN")) {
    int w = 0;
    int h = 0;
    // "1280x720" gives 1280 by 720; "0x720", "99999x10" or text that does not parse keeps 1920 by
    // 1080.
    if (std::sscanf(size, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384) {
      width = w;
      height = h;
    }
  }
  return RECT{0, 0, width, height};
}

// _NET_WORKAREA of the first desktop, when a window manager publishes it.
bool ReadWorkArea(Display* display, RECT* area) {
  // With only_if_exists set, None means no client ever created the atom, so no window manager has
  // published a work area.
  const Atom property = XInternAtom(display, "_NET_WORKAREA", True);
  if (property == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Requests four 32-bit items at offset 0: the x, y, width and height of the first desktop.
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 4, False,
                                        XA_CARDINAL, &type, &format, &count, &after, &data);
  bool found = false;
  if (status == Success && data && format == 32 && count >= 4) {
    // Xlib returns format-32 items as longs. The values 0, 28, 1920, 1052 become left 0, top 28,
    // right 1920, bottom 1080.
    const auto* values = reinterpret_cast<const long*>(data);
    *area =
        RECT{static_cast<LONG>(values[0]), static_cast<LONG>(values[1]),
             static_cast<LONG>(values[0] + values[2]), static_cast<LONG>(values[1] + values[3])};
    // An empty area counts as absent, so the caller uses the whole screen instead.
    found = !IsRectEmpty(area);
  }
  if (data) XFree(data);
  return found;
}

// X core button numbers; actions without a button give 0.
unsigned int ButtonOf(MouseAction action) {
  switch (action) {
    case MouseAction::LeftDown:
    case MouseAction::LeftUp:
      return 1;
    case MouseAction::MiddleDown:
    case MouseAction::MiddleUp:
      return 2;
    case MouseAction::RightDown:
    case MouseAction::RightUp:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

bool UsingX11() {
  // Function-local static: ChooseX11 runs once, on the first call from any thread, and every later
  // call returns its result.
  static const bool chosen = ChooseX11();
  return chosen;
}

void RegisterOurDisplay(void* display) {
  std::lock_guard lock(Ours().mutex);
  Ours().displays.insert(static_cast<Display*>(display));
}

void UnregisterOurDisplay(void* display) {
  std::lock_guard lock(Ours().mutex);
  Ours().displays.erase(static_cast<Display*>(display));
}

// Clearing here makes Error() report only errors that this thread's requests caused after
// construction.
X11Trap::X11Trap() { lastTrappedError = 0; }

int X11Trap::Error(void* display) const {
  // XSync waits until the server has answered every request sent so far, so their errors have
  // passed through OnXError before the code is read. A null display skips the sync.
  if (display) XSync(static_cast<Display*>(display), False);
  return lastTrappedError;
}

DisplayFacts QueryDisplayFacts() {
  DisplayFacts facts;
  if (!UsingX11()) {
    facts.screen = facts.workArea = HeadlessScreen();
    return facts;
  }
  Probe& probe = TheProbe();
  std::lock_guard lock(probe.mutex);
  if (!probe.alive) {
    facts.screen = facts.workArea = HeadlessScreen();
    return facts;
  }
  // The default screen's full size, with its origin at 0,0.
  const int screen = DefaultScreen(probe.display);
  facts.screen =
      RECT{0, 0, DisplayWidth(probe.display, screen), DisplayHeight(probe.display, screen)};
  if (!ReadWorkArea(probe.display, &facts.workArea)) facts.workArea = facts.screen;
  return facts;
}

bool QueryPointerPosition(POINT* point) {
  if (!UsingX11()) return false;
  Probe& probe = TheProbe();
  std::lock_guard lock(probe.mutex);
  if (!probe.alive) return false;
  Window root = None;
  Window child = None;
  int rootX = 0;
  int rootY = 0;
  int x = 0;
  int y = 0;
  unsigned int mask = 0;
  // XQueryPointer returns False when the pointer is on another screen than this root. The root
  // coordinates are kept, not the window-relative ones.
  if (!XQueryPointer(probe.display, DefaultRootWindow(probe.display), &root, &child, &rootX, &rootY,
                     &x, &y, &mask)) {
    return false;
  }
  *point = POINT{rootX, rootY};
  return true;
}

bool WarpPointer(POINT point) {
  if (!UsingX11()) return false;
  Probe& probe = TheProbe();
  std::lock_guard lock(probe.mutex);
  if (!probe.alive) return false;
  // With source None and the root as destination, the pointer moves to absolute root coordinates.
  XWarpPointer(probe.display, None, DefaultRootWindow(probe.display), 0, 0, 0, 0, point.x, point.y);
  // Sends the request at once without waiting for a reply.
  XFlush(probe.display);
  return true;
}

bool InjectMouse(const MouseInput& input) {
  // There is no UsingX11 check here: without a display the probe never became alive, so the call
  // returns false.
  Probe& probe = TheProbe();
  std::lock_guard lock(probe.mutex);
  if (!probe.alive || !probe.xtest) return false;
  Display* display = probe.display;
  switch (input.action) {
    case MouseAction::Move:
      XTestFakeMotionEvent(display, DefaultScreen(display), input.screen.x, input.screen.y,
                           CurrentTime);
      break;
    case MouseAction::Wheel: {
      // X buttons 4 and 5 scroll up and down.
      const unsigned int button = input.wheelDelta > 0 ? 4 : 5;
      // Each whole WHEEL_DELTA is one press and release: a delta of 240 gives two clicks of button
      // 4, and -60 still gives one click of button 5.
      const int notches = std::max(1, std::abs(input.wheelDelta) / WHEEL_DELTA);
      for (int i = 0; i < notches; ++i) {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
      }
      break;
    }
    default: {
      const bool down = input.action == MouseAction::LeftDown ||
                        input.action == MouseAction::RightDown ||
                        input.action == MouseAction::MiddleDown;
      XTestFakeButtonEvent(display, ButtonOf(input.action), down ? True : False, CurrentTime);
      break;
    }
  }
  XFlush(display);
  return true;
}

bool InjectKey(UINT virtualKey, bool down, char16_t unicode) {
  Probe& probe = TheProbe();
  std::lock_guard lock(probe.mutex);
  if (!probe.alive || !probe.xtest) return false;
  const unsigned long keysym = KeysymFromVirtualKey(virtualKey, unicode);
  // A keysym that has no keycode in the server's current keymap gives 0, and nothing is faked.
  const KeyCode code = keysym ? XKeysymToKeycode(probe.display, keysym) : 0;
  if (code == 0) return false;
  XTestFakeKeyEvent(probe.display, code, down ? True : False, CurrentTime);
  XFlush(probe.display);
  return true;
}

}  // namespace platform_internal
