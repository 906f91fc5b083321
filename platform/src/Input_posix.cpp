// Input: routing mouse and key input to windows, focus, activation,
// capture, cursors, key state, the caret and the input method context.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "DisplayConnection.h"
#include "LastError.h"
#include "Time.h"
#include "WindowInternal.h"

namespace platform_internal {

namespace {

// A second press counts as a double click only within 500 ms of the first and within 4 pixels of
// it on each axis.
constexpr DWORD kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 4;
// Windows' defaults: the pointer rests 400 ms within a 4 x 4 rectangle.
constexpr DWORD kHoverDefaultMs = 400;
// A hover request keeps its timer while the pointer stays within 2 pixels of the request's origin
// on each axis. A larger move restarts the wait from the new point.
constexpr int kHoverSlop = 2;
// With a null instance, LoadCursorW accepts only these ids and returns the id itself as the
// HCURSOR.
constexpr UINT kStandardCursors[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                                     32644, 32645, 32646, 32648, 32649, 32650, 32651};

// The last press that did not finish a double click. It is cleared after a double, so a third
// press starts a new pair.
struct LastClick {
  DWORD window = 0;
  UINT button = 0;
  DWORD time = 0;
  POINT point{};
  bool nonClient = false;
};

// Process-wide input state, guarded by StateMutex().
struct InputState {
  DWORD focus = 0;
  DWORD active = 0;
  DWORD capture = 0;
  DWORD hover = 0;
  DWORD focusBeforeEmbedded = 0;  // our focus when an embedded window took the keyboard
  DWORD nativeFocusTop = 0;       // the top-level window holding the display's focus
  HCURSOR cursor = reinterpret_cast<HCURSOR>(static_cast<UINT_PTR>(32512));
  POINT cursorPos{};
  // keys follows messages as UpdateKeyStateFromMessage sees them and answers GetKeyState.
  // asyncKeys follows delivered input and feeds GetAsyncKeyState, mouse key flags and typed text.
  // In each byte, 0x80 means down and 0x01 is the toggle.
  std::array<BYTE, 256> keys{};       // as of the messages taken from queues
  std::array<BYTE, 256> asyncKeys{};  // as of the input delivered
  LastClick lastClick;
  DWORD caretWindow = 0;
  POINT caretPos{};
};

// Allocated once and never deleted, so calls made during static destruction still find the state.
InputState& Input() {
  static auto* state = new InputState;
  return *state;
}

std::shared_ptr<WindowRecord> Find(DWORD handle) { return FindWindow(handle); }

bool KeyDown(const std::array<BYTE, 256>& keys, int key) { return (keys[key & 0xFF] & 0x80) != 0; }

void SetKey(std::array<BYTE, 256>& keys, int key, bool down) {
  BYTE& value = keys[key & 0xFF];
  // The toggle flips only on a change to down, never on auto-repeat. Starting from 0x00, a press
  // gives 0x81, a release 0x01 and the next press 0x80.
  if (down && !(value & 0x80)) value ^= 0x01;  // toggle on each press
  value = static_cast<BYTE>(down ? (value | 0x80) : (value & ~0x80));
}

// Left/right variants also move the generic key.
void SetKeyWithSides(std::array<BYTE, 256>& keys, int key, bool down) {
  SetKey(keys, key, down);
  switch (key) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      SetKey(keys, VK_SHIFT, down);
      break;
    case VK_LCONTROL:
    case VK_RCONTROL:
      SetKey(keys, VK_CONTROL, down);
      break;
    case VK_LMENU:
    case VK_RMENU:
      SetKey(keys, VK_MENU, down);
      break;
    default:
      break;
  }
}

WPARAM MouseKeyFlags(const std::array<BYTE, 256>& keys) {
  WPARAM flags = 0;
  if (KeyDown(keys, VK_LBUTTON)) flags |= MK_LBUTTON;
  if (KeyDown(keys, VK_RBUTTON)) flags |= MK_RBUTTON;
  if (KeyDown(keys, VK_MBUTTON)) flags |= MK_MBUTTON;
  if (KeyDown(keys, VK_SHIFT)) flags |= MK_SHIFT;
  if (KeyDown(keys, VK_CONTROL)) flags |= MK_CONTROL;
  return flags;
}

// Walks up through the parents while they are child windows. Any disabled window gives false, and
// an enabled non-child ends the walk with true. A missing parent, or 256 steps, gives false.
bool IsEnabledChain(const std::shared_ptr<WindowRecord>& record) {
  StateLock lock(StateMutex());
  auto current = record;
  for (int depth = 0; current && depth < 256; ++depth) {
    if (!current->enabled) return false;
    if (current->kind != WindowKind::Child) return true;
    current = FindWindow(current->parent);
  }
  return false;
}

std::shared_ptr<WindowRecord> TopOf(const std::shared_ptr<WindowRecord>& record) {
  StateLock lock(StateMutex());
  return TopLevelOf(record);
}

// The deepest visible window of 'top' at a screen point.
std::shared_ptr<WindowRecord> WindowAt(const std::shared_ptr<WindowRecord>& top, POINT screen) {
  StateLock lock(StateMutex());
  auto found = top;
  // Child rects are relative to their parent, so the point is made local at each level. With the
  // top at (100,50) and the point at (130,70), local is (30,20). Entering a child at left 10, top
  // 5 makes it (20,15).
  POINT local{screen.x - top->rect.left, screen.y - top->rect.top};
  for (int depth = 0; depth < 64; ++depth) {
    std::shared_ptr<WindowRecord> next;
    // Children are scanned from the back of the list, so where siblings overlap the later one
    // wins. Hidden children are passed over.
    for (auto it = found->children.rbegin(); it != found->children.rend(); ++it) {
      auto child = FindWindow(*it);
      if (child && child->visible && PtInRect(&child->rect, local)) {
        next = child;
        break;
      }
    }
    if (!next) break;
    local.x -= next->rect.left;
    local.y -= next->rect.top;
    found = next;
  }
  return found;
}

// Capture wins outright. Otherwise the top-level hint is searched, if the point lies in its rect,
// and only then does WindowFromPoint decide.
std::shared_ptr<WindowRecord> MouseTarget(POINT screen, DWORD topLevelHint) {
  DWORD capture = 0;
  {
    StateLock lock(StateMutex());
    capture = Input().capture;
  }
  if (auto record = Find(capture)) return record;
  if (auto hinted = Find(topLevelHint)) {
    RECT rect;
    {
      StateLock lock(StateMutex());
      rect = hinted->rect;
    }
    if (PtInRect(&rect, screen)) return WindowAt(hinted, screen);
  }
  return Find(HandleToValue(WindowFromPoint(screen)));
}

struct ButtonMessages {
  UINT down;
  UINT up;
  UINT doubleClick;
  int key;
};

ButtonMessages ButtonOf(MouseAction action) {
  switch (action) {
    case MouseAction::RightDown:
    case MouseAction::RightUp:
      return {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, VK_RBUTTON};
    case MouseAction::MiddleDown:
    case MouseAction::MiddleUp:
      return {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDOWN, VK_MBUTTON};
    default:
      return {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, VK_LBUTTON};
  }
}

bool IsDown(MouseAction action) {
  return action == MouseAction::LeftDown || action == MouseAction::RightDown ||
         action == MouseAction::MiddleDown;
}

// Whether this press completes a double click (and records it).
bool IsDoubleClick(const std::shared_ptr<WindowRecord>& target, UINT button, POINT screen,
                   DWORD time, bool nonClient) {
  StateLock lock(StateMutex());
  LastClick& last = Input().lastClick;
  // Non-client presses may always pair. Client presses pair only when the window's class has
  // CS_DBLCLKS.
  const bool wantsDouble =
      nonClient || (target->windowClass && (target->windowClass->style & CS_DBLCLKS));
  // The DWORD subtraction copes with tick wrap. A last time of 0xFFFFFF00 and a time of 0x100
  // differ by 0x200, which is 512 ms and over the limit.
  const bool isDouble = wantsDouble && last.window == target->handle && last.button == button &&
                        last.nonClient == nonClient && time - last.time <= kDoubleClickMs &&
                        std::abs(screen.x - last.point.x) <= kDoubleClickDistance &&
                        std::abs(screen.y - last.point.y) <= kDoubleClickDistance;
  if (isDouble) {
    last = LastClick{};
  } else {
    last = LastClick{target->handle, button, time, screen, nonClient};
  }
  return isDouble;
}

// The window under the pointer is now 'target' (null: none of ours); the
// one before hears WM_MOUSELEAVE when it asked for it.
void TrackHover(const std::shared_ptr<WindowRecord>& target, POINT screen, DWORD time) {
  std::shared_ptr<WindowRecord> left;
  {
    StateLock lock(StateMutex());
    InputState& input = Input();
    const DWORD now = target ? target->handle : 0;
    // Staying in the same window returns here, so WM_MOUSELEAVE fires once per exit.
    if (input.hover == now) return;
    left = Find(input.hover);
    input.hover = now;
    // WM_MOUSELEAVE goes only to a window that asked through TME_LEAVE. The request is used up, so
    // the window must ask again for the next exit.
    if (left && !left->trackLeave) left = nullptr;
    if (left) left->trackLeave = false;
  }
  if (left) PostInputMessage(left, WM_MOUSELEAVE, 0, 0, screen, time, false);
}

// A hover request waits again while the pointer moves off its resting
// place (the 4 x 4 hover rectangle of Windows). Only the window's own
// thread keeps its requests.
void RestartHoverWait(const std::shared_ptr<WindowRecord>& target, POINT screen) {
  // The timer list is edited here without a lock, so only the thread owning the window's queue
  // goes on.
  ThreadQueue* queue = target->queue.get();
  if (!queue || queue != CurrentQueue()) return;
  const HWND window = ValueToHandle(target->handle);
  for (Timer& timer : queue->timers) {
    if (!timer.hover || timer.window != window) continue;
    if (std::abs(screen.x - timer.origin.x) <= kHoverSlop &&
        std::abs(screen.y - timer.origin.y) <= kHoverSlop) {
      continue;
    }
    timer.origin = screen;
    timer.due = Clock::now() + timer.elapse;
  }
}

// Starts, restarts or (cancel) ends the window's hover request.
void SetHoverRequest(ThreadQueue& queue, HWND window, bool cancel, DWORD hoverMs, POINT cursor) {
  // Any earlier hover request of the window is dropped first, so each window has at most one in
  // the queue, and a cancel simply stops after this.
  std::erase_if(queue.timers,
                [window](const Timer& timer) { return timer.hover && timer.window == window; });
  if (cancel) return;
  // HOVER_DEFAULT means 400 ms. Any other value is at least 1 ms, so 0 becomes 1.
  const std::chrono::milliseconds elapse(hoverMs == HOVER_DEFAULT ? kHoverDefaultMs
                                                                  : std::max<DWORD>(hoverMs, 1));
  Timer request{window, 0, elapse, nullptr, Clock::now() + elapse};
  request.hover = true;
  request.origin = cursor;
  queue.timers.push_back(request);
}

// A press activates the window's top level unless it has WS_EX_NOACTIVATE. An inactive top level
// is raised in our order and on the display, then activated with WA_CLICKACTIVE.
void ClickActivate(const std::shared_ptr<WindowRecord>& target) {
  auto top = TopOf(target);
  if (!top) return;
  DWORD active = 0;
  DWORD exStyle = 0;
  {
    StateLock lock(StateMutex());
    active = Input().active;
    exStyle = top->exStyle;
  }
  if (exStyle & WS_EX_NOACTIVATE) return;
  if (active != top->handle) {
    RaiseTopLevel(top->handle);
    if (DisplayConnection* display = DisplayOf(top)) display->Raise(*top);
    ActivateTopLevel(top, WA_CLICKACTIVE);
  } else if (DisplayConnection* display = DisplayOf(top)) {
    // The keyboard may be in an embedded window of another process: clicking
    // the host's own area takes it back.
    DWORD nativeFocus = 0;
    {
      StateLock lock(StateMutex());
      nativeFocus = Input().nativeFocusTop;
    }
    if (nativeFocus != top->handle) display->TakeFocus(*top);
  }
}

// The cursor shows over the capture window, or else over the hovered one. Only that top level's
// owner thread talks to its display.
void SetCursorOnDisplay(HCURSOR cursor) {
  DWORD window = 0;
  {
    StateLock lock(StateMutex());
    window = Input().capture ? Input().capture : Input().hover;
  }
  auto top = TopOf(Find(window));
  if (!top || !IsOwnerThread(top)) return;
  if (DisplayConnection* display = DisplayOf(top)) display->ShowCursor(*top, cursor);
}

void SendKillFocus(DWORD handle, HWND next) {
  if (auto record = Find(handle))
    SendToWindow(record, WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
}

}  // namespace

std::u16string TypedText(UINT virtualKey);

void RecordCursorPos(POINT screen) {
  StateLock lock(StateMutex());
  Input().cursorPos = screen;
}

HCURSOR CurrentCursor() {
  StateLock lock(StateMutex());
  return Input().cursor;
}

// Left and right keyboard variants also move the generic key. Mouse buttons are tracked from the
// client and non-client messages listed below.
void UpdateKeyStateFromMessage(const MSG& message) {
  StateLock lock(StateMutex());
  auto& keys = Input().keys;
  switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      SetKeyWithSides(keys, static_cast<int>(message.wParam), true);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      SetKeyWithSides(keys, static_cast<int>(message.wParam), false);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
      SetKey(keys, VK_LBUTTON, true);
      break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
      SetKey(keys, VK_LBUTTON, false);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      SetKey(keys, VK_RBUTTON, true);
      break;
    case WM_RBUTTONUP:
      SetKey(keys, VK_RBUTTON, false);
      break;
    default:
      break;
  }
}

