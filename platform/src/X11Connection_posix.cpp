// A thread's X11 connection: native windows of its top-level windows,
// painting from back buffers, and display events turned into messages.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "DisplayConnection.h"
#include "TextConvert.h"
#include "X11Display.h"
#include "X11Keys.h"

namespace platform_internal {

namespace {

// Every native window selects these events when it is created. CreateInputContext later widens the
// mask with any extra events the input method needs to filter.
constexpr long kEventMask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                            FocusChangeMask | EnterWindowMask | LeaveWindowMask |
                            PropertyChangeMask;
// Upper bound on how long ReadClipboard blocks waiting for another client's SelectionNotify reply.
constexpr auto kClipboardWait = std::chrono::seconds(1);
// Clipboard text above this many bytes is neither served to other clients nor read from them.
// ReadClipboardProperty asks for this size divided by four because property lengths are counted in
// 32-bit units.
constexpr size_t kMaxClipboardBytes = 4 * 1024 * 1024;

// Atoms interned once per connection by Load. Atoms are only meaningful on the display they were
// interned on, so each connection keeps its own set.
struct Atoms {
  Atom wmProtocols;
  Atom wmDeleteWindow;
  Atom netWmPing;
  Atom netWmName;
  Atom netWmPid;
  Atom netWmState;
  Atom netWmStateAbove;
  Atom netWmStateSkipTaskbar;
  Atom netWmWindowType;
  Atom netWmWindowTypeNormal;
  Atom netWmWindowTypeUtility;
  Atom netActiveWindow;
  Atom netSupportingWmCheck;
  Atom motifWmHints;
  Atom utf8String;
  Atom clipboard;
  Atom targets;
  Atom text;
  Atom incr;
  Atom clipboardProperty;