// Turns one pointer event into messages for the window it reaches. The order is capture, then
// hit-test, then WM_SETCURSOR and a client or non-client message, with activation and double-click
// detection for presses.
void DeliverMouseInput(const MouseInput& input, DWORD topLevelHint) {
  // Recorded first, so GetCursorPos and later hover checks see this position even when no window
  // takes the event.
  RecordCursorPos(input.screen);
  auto target = MouseTarget(input.screen, topLevelHint);
  // A time of 0 takes the current tick count.
  const DWORD time = input.time ? input.time : GetTickCount();
  if (!target) {
    // The pointer is over none of our windows, so the hovered one gets its leave message if it
    // asked for one.
    TrackHover(nullptr, input.screen, time);
    return;
  }
  const bool down = IsDown(input.action);
  const ButtonMessages button = ButtonOf(input.action);
  WPARAM keyFlags = 0;
  bool captured = false;
  {
    StateLock lock(StateMutex());
    auto& keys = Input().asyncKeys;
    // Only button actions change a button's state. Move and Wheel just read the flags.
    if (input.action != MouseAction::Move && input.action != MouseAction::Wheel) {
      SetKey(keys, button.key, down);
    }
    keyFlags = MouseKeyFlags(keys);
    captured = Input().capture == target->handle;
  }
  // A captured window gets input even when disabled. It skips hover tracking and hit-testing, and
  // the point counts as in its client area.
  if (!captured && !IsEnabledChain(target)) return;
  if (!captured) TrackHover(target, input.screen, time);
  if (input.action == MouseAction::Move) RestartHoverWait(target, input.screen);

  POINT client = input.screen;
  {
    StateLock lock(StateMutex());
    const POINT origin = ScreenOrigin(target);
    client.x -= origin.x;
    client.y -= origin.y;
  }
  const LPARAM screenParam = MakePointParam(input.screen.x, input.screen.y);
  const LPARAM clientParam = MakePointParam(client.x, client.y);
  LRESULT hit = HTCLIENT;
  // WM_NCHITTEST is sent rather than posted, so its handler may destroy the window. IsAlive stops
  // the event in that case.
  if (!captured) hit = SendToWindow(target, WM_NCHITTEST, 0, screenParam);
  if (!IsAlive(target)) return;
  if (hit == HTNOWHERE || hit == HTTRANSPARENT || hit == HTERROR) return;
  const bool inClientArea = hit == HTCLIENT;
  const HWND window = ValueToHandle(target->handle);

  auto post = [&](UINT message, WPARAM wParam, LPARAM lParam) {
    PostInputMessage(target, message, wParam, lParam, input.screen, time, input.fromDisplay);
  };
  switch (input.action) {
    case MouseAction::Move:
      // The lParam packs the hit code in the low word and the mouse message in the high word, for
      // example HTCLIENT with WM_MOUSEMOVE.
      SendToWindow(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                   MakePointParam(static_cast<int>(hit), WM_MOUSEMOVE));
      if (inClientArea) {
        post(WM_MOUSEMOVE, keyFlags, clientParam);
      } else {
        post(WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), screenParam);
      }
      return;
    case MouseAction::Wheel:
      // The low word carries the key flags and the high word the delta as 16 bits, so a delta of
      // -120 becomes 0xFF88.
      post(WM_MOUSEWHEEL,
           (keyFlags & 0xFFFF) | (static_cast<WPARAM>(static_cast<WORD>(input.wheelDelta)) << 16),
           screenParam);
      return;
    default:
      break;
  }
  if (down) {
    ClickActivate(target);
    if (!IsAlive(target)) return;
    SendToWindow(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                 MakePointParam(static_cast<int>(hit), static_cast<int>(button.down)));
  }
  // Only presses are checked, and each check rewrites the last click, so releases never disturb
  // pairing.
  const bool isDouble =
      down && IsDoubleClick(target, button.down, input.screen, time, !inClientArea);
  if (inClientArea) {
    const UINT message = down ? (isDouble ? button.doubleClick : button.down) : button.up;
    post(message, keyFlags, clientParam);
    return;
  }
  if (button.down != WM_LBUTTONDOWN) return;  // only the left button acts off the client area
  const UINT message = down ? (isDouble ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN) : WM_NCLBUTTONUP;
  post(message, static_cast<WPARAM>(hit), screenParam);
}

// Sends a key to the focus window, or to the active one when nothing has the focus. On presses it
// then posts one character message per UTF-16 unit of the text.
void DeliverKeyInput(const KeyInput& input) {
  DWORD focus = 0;
  bool alt = false;
  {
    StateLock lock(StateMutex());
    InputState& state = Input();
    // The async state changes first, so the text and the Alt check below see this key already
    // pressed or released.
    SetKeyWithSides(state.asyncKeys, static_cast<int>(input.virtualKey), input.down);
    focus = state.focus ? state.focus : state.active;
  }
  std::u16string text = input.text;
  // TypedText takes the state lock itself, so it runs between the two locked sections.
  if (input.typesDefault) text = TypedText(input.virtualKey);
  {
    StateLock lock(StateMutex());
    InputState& state = Input();
    alt = KeyDown(state.asyncKeys, VK_MENU);
  }
  auto target = Find(focus);
  if (!target || !IsEnabledChain(target)) return;
  // F10 and Alt itself count as system keys even without Alt held, as does any key while Alt is
  // down.
  const bool system = alt || input.virtualKey == VK_F10 || input.virtualKey == VK_MENU;
  const UINT message =
      input.down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // The repeat count 1 sits in the low word, the scan code in bits 16 to 23, Alt in bit 29, and
  // bits 30 and 31 are set on release. Scan 0x1E gives 0x001E0001 on a press and 0xC01E0001 on a
  // release.
  LPARAM flags = 1 | static_cast<LPARAM>((input.scanCode & 0xFF) << 16);
  if (alt) flags |= 1L << 29;
  if (!input.down) flags |= (1L << 30) | (1L << 31);
  POINT cursor{};
  GetCursorPos(&cursor);
  const DWORD time = input.time ? input.time : GetTickCount();
  PostInputMessage(target, message, input.virtualKey, flags, cursor, time, input.fromDisplay);
  if (!input.down) return;
  // Character messages carry the key message's lParam and become WM_SYSCHAR while Alt is down.
  for (char16_t unit : text) {
    PostInputMessage(target, alt ? WM_SYSCHAR : WM_CHAR, unit, flags, cursor, time,
                     input.fromDisplay);
  }
}