  // Because only_if_exists is False, XInternAtom creates any name the server does not know yet, so
  // every field receives a usable atom.
  void Load(Display* display) {
    auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    wmProtocols = atom("WM_PROTOCOLS");
    wmDeleteWindow = atom("WM_DELETE_WINDOW");
    netWmPing = atom("_NET_WM_PING");
    netWmName = atom("_NET_WM_NAME");
    netWmPid = atom("_NET_WM_PID");
    netWmState = atom("_NET_WM_STATE");
    netWmStateAbove = atom("_NET_WM_STATE_ABOVE");
    netWmStateSkipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
    netWmWindowType = atom("_NET_WM_WINDOW_TYPE");
    netWmWindowTypeNormal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
    netWmWindowTypeUtility = atom("_NET_WM_WINDOW_TYPE_UTILITY");
    netActiveWindow = atom("_NET_ACTIVE_WINDOW");
    netSupportingWmCheck = atom("_NET_SUPPORTING_WM_CHECK");
    motifWmHints = atom("_MOTIF_WM_HINTS");
    utf8String = atom("UTF8_STRING");
    clipboard = atom("CLIPBOARD");
    targets = atom("TARGETS");
    text = atom("TEXT");
    incr = atom("INCR");
    // Private property on clipboardWindow_. Another selection owner writes the converted clipboard
    // data here for ReadClipboard to pick up.
    clipboardProperty = atom("VISTRA_CLIPBOARD");
  }
};

// What the connection keeps per native window.
struct NativeState {
  // Handle of the window record this native window belongs to. RecordOf maps X events back to
  // records through it.
  DWORD handle = 0;
  XImage* image = nullptr;  // wraps the back buffer; rebuilt when it moves
  XIC inputContext = nullptr;
  std::deque<RECT> pendingConfigures;  // geometry we asked for, not yet confirmed
  // Counts UnmapNotify events caused by our own SyncVisibility calls. OnMap consumes one per
  // event, so these are not mistaken for the window manager iconifying the window.
  int expectedUnmaps = 0;
  // Whether we last asked for the window to be shown. Present draws nothing while it is false.
  bool mapped = false;
  // Set by Reparent when the window sits inside a window of another process. Such a window is
  // treated as unmanaged by SyncVisibility and OnConfigure.
  bool foreignParent = false;
};

// Maps the integer value carried by a cursor handle to an X font cursor shape. Any value not
// listed gets the plain left pointer.
UINT FontCursorFor(HCURSOR cursor) {
  switch (static_cast<UINT>(reinterpret_cast<UINT_PTR>(cursor))) {
    case 32513:
      return XC_xterm;
    case 32514:
      return XC_watch;
    case 32515:
      return XC_crosshair;
    case 32516:
      return XC_center_ptr;
    case 32642:
      return XC_bottom_right_corner;
    case 32643:
      return XC_bottom_left_corner;
    case 32644:
      return XC_sb_h_double_arrow;
    case 32645:
      return XC_sb_v_double_arrow;
    case 32646:
      return XC_fleur;
    case 32648:
      return XC_X_cursor;
    case 32649:
      return XC_hand2;
    case 32650:
      return XC_watch;
    case 32651:
      return XC_question_arrow;
    default:
      return XC_left_ptr;
  }
}

// Implements DisplayConnection over one Xlib display. Requests from window records go out as X
// calls, and ReadEvents turns incoming events back into raw input and window messages. natives_
// links each X window to its record by handle.
class X11Connection final : public DisplayConnection {
 public:
  // Xlib calls OnConnectionLost when the connection breaks, instead of exiting the process. Every
  // other method checks alive_ before it sends requests.
  explicit X11Connection(Display* display) : display_(display) {
    RegisterOurDisplay(display_);
    XSetIOErrorExitHandler(display_, &X11Connection::OnConnectionLost, this);
    name_ = DisplayString(display_);
    screen_ = DefaultScreen(display_);
    root_ = RootWindow(display_, screen_);
    visual_ = DefaultVisual(display_, screen_);
    depth_ = DefaultDepth(display_, screen_);
    atoms_.Load(display_);
    gc_ = XCreateGC(display_, root_, 0, nullptr);
    int event = 0;
    int error = 0;
    // Without the shape extension SyncShape does nothing, and windows stay rectangular.
    hasShape_ = XShapeQueryExtension(display_, &event, &error);
    Bool supported = False;
    // A held key then reports repeated presses without synthetic releases in between, so a key-up
    // arrives only when the key is actually released.
    XkbSetDetectableAutoRepeat(display_, True, &supported);
    inputMethod_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    // Hidden 1x1 input-only window that is never mapped. It owns the clipboard selection and
    // receives data converted by other owners.
    clipboardWindow_ =
        XCreateWindow(display_, root_, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    XSelectInput(display_, clipboardWindow_, PropertyChangeMask);
    // The root's size changes when the screen's mode does.
    XSelectInput(display_, root_, StructureNotifyMask);
    // Initial root size. OnScreenConfigure compares later root ConfigureNotify sizes against it to
    // detect a real mode change.
    XWindowAttributes rootAttributes{};
    XGetWindowAttributes(display_, root_, &rootAttributes);
    screenSize_ = SIZE{rootAttributes.width, rootAttributes.height};
    XFlush(display_);
  }

  ~X11Connection() override {
    // Native states are released first; ReleaseState itself checks alive_ to decide whether input
    // contexts can still be destroyed on the server.
    for (auto& [window, state] : natives_) ReleaseState(state);
    // Destroy and free requests are only sent on a live connection.
    if (alive_) {
      for (auto& [window, state] : natives_) XDestroyWindow(display_, window);
      XDestroyWindow(display_, clipboardWindow_);
      for (auto& [shape, cursor] : cursors_) XFreeCursor(display_, cursor);
      if (blankCursor_) XFreeCursor(display_, blankCursor_);
      if (inputMethod_) XCloseIM(inputMethod_);
    }
    // After a lost connection Xlib sends nothing more; these only free memory.
    XFreeGC(display_, gc_);
    XCloseDisplay(display_);
    UnregisterOurDisplay(display_);
  }

  bool Alive() const override { return alive_; }
  // Socket of the display, for a caller that polls for incoming events.
  int Descriptor() const override { return ConnectionNumber(display_); }
  const std::string& DisplayName() const override { return name_; }

  // XEventsQueued with QueuedAfterFlush writes buffered requests and then counts the events
  // waiting in Xlib's queue. True means events already read from the socket are pending.
  bool Flush() override {
    if (!alive_) return false;
    // alive_ is checked again because the flush itself can hit a lost connection and clear it
    // through OnConnectionLost.
    return XEventsQueued(display_, QueuedAfterFlush) > 0 && alive_;
  }

  void ReadEvents() override {
    // XPending can also lose the connection, so alive_ is rechecked after it and before XNextEvent
    // touches the display.
    while (alive_ && XPending(display_) > 0 && alive_) {
      XEvent event;
      XNextEvent(display_, &event);
      // Events consumed by the input method, such as key presses during a composition, are not
      // handled as normal input.
      if (XFilterEvent(&event, None)) {
        NoteComposition(event);
        continue;
      }
      Handle(event);
    }
  }

  std::uint64_t CreateNativeWindow(WindowRecord& record) override {
    if (!alive_) return 0;
    RECT rect;
    {
      // The record is shared with other threads, so its rectangle is copied under the state lock.
      // X requests are made only after the lock is released.
      StateLock lock(StateMutex());
      rect = record.rect;
    }
    XSetWindowAttributes attributes{};
    // With no background pixmap, the server does not clear the window on expose or resize.
    // NorthWest bit gravity keeps the old pixels at the top-left until Present repaints them.
    attributes.background_pixmap = None;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = kEventMask;
    // X rejects zero sizes, so width and height are clamped to at least 1. A 0x0 rect creates a
    // 1x1 window.
    const Window window =
        XCreateWindow(display_, root_, rect.left, rect.top,
                      static_cast<unsigned>(std::max<LONG>(rect.right - rect.left, 1)),
                      static_cast<unsigned>(std::max<LONG>(rect.bottom - rect.top, 1)), 0, depth_,
                      InputOutput, visual_, CWBackPixmap | CWBitGravity | CWEventMask, &attributes);
    if (!window) return 0;
    // WM_DELETE_WINDOW turns the close button into a ClientMessage. _NET_WM_PING lets the window
    // manager check that this thread still answers; both are handled in OnClientMessage.
    Atom protocols[] = {atoms_.wmDeleteWindow, atoms_.netWmPing};
    XSetWMProtocols(display_, window, protocols, 2);
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(display_, window, atoms_.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XClassHint classHint{const_cast<char*>("vistra"), const_cast<char*>("Vistra")};
    XSetClassHint(display_, window, &classHint);
    XSizeHints sizeHints{};
    // USPosition and USSize ask the window manager to keep the requested place and size rather
    // than choose its own.
    sizeHints.flags = USPosition | USSize;
    sizeHints.x = rect.left;
    sizeHints.y = rect.top;
    XSetWMNormalHints(display_, window, &sizeHints);
    // The state entry and record.nativeWindow are set before SyncHints and SyncTitle, because both
    // return early when StateOf finds no entry.
    NativeState& state = natives_[window];
    state.handle = record.handle;
    state.inputContext = CreateInputContext(window);
    record.nativeWindow = window;
    SyncHints(record);
    SyncTitle(record);
    XFlush(display_);
    return window;
  }

  void DestroyNativeWindow(WindowRecord& record) override {
    const Window window = static_cast<Window>(record.nativeWindow);
    auto found = natives_.find(window);
    if (found == natives_.end()) return;
    // The state is freed and forgotten even on a dead connection. Only the X requests below need a
    // live one.
    ReleaseState(found->second);
    natives_.erase(found);
    if (!alive_) return;
    X11Trap trap;  // a parent of another process may have taken it already
    XDestroyWindow(display_, window);
    XFlush(display_);
  }

  void SyncGeometry(WindowRecord& record) override {
    NativeState* state = StateOf(record);
    if (!state) return;
    RECT rect;
    {
      StateLock lock(StateMutex());
      rect = record.rect;
    }
    // Each request is remembered so OnConfigure can tell our own resizes apart from changes made
    // by the window manager. Past 64 entries, the oldest is dropped.
    state->pendingConfigures.push_back(rect);
    if (state->pendingConfigures.size() > 64) state->pendingConfigures.pop_front();
    XMoveResizeWindow(display_, static_cast<Window>(record.nativeWindow), rect.left, rect.top,
                      static_cast<unsigned>(std::max<LONG>(rect.right - rect.left, 1)),
                      static_cast<unsigned>(std::max<LONG>(rect.bottom - rect.top, 1)));
    XFlush(display_);
  }

  void SyncVisibility(WindowRecord& record) override {
    NativeState* state = StateOf(record);
    if (!state) return;
    bool visible = false;
    bool minimized = false;
    {
      StateLock lock(StateMutex());
      visible = record.visible;
      minimized = record.state == ShowState::Minimized;
    }
    const Window window = static_cast<Window>(record.nativeWindow);
    // A minimized window counts as unmapped even when it is visible.
    const bool wantMapped = visible && !minimized;
    if (wantMapped && !state->mapped) {
      XMapWindow(display_, window);
      state->mapped = true;
    } else if (!wantMapped && state->mapped) {
      // Our own unmap will come back as an UnmapNotify; this count lets OnMap swallow it.
      ++state->expectedUnmaps;
      // The window is iconified only when a window manager can show the icon and the window is not
      // inside a foreign parent. Otherwise a plain unmap hides it.
      if (visible && minimized && HasWindowManager() && !state->foreignParent) {
        XIconifyWindow(display_, window, screen_);
      } else {
        XUnmapWindow(display_, window);
      }
      state->mapped = false;
    }
    XFlush(display_);
  }

  void SyncHints(WindowRecord& record) override {
    NativeState* state = StateOf(record);
    if (!state) return;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::uint64_t owner = 0;
    {
      StateLock lock(StateMutex());
      style = record.style;
      exStyle = record.exStyle;
      // The owner's native window is looked up under the lock. It stays 0 when the owner has no
      // record or no native window.
      if (auto ownerRecord = FindWindow(record.owner)) owner = ownerRecord->nativeWindow;
    }
    const Window window = static_cast<Window>(record.nativeWindow);
    // Borderless popups draw their own frame.
    if (style & WS_POPUP) {
      const long hints[5] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
      XChangeProperty(display_, window, atoms_.motifWmHints, atoms_.motifWmHints, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(hints), 5);
    } else {
      XDeleteProperty(display_, window, atoms_.motifWmHints);
    }
    // A tool window that also has WS_EX_APPWINDOW is treated as a normal window.
    const bool tool = (exStyle & WS_EX_TOOLWINDOW) && !(exStyle & WS_EX_APPWINDOW);
    const Atom type = tool ? atoms_.netWmWindowTypeUtility : atoms_.netWmWindowTypeNormal;
    XChangeProperty(display_, window, atoms_.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    // Holds up to two states. The property is rewritten even with zero entries, so states set
    // earlier are cleared.
    Atom states[2];
    int count = 0;
    if (tool) states[count++] = atoms_.netWmStateSkipTaskbar;
    if (exStyle & WS_EX_TOPMOST) states[count++] = atoms_.netWmStateAbove;
    XChangeProperty(display_, window, atoms_.netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states), count);
    // An owned window is marked transient for its owner's native window. Without an owner, the
    // hint is removed.
    if (owner) {
      XSetTransientForHint(display_, window, static_cast<Window>(owner));
    } else {
      XDeleteProperty(display_, window, XA_WM_TRANSIENT_FOR);
    }
    XFlush(display_);
  }

  void SyncTitle(WindowRecord& record) override {
    if (!StateOf(record)) return;
    std::string title;
    {
      StateLock lock(StateMutex());
      title = Utf16ToUtf8(record.text);
    }
    const Window window = static_cast<Window>(record.nativeWindow);
    // The UTF-8 title is read by window managers that follow EWMH.
    XChangeProperty(display_, window, atoms_.netWmName, atoms_.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    // Older managers read WM_NAME instead, which gets the same title converted by Xlib to STRING
    // or compound text.
    char* list[] = {title.data()};
    XTextProperty property{};
    // A non-negative result means a property was produced. A positive count of unconvertible
    // characters is still accepted.
    if (Xutf8TextListToTextProperty(display_, list, 1, XStdICCTextStyle, &property) >= Success) {
      XSetWMName(display_, window, &property);
      XFree(property.value);
    }
    XFlush(display_);
  }

  void SyncShape(WindowRecord& record) override {
    if (!StateOf(record) || !hasShape_) return;
    const Window window = static_cast<Window>(record.nativeWindow);
    std::vector<XRectangle> rows;
    {
      StateLock lock(StateMutex());
      // Without a region, the bounding shape is removed and the window becomes a plain rectangle
      // again.
      if (!record.region) {
        XShapeCombineMask(display_, window, ShapeBounding, 0, 0, None, ShapeSet);
        XFlush(display_);
        return;
      }
      // The region is scanned one row at a time. RowSpan gives each row's single span [left,
      // right); rows without a span leave a gap in the shape.
      for (int y = record.region->rect.top; y < record.region->rect.bottom; ++y) {
        int left = 0;
        int right = 0;
        if (!record.region->RowSpan(y, &left, &right)) continue;
        // Rows of the same span become one band.
        if (!rows.empty() && rows.back().x == left && rows.back().width == right - left &&
            rows.back().y + rows.back().height == y) {
          // For example, rows 10 and 11 both spanning [5, 20) become one rectangle at x 5, y 10,
          // with width 15 and height 2.
          ++rows.back().height;
          continue;
        }
        // Coordinates are narrowed to the 16-bit fields of XRectangle.
        rows.push_back(XRectangle{static_cast<short>(left), static_cast<short>(y),
                                  static_cast<unsigned short>(right - left), 1});
      }
    }
    // Rectangles are built top to bottom with one per band, which matches the YXBanded ordering
    // promised to the server.
    XShapeCombineRectangles(display_, window, ShapeBounding, 0, 0, rows.data(),
                            static_cast<int>(rows.size()), ShapeSet, YXBanded);
    XFlush(display_);
  }

  void Raise(WindowRecord& record) override {
    if (!StateOf(record)) return;
    XRaiseWindow(display_, static_cast<Window>(record.nativeWindow));
    XFlush(display_);
  }

  bool Reparent(WindowRecord& record, std::uint64_t parentWindow) override {
    NativeState* state = StateOf(record);
    if (!state) return false;
    RECT rect;
    {
      StateLock lock(StateMutex());
      rect = record.rect;
    }
    X11Trap trap;
    XReparentWindow(display_, static_cast<Window>(record.nativeWindow),
                    parentWindow ? static_cast<Window>(parentWindow) : root_, rect.left, rect.top);
    // The trap catches errors such as a parent that is already gone. On failure, foreignParent
    // keeps its old value.
    if (trap.Error(display_) != 0) return false;
    state->foreignParent = parentWindow != 0;
    return true;
  }

  void Present(WindowRecord& record, const RECT& rect) override {
    NativeState* state = StateOf(record);
    if (!state || !state->mapped) return;
    // The state lock is held for the whole copy, since the back buffer belongs to the shared
    // record.
    StateLock lock(StateMutex());
    BackBuffer& buffer = record.buffer;
    RECT area;
    const RECT bounds{0, 0, buffer.width, buffer.height};
    // The rectangle is clipped to the buffer. For example, {-10, -10, 50, 50} on a 40x30 buffer
    // becomes {0, 0, 40, 30}; a rectangle entirely outside draws nothing.
    if (!IntersectRect(&area, &rect, &bounds)) return;
    XImage* image = ImageFor(*state, buffer);
    if (!image) return;
    // The buffer and the window share coordinates, so source and destination offsets are the same.
    XPutImage(display_, static_cast<Window>(record.nativeWindow), gc_, image, area.left, area.top,
              area.left, area.top, static_cast<unsigned>(area.right - area.left),
              static_cast<unsigned>(area.bottom - area.top));
  }

  bool Capture(WindowRecord& record, int* width, int* height,
               std::vector<std::uint32_t>* pixels) override {
    if (!StateOf(record)) return false;
    const Window window = static_cast<Window>(record.nativeWindow);
    XWindowAttributes attributes{};
    X11Trap trap;
    // Only a viewable window is read; an unmapped window, or one whose attributes cannot be
    // fetched, fails.
    if (!XGetWindowAttributes(display_, window, &attributes) ||
        attributes.map_state != IsViewable) {
      return false;
    }
    int screenX = 0;
    int screenY = 0;
    Window child = None;
    XTranslateCoordinates(display_, window, root_, 0, 0, &screenX, &screenY, &child);
    *width = attributes.width;
    *height = attributes.height;
    // The result starts fully zero, so any part off the screen stays transparent black.
    pixels->assign(static_cast<size_t>(*width) * *height, 0);
    // Only the part on the screen can be read, and it is read from the
    // screen, so windows of other processes inside ours are included.
    const RECT onWindow{screenX, screenY, screenX + *width, screenY + *height};
    const RECT screen{0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)};
    RECT visible;
    // A window entirely off the screen still succeeds, with an all-zero image.
    if (!IntersectRect(&visible, &onWindow, &screen)) return true;
    XImage* image =
        XGetImage(display_, root_, visible.left, visible.top,
                  static_cast<unsigned>(visible.right - visible.left),
                  static_cast<unsigned>(visible.bottom - visible.top), AllPlanes, ZPixmap);
    if (!image || trap.Error(display_) != 0) {
      if (image) XDestroyImage(image);
      return false;
    }
    // Example: a window at screenX -50 with width 200 on a 1920-wide screen gives visible.left 0
    // and visible.right 150. Screen pixel x 0 then lands at column 50 of the result, with its low
    // 24 bits kept and alpha set opaque.
    for (int y = visible.top; y < visible.bottom; ++y) {
      for (int x = visible.left; x < visible.right; ++x) {
        const unsigned long pixel = XGetPixel(image, x - visible.left, y - visible.top);
        (*pixels)[static_cast<size_t>(y - screenY) * *width + (x - screenX)] =
            0xFF000000u | static_cast<std::uint32_t>(pixel & 0xFFFFFF);
      }
    }
    XDestroyImage(image);
    // Pixels outside the window's shape are then cleared, matching what SyncShape cut away.
    ClearOutsideRegion(record, *width, *height, pixels);
    return true;
  }

  void TakeFocus(WindowRecord& record) override {
    if (!StateOf(record)) return;
    const Window window = static_cast<Window>(record.nativeWindow);
    // Under a window manager, focus is requested through _NET_ACTIVE_WINDOW on the root. Without
    // one, the window takes focus directly, and only while it is viewable.
    if (HasWindowManager()) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = atoms_.netActiveWindow;
      event.xclient.format = 32;
      event.xclient.data.l[0] = 1;  // from an application
      // Time of the last button, motion or key event seen by Handle, or CurrentTime before any has
      // arrived.
      event.xclient.data.l[1] = static_cast<long>(lastEventTime_);
      XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
      XWindowAttributes attributes{};
      X11Trap trap;
      if (XGetWindowAttributes(display_, window, &attributes) &&
          attributes.map_state == IsViewable) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
      }
    }
    XFlush(display_);
  }