// Input for a dead queue is dropped. The wake happens after the queue lock is released.
void QueueRawInput(ThreadQueue& queue, const RawInput& input) {
  {
    std::lock_guard lock(queue.mutex);
    if (queue.dead) return;
    queue.rawInput.push_back(input);
  }
  queue.Wake();
}

// Routes one queued event per call and returns false when none is left. Delivery runs outside the
// queue lock, since it takes the state lock and sends window messages.
bool RouteRawInput(ThreadQueue& queue) {
  RawInput input;
  {
    std::lock_guard lock(queue.mutex);
    if (queue.rawInput.empty()) return false;
    input = std::move(queue.rawInput.front());
    queue.rawInput.pop_front();
  }
  if (input.isMouse) {
    DeliverMouseInput(input.mouse, input.topLevelHint);
  } else {
    DeliverKeyInput(input.key);
  }
  return true;
}

void ForgetInputWindow(DWORD handle) {
  StateLock lock(StateMutex());
  InputState& state = Input();
  // A destroyed window's native window went with it, and its pointer grab too.
  for (DWORD* field : {&state.focus, &state.active, &state.hover, &state.focusBeforeEmbedded,
                       &state.nativeFocusTop, &state.caretWindow, &state.capture}) {
    // Capture is cleared here without WM_CAPTURECHANGED or an ungrab call.
    if (*field == handle) *field = 0;
  }
}