  void GrabPointer(WindowRecord& record) override {
    if (!StateOf(record)) return;
    // With owner_events False, every pointer event of the grab is reported to this window.
    XGrabPointer(display_, static_cast<Window>(record.nativeWindow), False,
                 ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    XFlush(display_);
  }

  void UngrabPointer() override {
    if (!alive_) return;
    XUngrabPointer(display_, CurrentTime);
    XFlush(display_);
  }

  void ShowCursor(WindowRecord& record, HCURSOR cursor) override {
    if (!StateOf(record)) return;
    XDefineCursor(display_, static_cast<Window>(record.nativeWindow), CursorFor(cursor));
    XFlush(display_);
  }

  void SetImeSpot(WindowRecord& record, POINT client) override {
    NativeState* state = StateOf(record);
    if (!state || !state->inputContext) return;
    // Client coordinates are narrowed to XPoint's shorts. This moves where an over-the-spot input
    // method shows its preedit text.
    XPoint spot{static_cast<short>(client.x), static_cast<short>(client.y)};
    XVaNestedList attributes = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
    XSetICValues(state->inputContext, XNPreeditAttributes, attributes, nullptr);
    XFree(attributes);
  }

  bool OwnClipboard(const std::u16string& text) override {
    if (!alive_) return false;
    // Ownership is read back because the claim may not take effect. The text is stored only when
    // this window really owns the clipboard.
    XSetSelectionOwner(display_, atoms_.clipboard, clipboardWindow_, CurrentTime);
    if (XGetSelectionOwner(display_, atoms_.clipboard) != clipboardWindow_) return false;
    clipboardText_ = Utf16ToUtf8(text);
    ownsClipboard_ = true;
    return true;
  }

  bool ReadClipboard(std::u16string* text) override {
    if (!alive_) return false;
    const Window owner = XGetSelectionOwner(display_, atoms_.clipboard);
    if (owner == None) return false;
    // While we own the clipboard, the stored text is returned without a round trip through the
    // server.
    if (owner == clipboardWindow_ && ownsClipboard_) {
      *text = Utf8ToUtf16(clipboardText_);
      return true;
    }
    // The target property is cleared first, so data left from an earlier transfer is not read as
    // this one's.
    XDeleteProperty(display_, clipboardWindow_, atoms_.clipboardProperty);
    XConvertSelection(display_, atoms_.clipboard, atoms_.utf8String, atoms_.clipboardProperty,
                      clipboardWindow_, CurrentTime);
    XFlush(display_);
    XEvent event{};
    // A reply whose property is None means the owner refused or could not convert.
    if (!WaitForSelection(&event) || event.xselection.property == None) return false;
    return ReadClipboardProperty(text);
  }

 private:
  // Runs inside Xlib when the connection breaks, and only marks the connection dead.
  static void OnConnectionLost(Display*, void* data) {
    static_cast<X11Connection*>(data)->alive_ = false;
  }

  NativeState* StateOf(WindowRecord& record) {
    // Also returns null on a dead connection, so every method that goes through StateOf does
    // nothing once alive_ is false.
    if (!alive_ || !record.nativeWindow) return nullptr;
    auto found = natives_.find(static_cast<Window>(record.nativeWindow));
    return found == natives_.end() ? nullptr : &found->second;
  }

  // Maps an X window to its record. Returns null for windows not in natives_, such as
  // clipboardWindow_ or the root, and for handles FindWindow no longer knows.
  std::shared_ptr<WindowRecord> RecordOf(Window window) {
    auto found = natives_.find(window);
    return found == natives_.end() ? nullptr : FindWindow(found->second.handle);
  }

  void ReleaseState(NativeState& state) {
    if (state.image) {
      state.image->data = nullptr;  // the buffer is not Xlib's to free
      XDestroyImage(state.image);
      state.image = nullptr;
    }
    // The input context is destroyed on the server only while connected; otherwise the pointer is
    // just dropped.
    if (state.inputContext && alive_) XDestroyIC(state.inputContext);
    state.inputContext = nullptr;
  }

  // The cached image is reused while it still wraps the same pixels at the same size. A
  // reallocated or resized buffer gets a new wrapper.
  XImage* ImageFor(NativeState& state, BackBuffer& buffer) {
    if (state.image && state.image->data == reinterpret_cast<char*>(buffer.bits()) &&
        state.image->width == buffer.width && state.image->height == buffer.height) {
      return state.image;
    }
    if (state.image) {
      state.image->data = nullptr;
      XDestroyImage(state.image);
      state.image = nullptr;
    }
    // An empty buffer gets no image, so Present draws nothing.
    if (buffer.width <= 0 || buffer.height <= 0) return nullptr;
    // The image points straight at the buffer's pixels, with a bitmap pad of 32 and the buffer's
    // stride as bytes per line.
    state.image =
        XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                     reinterpret_cast<char*>(buffer.bits()), static_cast<unsigned>(buffer.width),
                     static_cast<unsigned>(buffer.height), 32, buffer.stride());
    // Drawing needs 32 bits per pixel to match the buffer. For other visuals, the problem is
    // logged once per process and Present skips drawing.
    if (state.image && state.image->bits_per_pixel != 32) {
      static bool logged = false;
      if (!logged) {
        logged = true;
        LogPlatform("display depth %d is not drawn (32-bit pixels needed)", depth_);
      }
      state.image->data = nullptr;
      XDestroyImage(state.image);
      state.image = nullptr;
    }
    return state.image;
  }

  XIC CreateInputContext(Window window) {
    if (!inputMethod_) return nullptr;
    XIMStyles* styles = nullptr;
    // Fallback style, which needs no preedit position support from the input method.
    XIMStyle chosen = XIMPreeditNothing | XIMStatusNothing;
    if (!XGetIMValues(inputMethod_, XNQueryInputStyle, &styles, nullptr) && styles) {
      // Only over-the-spot with no status area is preferred; any other offered style leaves the
      // fallback in place.
      for (unsigned short i = 0; i < styles->count_styles; ++i) {
        if (styles->supported_styles[i] == (XIMPreeditPosition | XIMStatusNothing)) {
          chosen = styles->supported_styles[i];
        }
      }
      XFree(styles);
    }
    XIC context = nullptr;
    // Over-the-spot needs an initial spot location, which SetImeSpot moves later.
    if (chosen & XIMPreeditPosition) {
      XPoint spot{0, 0};
      XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
      context = XCreateIC(inputMethod_, XNInputStyle, chosen, XNClientWindow, window, XNFocusWindow,
                          window, XNPreeditAttributes, preedit, nullptr);
      XFree(preedit);
    } else {
      context = XCreateIC(inputMethod_, XNInputStyle, chosen, XNClientWindow, window, XNFocusWindow,
                          window, nullptr);
    }
    if (!context) return nullptr;
    // The input method may need extra event types to filter; they are added to the window's mask.
    long filterMask = 0;
    XGetICValues(context, XNFilterEvents, &filterMask, nullptr);
    XSelectInput(display_, window, kEventMask | filterMask);
    return context;
  }