// The state changes first, under the lock. Then the old window hears WM_NCACTIVATE and an inactive
// WM_ACTIVATE, the display focus follows, and the new window hears its own pair naming the old
// handle. An already active window gets nothing.
void ActivateTopLevel(const std::shared_ptr<WindowRecord>& record, WORD how) {
  DWORD previous = 0;
  {
    StateLock lock(StateMutex());
    InputState& state = Input();
    if (state.active == record->handle) return;
    previous = state.active;
    state.active = record->handle;
  }
  const HWND window = ValueToHandle(record->handle);
  auto old = Find(previous);
  if (old) {
    SendToWindow(old, WM_NCACTIVATE, FALSE, 0);
    SendToWindow(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
  }
  if (!IsAlive(record)) return;
  if (DisplayConnection* display = DisplayOf(record)) {
    DWORD nativeFocus = 0;
    {
      StateLock lock(StateMutex());
      nativeFocus = Input().nativeFocusTop;
    }
    // Only the owner thread asks the display for focus, and only when the display's focus is on
    // another top level.
    if (nativeFocus != record->handle && IsOwnerThread(record)) display->TakeFocus(*record);
  }
  SendToWindow(record, WM_NCACTIVATE, TRUE, 0);
  SendToWindow(record, WM_ACTIVATE, how, reinterpret_cast<LPARAM>(ValueToHandle(previous)));
  // The focus never stays in a window that is no longer active.
  DWORD stale = 0;
  {
    StateLock lock(StateMutex());
    InputState& state = Input();
    auto focusRecord = Find(state.focus);
    // This check runs after the activation messages, so a focus a handler moved into the new
    // window stays. A focus left in the old top level is cleared and told so, with a null next
    // window.
    if (old && focusRecord && TopLevelOf(focusRecord) == old) {
      stale = state.focus;
      state.focus = 0;
    }
  }
  if (stale) SendKillFocus(stale, nullptr);
}

// Drops the focus if it lies in the window or one of its descendants. For an active top level it
// also clears activation and, when 'handToOwner' is set, passes it to a visible, enabled owner.
void DeactivateIfActive(const std::shared_ptr<WindowRecord>& record, bool handToOwner) {
  std::shared_ptr<WindowRecord> top = TopOf(record);
  if (!top) return;
  // The focus is lost when it lies in the window that goes away.
  DWORD lostFocus = 0;
  {
    StateLock lock(StateMutex());
    InputState& state = Input();
    auto focusRecord = Find(state.focus);
    if (focusRecord && (focusRecord == record ||
                        IsChild(ValueToHandle(record->handle), ValueToHandle(state.focus)))) {
      lostFocus = state.focus;
      state.focus = 0;
    }
  }
  if (lostFocus) SendKillFocus(lostFocus, nullptr);
  if (record != top) return;
  HWND owner = nullptr;
  {
    StateLock lock(StateMutex());
    if (Input().active != top->handle) return;
    Input().active = 0;
    owner = top->owner;
  }
  SendToWindow(top, WM_NCACTIVATE, FALSE, 0);
  SendToWindow(top, WM_ACTIVATE, WA_INACTIVE, 0);
  // As on Windows, the owner takes over when it can.
  auto ownerRecord = Find(HandleToValue(owner));
  if (handToOwner && ownerRecord && IsWindowVisible(owner) && IsWindowEnabled(owner)) {
    RunOnOwner(ownerRecord, [ownerRecord] {
      ActivateTopLevel(ownerRecord, WA_ACTIVE);
      return LRESULT{0};
    });
  }
}

// The display gave the keyboard to our top level. If it came back from an embedded window, the
// focus saved by OnNativeFocusOut returns, or the top level takes it if that window is gone.
void OnNativeFocusIn(DWORD topLevel, bool fromInferior) {
  DWORD restore = 0;
  {
    StateLock lock(StateMutex());
    InputState& state = Input();
    state.nativeFocusTop = topLevel;
    if (fromInferior) {
      restore = state.focusBeforeEmbedded;
      state.focusBeforeEmbedded = 0;
    }
  }
  auto record = Find(topLevel);
  if (!record) return;
  ActivateTopLevel(record, WA_ACTIVE);
  DWORD focus = 0;
  {
    StateLock lock(StateMutex());
    focus = Input().focus;
  }
  // SetFocus runs only when activation left no focus, so a focus set by a WM_ACTIVATE handler
  // stands.
  if (!focus) SetFocus(ValueToHandle(restore && Find(restore) ? restore : topLevel));
}

void OnNativeFocusOut(DWORD topLevel, bool toInferior) {
  {
    StateLock lock(StateMutex());
    // Cleared only when it still names this top level, leaving a later focus-in untouched.
    if (Input().nativeFocusTop == topLevel) Input().nativeFocusTop = 0;
  }
  auto record = Find(topLevel);
  if (!record) return;
  if (!toInferior) {
    // Another program took the keyboard: nothing of ours becomes active.
    DeactivateIfActive(record, false);
    return;
  }
  // The keyboard went to a window embedded in ours: our focus window loses
  // it, the window stays active.
  DWORD focus = 0;
  {
    StateLock lock(StateMutex());
    InputState& state = Input();
    auto focusRecord = Find(state.focus);
    // Only a focus inside this top level is saved and killed. Any other focus leaves everything as
    // it is.
    if (!focusRecord || TopLevelOf(focusRecord) != record) return;
    focus = state.focus;
    state.focusBeforeEmbedded = focus;
    state.focus = 0;
  }
  SendKillFocus(focus, nullptr);
}

// The hovered window loses hover only if it lies under the native top level the pointer left. It
// gets WM_MOUSELEAVE, at the last recorded position, only if it asked for one.
void OnNativePointerLeft(DWORD topLevel) {
  std::shared_ptr<WindowRecord> left;
  POINT cursor{};
  {
    StateLock lock(StateMutex());
    InputState& state = Input();
    left = Find(state.hover);
    if (!left || TopLevelOf(left) == nullptr || TopLevelOf(left)->handle != topLevel) return;
    state.hover = 0;
    cursor = state.cursorPos;
    if (!left->trackLeave) return;
    left->trackLeave = false;
  }
  PostInputMessage(left, WM_MOUSELEAVE, 0, 0, cursor, GetTickCount(), true);
}

// Finds the first due hover request, optionally for one window. If that window is still hovered,
// it fills 'out' with WM_MOUSEHOVER and returns true, dropping the request only when 'remove' is
// set. A request whose window is no longer hovered is erased with no message.
bool TakeDueHover(ThreadQueue& queue, HWND filter, bool remove, MSG* out) {
  const auto now = Clock::now();
  for (auto request = queue.timers.begin(); request != queue.timers.end();) {
    if (!request->hover || (filter && request->window != filter) || request->due > now) {
      ++request;
      continue;
    }
    const HWND window = request->window;
    POINT cursor{};
    WPARAM keys = 0;
    bool over = false;
    {
      StateLock lock(StateMutex());
      auto record = Find(HandleToValue(window));
      over = record && Input().hover == record->handle;
      cursor = Input().cursorPos;
      keys = MouseKeyFlags(Input().asyncKeys);
      if (over) {
        const POINT origin = ScreenOrigin(record);
        // Client coordinates are the recorded cursor minus the window's screen origin, the same as
        // for mouse messages.
        const LPARAM client = MakePointParam(cursor.x - origin.x, cursor.y - origin.y);
        *out = MSG{window, WM_MOUSEHOVER, keys, client, GetTickCount(), cursor, 0};
      }
    }
    // A request whose pointer left the window ends without a message.
    if (!over || remove) {
      request = queue.timers.erase(request);
    } else {
      ++request;
    }
    if (over) return true;
  }
  return false;
}

}  // namespace platform_internal