  Cursor CursorFor(HCURSOR cursor) {
    // A null handle means a hidden cursor. It is built once from a 1x1 zero bitmap used as both
    // source and mask.
    if (!cursor) {
      if (!blankCursor_) {
        static char empty[1] = {0};
        Pixmap blank = XCreateBitmapFromData(display_, root_, empty, 1, 1);
        XColor black{};
        blankCursor_ = XCreatePixmapCursor(display_, blank, blank, &black, &black, 0, 0);
        XFreePixmap(display_, blank);
      }
      return blankCursor_;
    }
    // Font cursors are created once per shape and kept in cursors_ until the destructor frees
    // them.
    const UINT shape = FontCursorFor(cursor);
    auto found = cursors_.find(shape);
    if (found != cursors_.end()) return found->second;
    const Cursor created = XCreateFontCursor(display_, shape);
    cursors_[shape] = created;
    return created;
  }

  // The answer is computed on the first call and cached for the rest of the connection.
  bool HasWindowManager() {
    if (windowManagerKnown_) return hasWindowManager_;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // A window manager is taken to be present when the root carries exactly one window id in
    // _NET_SUPPORTING_WM_CHECK.
    hasWindowManager_ =
        XGetWindowProperty(display_, root_, atoms_.netSupportingWmCheck, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1;
    if (data) XFree(data);
    windowManagerKnown_ = true;
    return hasWindowManager_;
  }

  // Zeroes pixels outside the record's region, row by row. Rows where RowSpan finds nothing are
  // cleared entirely; with no region, nothing changes.
  void ClearOutsideRegion(WindowRecord& record, int width, int height,
                          std::vector<std::uint32_t>* pixels) {
    StateLock lock(StateMutex());
    if (!record.region) return;
    for (int y = 0; y < height; ++y) {
      int left = 0;
      int right = 0;
      if (!record.region->RowSpan(y, &left, &right)) left = right = 0;
      for (int x = 0; x < width; ++x) {
        if (x < left || x >= right) (*pixels)[static_cast<size_t>(y) * width + x] = 0;
      }
    }
  }

  // ----- events -----

  void Handle(XEvent& event) {
    // Dispatches one event the input method did not take. Only button, motion and key events
    // update lastEventTime_, which TakeFocus sends.
    switch (event.type) {
      case ButtonPress:
      case ButtonRelease:
        lastEventTime_ = event.xbutton.time;
        OnButton(event.xbutton);
        break;
      case MotionNotify:
        lastEventTime_ = event.xmotion.time;
        OnMotion(event);
        break;
      case KeyPress:
      case KeyRelease:
        lastEventTime_ = event.xkey.time;
        OnKey(event.xkey);
        break;
      case FocusIn:
      case FocusOut:
        OnFocus(event.xfocus);
        break;
      case LeaveNotify:
        // Crossings caused by grabs or ungrabs are ignored; only real pointer departures are
        // reported.
        if (event.xcrossing.mode == NotifyNormal) {
          if (auto record = RecordOf(event.xcrossing.window)) OnNativePointerLeft(record->handle);
        }
        break;
      case ConfigureNotify:
        OnConfigure(event.xconfigure);
        break;
      case MapNotify:
        OnMap(event.xmap.window, true);
        break;
      case UnmapNotify:
        OnMap(event.xunmap.window, false);
        break;
      case Expose:
        OnExpose(event.xexpose);
        break;
      case DestroyNotify:
        OnDestroyed(event.xdestroywindow.window);
        break;
      case ClientMessage:
        OnClientMessage(event.xclient);
        break;
      case SelectionRequest:
        OnSelectionRequest(event.xselectionrequest);
        break;
      case SelectionClear:
        // Another client took the clipboard, so the stored text is no longer served.
        if (event.xselectionclear.selection == atoms_.clipboard) ownsClipboard_ = false;
        break;
      default:
        break;
    }
  }

  // Buttons 1 to 3 become down and up actions at root coordinates. Buttons 4 and 5 are wheel steps
  // of one WHEEL_DELTA, positive for 4, and their releases are dropped. Other buttons are ignored.
  void OnButton(const XButtonEvent& button) {
    auto record = RecordOf(button.window);
    if (!record) return;
    MouseInput input;
    input.screen = POINT{button.x_root, button.y_root};
    input.fromDisplay = true;
    const bool press = button.type == ButtonPress;
    switch (button.button) {
      case Button1:
        input.action = press ? MouseAction::LeftDown : MouseAction::LeftUp;
        break;
      case Button2:
        input.action = press ? MouseAction::MiddleDown : MouseAction::MiddleUp;
        break;
      case Button3:
        input.action = press ? MouseAction::RightDown : MouseAction::RightUp;
        break;
      case Button4:
      case Button5:
        if (!press) return;
        input.action = MouseAction::Wheel;
        input.wheelDelta = button.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
        break;
      default:
        return;
    }
    Queue(RawInput{true, input, {}, record->handle});
  }

  // Input is dropped when CurrentQueue returns no queue for this thread.
  void Queue(const RawInput& input) {
    if (ThreadQueue* queue = CurrentQueue()) QueueRawInput(*queue, input);
  }

  void OnMotion(XEvent& event) {
    // Only the latest of a run of moves matters; a move after a button
    // event stays after it.
    while (XEventsQueued(display_, QueuedAlready) > 0) {
      XEvent next;
      XPeekEvent(display_, &next);
      if (next.type != MotionNotify || next.xmotion.window != event.xmotion.window) break;
      XNextEvent(display_, &event);
    }
    auto record = RecordOf(event.xmotion.window);
    if (!record) return;
    MouseInput input;
    input.action = MouseAction::Move;
    input.screen = POINT{event.xmotion.x_root, event.xmotion.y_root};
    input.fromDisplay = true;
    Queue(RawInput{true, input, {}, record->handle});
  }

  void OnKey(XKeyEvent& key) {
    auto record = RecordOf(key.window);
    if (!record) return;
    KeyInput input;
    input.down = key.type == KeyPress;
    // X keycodes start at 8, and the offset gives a scan code; codes below 8 give 0.
    input.scanCode = key.keycode >= 8 ? key.keycode - 8 : 0;
    input.fromDisplay = true;
    // Index 0 is the unshifted keysym, so the virtual key does not depend on modifiers.
    input.virtualKey = VirtualKeyFromKeysym(XLookupKeysym(&key, 0));
    if (input.down) input.text = TypedText(key, record);
    // Keys with neither a virtual key nor text are dropped. Keys that only produce text are queued
    // as VK_PACKET.
    if (input.virtualKey == 0 && input.text.empty()) return;
    if (input.virtualKey == 0) input.virtualKey = VK_PACKET;
    Queue(RawInput{false, {}, input, record->handle});
  }

  std::u16string TypedText(XKeyEvent& key, const std::shared_ptr<WindowRecord>& record) {
    // One byte of the buffer is kept free for the terminator.
    char buffer[256];
    KeySym keysym = NoSymbol;
    Status status = XLookupNone;
    int length = 0;
    NativeState* state = StateOf(*record);
    if (state && state->inputContext) {
      length =
          Xutf8LookupString(state->inputContext, &key, buffer, sizeof buffer - 1, &keysym, &status);
      // Other statuses, such as a keysym alone or a buffer overflow, produce no text.
      if (status != XLookupChars && status != XLookupBoth) length = 0;
    } else {
      length = XLookupString(&key, buffer, sizeof buffer - 1, &keysym, nullptr);
      // Latin-1 from XLookupString.
      std::u16string text;
      for (int i = 0; i < length; ++i) text.push_back(static_cast<unsigned char>(buffer[i]));
      return FilterTyped(text);
    }
    // A negative length is treated as zero.
    buffer[std::max(length, 0)] = 0;
    return FilterTyped(Utf8ToUtf16(std::string(buffer, static_cast<size_t>(std::max(length, 0)))));
  }

  static std::u16string FilterTyped(std::u16string text) {
    // Delete types nothing on Windows.
    std::erase(text, u'\x7f');
    return text;
  }

  // A key press swallowed by the input method is reported as composition activity. It goes to the
  // focused window, or to the key event's window when no focused record is found; both messages
  // carry no data.
  void NoteComposition(const XEvent& event) {
    if (event.type != KeyPress) return;
    auto record = RecordOf(event.xkey.window);
    if (!record) return;
    std::shared_ptr<WindowRecord> target;
    if (HWND focus = GetFocus()) target = FindWindow(focus);
    if (!target) target = record;
    SendToWindow(target, WM_IME_STARTCOMPOSITION, 0, 0);
    SendToWindow(target, WM_IME_COMPOSITION, 0, 0);
  }

  void OnFocus(const XFocusChangeEvent& focus) {
    // Focus changes caused by grabs, and those with pointer detail, are ignored.
    if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab || focus.detail == NotifyPointer)
      return;
    auto record = RecordOf(focus.window);
    if (!record) return;
    NativeState* state = StateOf(*record);
    // The input context follows X focus, so the input method knows which window is typing.
    if (state && state->inputContext) {
      if (focus.type == FocusIn) {
        XSetICFocus(state->inputContext);
      } else {
        XUnsetICFocus(state->inputContext);
      }
    }
    // NotifyInferior marks focus moving between this window and one of its children.
    const bool inferior = focus.detail == NotifyInferior;
    if (focus.type == FocusIn) {
      OnNativeFocusIn(record->handle, inferior);
    } else {
      OnNativeFocusOut(record->handle, inferior);
    }
  }