using namespace platform_internal;

// Activates the window's top level first, then swaps the focus. The old focus hears WM_KILLFOCUS
// naming the new window, and the new one hears WM_SETFOCUS naming the old. A null window just
// clears the focus.
HWND SetFocus(HWND window) {
  std::shared_ptr<WindowRecord> record;
  // Read before activation, which may itself move the focus.
  const HWND before = GetFocus();
  if (window) {
    record = FindWindowOrFail(window);
    // Message-only and disabled windows cannot take the focus.
    if (!record || record->kind == WindowKind::MessageOnly) return nullptr;
    if (!IsEnabledChain(record)) return nullptr;
    auto top = TopOf(record);
    if (top) {
      RunOnOwner(top, [top] {
        ActivateTopLevel(top, WA_ACTIVE);
        return LRESULT{0};
      });
    }
  }
  DWORD previous = 0;
  {
    StateLock lock(StateMutex());
    InputState& state = Input();
    previous = state.focus;
    if (previous == HandleToValue(window)) return window;
    state.focus = HandleToValue(window);
  }
  if (previous) SendKillFocus(previous, window);
  // The WM_KILLFOCUS handler may have destroyed the new window.
  if (record && IsAlive(record)) {
    SendToWindow(record, WM_SETFOCUS, reinterpret_cast<WPARAM>(ValueToHandle(previous)), 0);
  }
  // Activation may already have moved the focus; the caller learns where it was.
  return before;
}

HWND GetFocus() {
  StateLock lock(StateMutex());
  return ValueToHandle(Input().focus);
}

HWND SetActiveWindow(HWND window) {
  auto record = FindWindowOrFail(window);
  if (!record) return nullptr;
  auto top = TopOf(record);
  if (!top) return nullptr;
  // Read before the activation, so the caller gets the window that was active.
  const HWND previous = GetActiveWindow();
  RunOnOwner(top, [top] {
    ActivateTopLevel(top, WA_ACTIVE);
    return LRESULT{0};
  });
  return previous;
}

HWND GetActiveWindow() {
  StateLock lock(StateMutex());
  return ValueToHandle(Input().active);
}