  void OnConfigure(const XConfigureEvent& configure) {
    if (configure.window == root_) {
      OnScreenConfigure(configure);
      return;
    }
    auto record = RecordOf(configure.window);
    if (!record) return;
    NativeState* state = StateOf(*record);
    if (!state) return;
    // Managed means a window manager decorates and places this window.
    const bool managed = HasWindowManager() && !state->foreignParent;
    int x = configure.x;
    int y = configure.y;
    // Synthetic events from the window manager already give root coordinates. Real ones are
    // relative to the frame.
    if (managed && !configure.send_event) {
      // The window manager's frame is the parent: ask where that puts us.
      Window child = None;
      XTranslateCoordinates(display_, configure.window, root_, 0, 0, &x, &y, &child);
    }
    const RECT reported{x, y, x + configure.width, y + configure.height};
    // Our own requests come back in order; a window manager may place the
    // window elsewhere than asked, so there only the size is compared.
    auto& pending = state->pendingConfigures;
    // Replies match our requests oldest first. A match drops that entry and every earlier one,
    // since the server has answered past them. Example: after asking for 100x50 and then 120x60, a
    // 120x60 reply clears both. Sizes are compared after the same clamp to at least 1 used when
    // sending.
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      const bool sameSize = std::max<LONG>(it->right - it->left, 1) == configure.width &&
                            std::max<LONG>(it->bottom - it->top, 1) == configure.height;
      const bool samePlace = it->left == reported.left && it->top == reported.top;
      if (sameSize && (samePlace || managed)) {
        pending.erase(pending.begin(), it + 1);
        return;
      }
    }
    // While requests are still unanswered, or without a window manager, an unmatched reply is
    // ignored. Only an unmatched change to a managed window is applied to the record.
    if (!pending.empty() || !managed) return;
    ApplyNativeGeometry(record, reported);
  }

  void OnScreenConfigure(const XConfigureEvent& configure) {
    // Root ConfigureNotify events with an unchanged size are ignored.
    if (configure.width == screenSize_.cx && configure.height == screenSize_.cy) return;
    screenSize_ = SIZE{configure.width, configure.height};
    // Handles are gathered first, so natives_ is not iterated while the sent messages run. A
    // handle whose record is gone by then is skipped.
    std::vector<DWORD> handles;
    for (const auto& [window, state] : natives_) handles.push_back(state.handle);
    for (DWORD handle : handles) {
      if (auto record = FindWindow(handle)) {
        // Every window gets WM_DISPLAYCHANGE with the depth and the new screen size.
        SendToWindow(record, WM_DISPLAYCHANGE, static_cast<WPARAM>(depth_),
                     MakePointParam(configure.width, configure.height));
      }
    }
  }

  void OnMap(Window window, bool mapped) {
    auto record = RecordOf(window);
    if (!record) return;
    NativeState* state = StateOf(*record);
    if (!state) return;
    // Unmaps we caused ourselves are swallowed here.
    if (!mapped && state->expectedUnmaps > 0) {
      --state->expectedUnmaps;
      return;
    }
    // A map state we already recorded needs no action.
    if (mapped == state->mapped) return;
    // The window manager iconified or restored the window.
    state->mapped = mapped;
    ApplyNativeIconic(record, !mapped);
  }