// Returns TRUE whenever the window and its top level exist.
BOOL SetForegroundWindow(HWND window) {
  auto record = FindWindowOrFail(window);
  if (!record) return FALSE;
  auto top = TopOf(record);
  if (!top) return FALSE;
  RunOnOwner(top, [top] {
    RaiseTopLevel(top->handle);
    if (DisplayConnection* display = DisplayOf(top)) display->Raise(*top);
    ActivateTopLevel(top, WA_ACTIVE);
    return LRESULT{0};
  });
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

// Input state is one per process, so attaching changes nothing and always succeeds.
BOOL AttachThreadInput(DWORD, DWORD, BOOL) { return TRUE; }

// The window takes the capture at once. A different previous holder hears WM_CAPTURECHANGED naming
// the new one, and the pointer grab happens only on the top level's owner thread.
HWND SetCapture(HWND window) {
  auto record = FindWindowOrFail(window);
  if (!record || record->kind == WindowKind::MessageOnly) return nullptr;
  DWORD previous = 0;
  {
    StateLock lock(StateMutex());
    previous = Input().capture;
    Input().capture = record->handle;
  }
  if (previous && previous != record->handle) {
    if (auto old = FindWindow(previous)) {
      SendToWindow(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    }
  }
  auto top = TopOf(record);
  if (top && IsOwnerThread(top)) {
    if (DisplayConnection* display = DisplayOf(top)) display->GrabPointer(*top);
  }
  return ValueToHandle(previous);
}

// Succeeds even with no capture. The old holder's grab is released before it hears
// WM_CAPTURECHANGED with a null lParam.
BOOL ReleaseCapture() {
  DWORD previous = 0;
  {
    StateLock lock(StateMutex());
    previous = Input().capture;
    Input().capture = 0;
  }
  if (!previous) return TRUE;
  auto old = FindWindow(previous);
  if (old) {
    auto top = TopOf(old);
    if (top && IsOwnerThread(top)) {
      if (DisplayConnection* display = DisplayOf(top)) display->UngrabPointer();
    }
    SendToWindow(old, WM_CAPTURECHANGED, 0, 0);
  }
  return TRUE;
}

HWND GetCapture() {
  StateLock lock(StateMutex());
  return ValueToHandle(Input().capture);
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  const auto id = reinterpret_cast<UINT_PTR>(name);
  // Only a null instance with an integer id is looked up. Named cursors and module resources fail
  // with ERROR_FILE_NOT_FOUND.
  if (!instance && id < 0x10000) {
    for (UINT known : kStandardCursors) {
      if (known == id) return reinterpret_cast<HCURSOR>(id);
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = nullptr;
  {
    StateLock lock(StateMutex());
    previous = Input().cursor;
    Input().cursor = cursor;
  }
  // The display is touched only on a change, so setting the same cursor again costs nothing there.
  if (previous != cursor) SetCursorOnDisplay(cursor);
  return previous;
}

HCURSOR GetCursor() { return CurrentCursor(); }

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  // The live X11 pointer is asked first. The recorded position answers when that query fails or
  // X11 is not in use.
  if (UsingX11() && QueryPointerPosition(point)) return TRUE;
  StateLock lock(StateMutex());
  *point = Input().cursorPos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  RecordCursorPos(POINT{x, y});
  if (UsingX11()) WarpPointer(POINT{x, y});
  return TRUE;
}

SHORT GetKeyState(int virtualKey) {
  StateLock lock(StateMutex());
  const BYTE value = Input().keys[virtualKey & 0xFF];
  // The result is 0x8000 when the key is down, plus the toggle bit, so a stored 0x81 reads 0x8001,
  // a negative SHORT.
  return static_cast<SHORT>(((value & 0x80) ? 0x8000 : 0) | (value & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey) {
  StateLock lock(StateMutex());
  return (Input().asyncKeys[virtualKey & 0xFF] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto record = FindWindowOrFail(track->hwndTrack);
  if (!record) return FALSE;
  const bool cancel = (track->dwFlags & TME_CANCEL) != 0;
  POINT cursor{};
  {
    StateLock lock(StateMutex());
    // TME_LEAVE sets the leave request, or clears it under TME_CANCEL. The next leave message uses
    // it up.
    if (track->dwFlags & TME_LEAVE) record->trackLeave = !cancel;
    cursor = Input().cursorPos;
  }
  if (track->dwFlags & TME_HOVER) {
    ThreadQueue* queue = CurrentQueue();
    if (!queue || record->queue.get() != queue) {
      SetLastError(ERROR_ACCESS_DENIED);  // hover requests live in the window's own thread
      return FALSE;
    }
    SetHoverRequest(*queue, track->hwndTrack, cancel, track->dwHoverTime, cursor);
  }
  return TRUE;
}

BOOL CreateCaret(HWND window, HANDLE, int, int) {
  if (!FindWindowOrFail(window)) return FALSE;
  StateLock lock(StateMutex());
  Input().caretWindow = HandleToValue(window);
  // A new caret starts at (0,0). ShowCaret and HideCaret change nothing.
  Input().caretPos = POINT{0, 0};
  return TRUE;
}

BOOL DestroyCaret() {
  StateLock lock(StateMutex());
  Input().caretWindow = 0;
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  StateLock lock(StateMutex());
  Input().caretPos = POINT{x, y};
  return TRUE;
}

BOOL GetCaretPos(POINT* point) {
  if (!point) return FALSE;
  StateLock lock(StateMutex());
  *point = Input().caretWindow ? Input().caretPos : POINT{0, 0};
  return TRUE;
}

BOOL ShowCaret(HWND) { return TRUE; }

BOOL HideCaret(HWND) { return TRUE; }

HIMC ImmGetContext(HWND window) {
  auto record = FindWindowOrFail(window);
  if (!record || record->kind == WindowKind::MessageOnly) return nullptr;
  // The context is the window's handle value itself, so ImmSetCompositionWindow finds the window
  // from it and ImmReleaseContext has nothing to free.
  return reinterpret_cast<HIMC>(static_cast<UINT_PTR>(record->handle));
}

BOOL ImmReleaseContext(HWND, HIMC) { return TRUE; }

BOOL ImmSetCompositionWindow(HIMC context, LPCOMPOSITIONFORM form) {
  auto record = FindWindow(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(context)));
  if (!record || !form) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Styles without a point succeed and do nothing.
  if (!(form->dwStyle & (CFS_POINT | CFS_FORCE_POSITION))) return TRUE;
  std::shared_ptr<WindowRecord> top;
  POINT spot = form->ptCurrentPos;
  {
    StateLock lock(StateMutex());
    top = TopLevelOf(record);
    // The point moves from window coordinates into those of the top level passed to SetImeSpot.
    const POINT offset = OffsetInTopLevel(record);
    spot.x += offset.x;
    spot.y += offset.y;
  }
  if (top && IsOwnerThread(top)) {
    if (DisplayConnection* display = DisplayOf(top)) display->SetImeSpot(*top, spot);
  }
  return TRUE;
}

// The text a key types in the default layout, for synthesised input.
std::u16string platform_internal::TypedText(UINT virtualKey) {
  bool shift = false;
  bool control = false;
  {
    StateLock lock(StateMutex());
    shift = KeyDown(Input().asyncKeys, VK_SHIFT);
    control = KeyDown(Input().asyncKeys, VK_CONTROL);
  }
  // With Control held, letters give codes 1 to 26, so 'A' gives 1. With Shift they give the
  // capital. Otherwise they give the small letter 32 above it, so 'A' (65) gives 'a' (97).
  if (virtualKey >= 'A' && virtualKey <= 'Z') {
    if (control) return std::u16string(1, static_cast<char16_t>(virtualKey - 'A' + 1));
    return std::u16string(1, static_cast<char16_t>(shift ? virtualKey : virtualKey + 32));
  }
  if (control) return {};
  // Digits type only when unshifted. Shifted digits, and keys outside the switch, type nothing.
  if (virtualKey >= '0' && virtualKey <= '9' && !shift) {
    return std::u16string(1, static_cast<char16_t>(virtualKey));
  }
  switch (virtualKey) {
    case VK_SPACE:
      return u" ";
    case VK_RETURN:
      return u"\r";
    case VK_TAB:
      return u"\t";
    case VK_BACK:
      return u"\b";
    case VK_ESCAPE:
      return u"\x1b";
    default:
      return {};
  }
}

namespace {

// Headless input goes to the queue of the thread whose window it will
// reach: the capture's, the focus's or the one under the point.
void QueueHeadless(const RawInput& input) {
  DWORD target = 0;
  {
    StateLock lock(StateMutex());
    // Mouse input follows the capture. Key input follows the focus, then the active window. Mouse
    // input with no capture goes to the window under the point.
    target = input.isMouse ? Input().capture : (Input().focus ? Input().focus : Input().active);
  }
  if (!target && input.isMouse) target = HandleToValue(WindowFromPoint(input.mouse.screen));
  auto record = Find(target);
  if (record) {
    QueueRawInput(*record->queue, input);
  } else if (ThreadQueue* own = CurrentQueue()) {
    // Routed when taken: a capture set by then catches it.
    QueueRawInput(*own, input);
  }
}

MouseAction ActionOf(DWORD flag) {
  switch (flag) {
    case MOUSEEVENTF_LEFTDOWN:
      return MouseAction::LeftDown;
    case MOUSEEVENTF_LEFTUP:
      return MouseAction::LeftUp;
    case MOUSEEVENTF_RIGHTDOWN:
      return MouseAction::RightDown;
    case MOUSEEVENTF_RIGHTUP:
      return MouseAction::RightUp;
    case MOUSEEVENTF_MIDDLEDOWN:
      return MouseAction::MiddleDown;
    case MOUSEEVENTF_MIDDLEUP:
      return MouseAction::MiddleUp;
    case MOUSEEVENTF_WHEEL:
      return MouseAction::Wheel;
    default:
      return MouseAction::Move;
  }
}

bool SendMouse(const MOUSEINPUT& mouse) {
  POINT position{};
  GetCursorPos(&position);
  // Relative moves add to the current position. MOUSEEVENTF_ABSOLUTE takes dx and dy as the
  // position itself. Without MOVE, every event uses the current position.
  if (mouse.dwFlags & MOUSEEVENTF_MOVE) {
    if (mouse.dwFlags & MOUSEEVENTF_ABSOLUTE) {
      position = POINT{mouse.dx, mouse.dy};
    } else {
      position.x += mouse.dx;
      position.y += mouse.dy;
    }
  }
  // One event is made per set flag, in this order and at the same position. MOVE|LEFTDOWN|LEFTUP
  // yields a move, a press and a release, so a press always comes before a release in the same
  // input.
  const DWORD order[] = {MOUSEEVENTF_MOVE,       MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_RIGHTDOWN,
                         MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_LEFTUP,   MOUSEEVENTF_RIGHTUP,
                         MOUSEEVENTF_MIDDLEUP,   MOUSEEVENTF_WHEEL};
  for (DWORD flag : order) {
    if (!(mouse.dwFlags & flag)) continue;
    MouseInput input;
    input.action = ActionOf(flag);
    input.screen = position;
    input.wheelDelta = static_cast<int>(static_cast<LONG>(mouse.mouseData));
    input.time = mouse.time;
    if (UsingX11()) {
      // A failed X11 injection skips the remaining flags and fails this input.
      if (!InjectMouse(input)) return false;
    } else {
      QueueHeadless(RawInput{true, input, {}, 0});
    }
  }
  return true;
}

bool SendKey(const KEYBDINPUT& key) {
  const bool down = (key.dwFlags & KEYEVENTF_KEYUP) == 0;
  const bool unicode = (key.dwFlags & KEYEVENTF_UNICODE) != 0;
  if (UsingX11()) return InjectKey(unicode ? VK_PACKET : key.wVk, down, unicode ? key.wScan : 0);
  KeyInput input;
  // Unicode input becomes VK_PACKET carrying wScan as its one character. Other keys get their text
  // from TypedText at delivery, and only on presses.
  input.virtualKey = unicode ? VK_PACKET : key.wVk;
  input.down = down;
  input.time = key.time;
  if (down && unicode) input.text = std::u16string(1, static_cast<char16_t>(key.wScan));
  input.typesDefault = down && !unicode;
  QueueHeadless(RawInput{false, {}, input, 0});
  return true;
}

}  // namespace

UINT SendInput(UINT count, const INPUT* inputs, int size) {
  if (!inputs || size != static_cast<int>(sizeof(INPUT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT sent = 0;
  for (; sent < count; ++sent) {
    const INPUT& input = inputs[sent];
    // Inputs go in order until one fails. With three inputs whose second has an unsupported type,
    // 1 is returned and the last error is ERROR_NOT_SUPPORTED.
    const bool ok = input.type == INPUT_MOUSE      ? SendMouse(input.mi)
                    : input.type == INPUT_KEYBOARD ? SendKey(input.ki)
                                                   : false;
    if (!ok) {
      SetLastError(ERROR_NOT_SUPPORTED);
      break;
    }
  }
  return sent;
}