  void OnExpose(const XExposeEvent& expose) {
    auto record = RecordOf(expose.window);
    if (!record) return;
    // Exposed areas are redrawn straight from the back buffer, without a paint message.
    Present(*record, RECT{expose.x, expose.y, expose.x + expose.width, expose.y + expose.height});
  }

  void OnDestroyed(Window window) {
    auto found = natives_.find(window);
    if (found == natives_.end()) return;
    // Destroyed under us, with the window of another process we were in.
    const DWORD handle = found->second.handle;
    LogPlatform("native window of %08x was destroyed by its parent", static_cast<unsigned>(handle));
    // The state is removed before the record is withdrawn, so StateOf finds nothing for this
    // window from here on.
    ReleaseState(found->second);
    natives_.erase(found);
    if (auto record = FindWindow(handle)) {
      WithdrawNativeWindow(handle);
      // The record loses its native window under the state lock, where other threads read it.
      StateLock lock(StateMutex());
      record->nativeWindow = 0;
    }
  }

  void OnClientMessage(const XClientMessageEvent& message) {
    if (message.message_type != atoms_.wmProtocols) return;
    const Atom protocol = static_cast<Atom>(message.data.l[0]);
    // A ping is answered by sending the same message back to the root.
    if (protocol == atoms_.netWmPing) {
      XEvent reply{};
      reply.xclient = message;
      reply.xclient.window = root_;
      XSendEvent(display_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
      return;
    }
    if (protocol != atoms_.wmDeleteWindow) return;
    if (auto record = RecordOf(message.window)) {
      // The close request is posted as WM_SYSCOMMAND with SC_CLOSE rather than destroying anything
      // here.
      PostMessageW(ValueToHandle(record->handle), WM_SYSCOMMAND, SC_CLOSE, 0);
    }
  }

  // Answers another client's request for our clipboard. A reply whose property is None tells the
  // requestor the request was refused.
  void OnSelectionRequest(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    // Requests without a property use the target atom as the property name.
    const Atom property = request.property != None ? request.property : request.target;
    X11Trap trap;  // the requestor may be gone already
    if (request.selection == atoms_.clipboard && ownsClipboard_) {
      // A TARGETS request gets the list of four offered formats.
      if (request.target == atoms_.targets) {
        const Atom offered[] = {atoms_.targets, atoms_.utf8String, atoms_.text, XA_STRING};
        XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 4);
        reply.xselection.property = property;
      } else if ((request.target == atoms_.utf8String || request.target == atoms_.text ||
                  request.target == XA_STRING) &&
                 clipboardText_.size() <= kMaxClipboardBytes) {
        // Every text target receives the same UTF-8 bytes, typed as UTF8_STRING.
        XChangeProperty(display_, request.requestor, property, atoms_.utf8String, 8,
                        PropModeReplace,
                        reinterpret_cast<const unsigned char*>(clipboardText_.data()),
                        static_cast<int>(clipboardText_.size()));
        reply.xselection.property = property;
      }
    }
    // A reply is sent for every request, whether refused or served.
    XSendEvent(display_, request.requestor, False, 0, &reply);
    XFlush(display_);
  }

  // Waits up to kClipboardWait for the SelectionNotify on clipboardWindow_. Other events stay
  // queued for ReadEvents.
  bool WaitForSelection(XEvent* event) {
    const auto deadline = std::chrono::steady_clock::now() + kClipboardWait;
    for (;;) {
      if (XCheckTypedWindowEvent(display_, clipboardWindow_, SelectionNotify, event)) return true;
      if (!alive_) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return false;
      // poll sleeps until the socket has data or the rest of the deadline passes.
      // QueuedAfterReading then moves any arrived events into Xlib's queue for the next check.
      pollfd ready{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(left));
      XEventsQueued(display_, QueuedAfterReading);
    }
  }

  bool ReadClipboardProperty(std::u16string* text) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Passing delete as True removes the property once it has been read.
    const int status = XGetWindowProperty(display_, clipboardWindow_, atoms_.clipboardProperty, 0,
                                          static_cast<long>(kMaxClipboardBytes / 4), True,
                                          AnyPropertyType, &type, &format, &count, &after, &data);
    // Only 8-bit data read in one piece is accepted. An INCR transfer, or data longer than the
    // limit (after nonzero), fails.
    bool ok = status == Success && data && format == 8 && type != atoms_.incr && after == 0;
    if (ok) {
      std::string bytes(reinterpret_cast<const char*>(data), count);
      // STRING is Latin-1, so each byte becomes one UTF-16 code unit.
      if (type == XA_STRING) {
        text->clear();
        for (unsigned char c : bytes) text->push_back(c);
      } else {
        *text = Utf8ToUtf16(bytes);
      }
    }
    if (data) XFree(data);
    return ok;
  }

  Display* display_;
  // Cleared only by OnConnectionLost and never set back to true.
  bool alive_ = true;
  std::string name_;
  int screen_ = 0;
  Window root_ = None;
  Visual* visual_ = nullptr;
  int depth_ = 24;
  GC gc_ = nullptr;
  Atoms atoms_{};
  bool hasShape_ = false;
  bool windowManagerKnown_ = false;
  bool hasWindowManager_ = false;
  XIM inputMethod_ = nullptr;
  Time lastEventTime_ = CurrentTime;
  SIZE screenSize_{};
  // Every native window this connection created and still holds, keyed by X window id.
  std::unordered_map<Window, NativeState> natives_;
  std::unordered_map<UINT, Cursor> cursors_;
  Cursor blankCursor_ = None;
  Window clipboardWindow_ = None;
  std::string clipboardText_;
  bool ownsClipboard_ = false;
};

}  // namespace

// Returns null when X11 is not in use or the display cannot be opened. XOpenDisplay(nullptr) uses
// the DISPLAY environment variable.
std::unique_ptr<DisplayConnection> OpenX11Connection() {
  if (!UsingX11()) return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    LogPlatform("cannot open the display for this thread's windows");
    return nullptr;
  }
  return std::make_unique<X11Connection>(display);
}

}  // namespace platform_internal
