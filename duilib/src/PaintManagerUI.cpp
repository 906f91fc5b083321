/*
 * Runs one window's retained control tree: it registers the window in a process-wide list so
 * `FromWindow` can find the manager, holds the root control, fonts, images and per-control
 * defaults, and turns window messages into control events and notifications. `MessageHandler` is
 * the entry point. It runs message filters first, then routes paint, size, timer, focus, mouse and
 * key messages to the layout, painting and input helpers below. Work that must not happen inside a
 * handler, such as deleting detached controls and delivering asynchronous notifications, is queued
 * and run when the private `kPendingMessage` arrives. Every path that calls out to controls or
 * notifiers holds a weak copy of `m_alive` and stops once it expires, because a callee may destroy
 * this manager.
 */
#include "PaintManagerUI.h"

#include <cairo.h>

#include <algorithm>
#include <mutex>
#include <string_view>

#include "Attributes.h"
#include "ButtonUI.h"
#include "ContainerUI.h"
#include "LabelUI.h"
#include "RenderEngine.h"
#include "TextConvert.h"
#include "ToolTipWnd.h"
#include "UILog.h"

namespace DuiLib {

namespace {

// Posted to the paint window to run `DeliverPending`; `PostPending` keeps at most one of these in
// flight.
constexpr UINT kPendingMessage = WM_APP + 1;
// One window timer is shared by every tooltip; rescheduling it replaces the pending delay.
constexpr UINT_PTR kToolTipTimer = 0x7F00;
constexpr UINT kToolTipDelayMs = 500;
// Control timers are numbered upward from this base, so they stay above the tooltip timer's id.
constexpr UINT_PTR kFirstControlTimer = 0x10000;

// Process-wide state shared by every manager; every access takes `mutex`.
struct Settings {
  std::mutex mutex;
  HINSTANCE instance = nullptr;
  std::u16string resourcePath;
  bool resourcePathSet = false;
  std::vector<CPaintManagerUI*> managers;
};

// The object is allocated once and never deleted, so no destructor runs at exit, and a manager
// destroyed late can still lock it and remove itself.
Settings& TheSettings() {
  static auto* settings = new Settings;
  return *settings;
}

// Returns the module's folder with its trailing slash, for example "/opt/app/lib/libui.so" gives
// "/opt/app/lib/". A name without '/' gives "./".
std::u16string DirectoryOf(HMODULE module) {
  WCHAR path[4096] = {};
  const DWORD length = GetModuleFileNameW(module, path, 4096);
  std::u16string file(path, length);
  const size_t slash = file.rfind(u'/');
  return slash == std::u16string::npos ? std::u16string(u"./") : file.substr(0, slash + 1);
}

// "resources/skin/" beside this library, where the build puts the skins.
std::u16string DefaultResourcePath() {
  HMODULE module = nullptr;
  // FROM_ADDRESS finds the module that contains this function. UNCHANGED_REFCOUNT means the handle
  // needs no matching release.
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&DefaultResourcePath), &module);
  return DirectoryOf(module) + u"resources/skin/";
}

// Accepts each control it is handed, so what `FindControl` returns with it depends wholly on the
// flags passed alongside.
CControlUI* FindFromPoint(CControlUI* control, LPVOID) { return control; }

// `data` is the name passed as `LPVOID`. A control whose name differs yields null, so the search
// goes on.
CControlUI* FindFromName(CControlUI* control, LPVOID data) {
  const auto* name = static_cast<LPCTSTR>(data);
  return control->GetName() == name ? control : nullptr;
}

// Null for a null control or one that is not a container, which makes it the leaf test for the
// tree walks.
IContainerUI* ContainerOf(CControlUI* control) {
  return control ? static_cast<IContainerUI*>(control->GetInterface(DUI_CTR_ICONTAINER)) : nullptr;
}

// Depth-first, parents before children.
template <typename Visit>
void WalkTree(CControlUI* control, Visit&& visit) {
  // A null root is allowed, so callers can pass `m_pRoot` before any dialog is attached.
  if (!control) return;
  visit(control);
  if (IContainerUI* container = ContainerOf(control)) {
    // The count is read again on each pass, so the loop follows the container as it currently
    // stands.
    for (int i = 0; i < container->GetCount(); ++i) WalkTree(container->GetItemAt(i), visit);
  }
}

// Brings only stale parts of a laid-out tree up to date. Hidden subtrees are skipped.
void LayOutPending(CControlUI* control) {
  if (!control->IsVisible()) return;
  if (control->IsUpdateNeeded()) {
    // Re-applying the control's own rect with the force flag makes it redo its layout, so its
    // children are not visited here.
    control->SetPos(control->GetPos(), true);
    return;
  }
  if (IContainerUI* container = ContainerOf(control)) {
    for (int i = 0; i < container->GetCount(); ++i) LayOutPending(container->GetItemAt(i));
  }
}

// Tests the alpha byte: 0xFF336699 is opaque, 0x80FFFFFF is not.
bool Opaque(DWORD color) { return (color >> 24) == 0xFF; }

// True only when the root alone hides everything in `area`, so `Paint` may skip clearing.
bool RootCoversOpaquely(CControlUI* root, const RECT& area) {
  if (!root || !root->IsVisible() || !Opaque(root->GetBkColor())) return false;
  // The second and third background colours count only when they are nonzero. Any of them with
  // alpha below 0xFF leaves the area to be cleared.
  if (root->GetBkColor2() && !Opaque(root->GetBkColor2())) return false;
  if (root->GetBkColor3() && !Opaque(root->GetBkColor3())) return false;
  const SIZE round = root->GetBorderRound();
  // Rounded corners leave parts of the rect unpainted.
  if (round.cx > 0 && round.cy > 0) return false;
  RECT covered;
  const RECT& rect = root->GetPos();
  // The area must lie wholly inside the root: with the root at 0,0,800,600, an area of
  // 100,100,200,200 intersects to itself and passes, while 700,500,900,700 does not.
  return IntersectRect(&covered, &rect, &area) && EqualRect(&covered, &area);
}

// Builds `MK_*` flags from the live keyboard and mouse state, for events whose `wParam` does not
// carry them.
WORD KeyState() {
  WORD state = 0;
  if (GetKeyState(VK_CONTROL) & 0x8000) state |= MK_CONTROL;
  if (GetKeyState(VK_SHIFT) & 0x8000) state |= MK_SHIFT;
  if (GetKeyState(VK_LBUTTON) & 0x8000) state |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) & 0x8000) state |= MK_RBUTTON;
  return state;
}

POINT PointFromParam(LPARAM lParam) {
  // The halves are read as signed 16-bit values, so points left of or above the window stay
  // negative while the mouse is captured. For example, lParam 0x0014FFF6 gives x = -10 and y = 20.
  return POINT{static_cast<SHORT>(lParam & 0xFFFF), static_cast<SHORT>((lParam >> 16) & 0xFFFF)};
}

}  // namespace

// Weak copies of this flag are taken before callbacks. They expire as soon as the manager is being
// destroyed.
CPaintManagerUI::CPaintManagerUI() : m_alive(std::make_shared<bool>(true)) {}

CPaintManagerUI::~CPaintManagerUI() {
  // Expiring the flag first stops any callback loop still on the stack. It also makes `DropRoot`
  // delete the root at once instead of queueing it.
  m_alive.reset();
  RemoveAllTimers();
  if (m_bOwnToolTip && m_hwndTooltip && IsWindow(m_hwndTooltip)) DestroyWindow(m_hwndTooltip);
  DropRoot();
  // Controls queued by `AddDelayedCleanup` whose pending message never arrived are deleted here.
  for (CControlUI* control : m_aDelayedCleanup) delete control;
  m_aDelayedCleanup.clear();
  RemoveAllImages();
  auto& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  // Deregistered last, so `FromWindow` cannot return a half-destroyed manager once this returns.
  std::erase(settings.managers, this);
}

// A null window, or the window already attached, changes nothing. A manager is listed only once
// however often it is initialised.
void CPaintManagerUI::Init(HWND window) {
  if (!window || m_hWndPaint == window) return;
  m_hWndPaint = window;
  auto& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  if (std::find(settings.managers.begin(), settings.managers.end(), this) ==
      settings.managers.end()) {
    settings.managers.push_back(this);
  }
}

HWND CPaintManagerUI::GetPaintWindow() const { return m_hWndPaint; }
HWND CPaintManagerUI::GetTooltipWindow() const { return m_hwndTooltip; }

// ---- process-wide settings ----

HINSTANCE CPaintManagerUI::GetInstance() {
  auto& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  return settings.instance;
}

void CPaintManagerUI::SetInstance(HINSTANCE instance) {
  auto& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  settings.instance = instance;
}

CStdString CPaintManagerUI::GetInstancePath() { return CStdString(DirectoryOf(GetInstance())); }

// The default folder is computed lazily on first use. After that, the stored value is returned
// until `SetResourcePath` replaces it.
CStdString CPaintManagerUI::GetResourcePath() {
  auto& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  if (!settings.resourcePathSet) {
    settings.resourcePath = DefaultResourcePath();
    settings.resourcePathSet = true;
  }
  return CStdString(settings.resourcePath);
}

void CPaintManagerUI::SetResourcePath(LPCTSTR path) {
  // A null path becomes empty. Empty still counts as set, so the default folder is no longer used
  // after that.
  std::u16string value(path ? path : u"");
  // Adds the trailing separator that `GetImage` relies on when it joins paths: "skins" becomes
  // "skins/".
  if (!value.empty() && value.back() != u'/') value += u'/';
  auto& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  settings.resourcePath = value;
  settings.resourcePathSet = true;
}

// Linear search under the lock. Only windows passed to `Init` and not yet destroyed are found.
CPaintManagerUI* CPaintManagerUI::FromWindow(HWND window) {
  if (!window) return nullptr;
  auto& settings = TheSettings();
  std::lock_guard lock(settings.mutex);
  for (CPaintManagerUI* manager : settings.managers) {
    if (manager->m_hWndPaint == window) return manager;
  }
  return nullptr;
}

// ---- window attributes ----

SIZE CPaintManagerUI::GetInitSize() const { return m_szInitWindowSize; }

void CPaintManagerUI::SetInitSize(int cx, int cy) {
  // A skin cannot make a window larger than its screen.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // Used as the limit when the monitor cannot be queried.
  int largestWidth = kMaxCoordinate;
  int largestHeight = kMaxCoordinate;
  if (GetMonitorInfoW(MonitorFromWindow(m_hWndPaint, MONITOR_DEFAULTTONEAREST), &monitor)) {
    largestWidth = monitor.rcMonitor.right - monitor.rcMonitor.left;
    largestHeight = monitor.rcMonitor.bottom - monitor.rcMonitor.top;
  }
  // Negative sizes become 0 and larger ones are cut to the monitor: 3000 wide on a 1920-pixel
  // screen becomes 1920.
  cx = std::clamp(cx, 0, std::max(0, largestWidth));
  cy = std::clamp(cy, 0, std::max(0, largestHeight));
  m_szInitWindowSize = SIZE{cx, cy};
  // The window is resized only before a root exists. After that, the stored size is only recorded.
  if (!m_pRoot && m_hWndPaint) {
    SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
}

// Returns a reference, so callers can change the stored rect in place.
RECT& CPaintManagerUI::GetSizeBox() { return m_rcSizeBox; }
void CPaintManagerUI::SetSizeBox(RECT& sizeBox) { m_rcSizeBox = sizeBox; }
RECT& CPaintManagerUI::GetCaptionRect() { return m_rcCaption; }
void CPaintManagerUI::SetCaptionRect(RECT& caption) { m_rcCaption = caption; }
SIZE CPaintManagerUI::GetRoundCorner() const { return m_szRoundCorner; }
void CPaintManagerUI::SetRoundCorner(int cx, int cy) { m_szRoundCorner = SIZE{cx, cy}; }
SIZE CPaintManagerUI::GetMinInfo() const { return m_szMinWindow; }
void CPaintManagerUI::SetMinInfo(int cx, int cy) { m_szMinWindow = SIZE{cx, cy}; }
SIZE CPaintManagerUI::GetMaxInfo() const { return m_szMaxWindow; }
void CPaintManagerUI::SetMaxInfo(int cx, int cy) { m_szMaxWindow = SIZE{cx, cy}; }
RECT CPaintManagerUI::GetWindowPadding() const { return m_rcWindowPadding; }
void CPaintManagerUI::SetWindowPadding(RECT padding) { m_rcWindowPadding = padding; }
POINT CPaintManagerUI::GetRelativePos() const { return m_ptRelativePos; }
void CPaintManagerUI::SetRelativePos(int x, int y) { m_ptRelativePos = POINT{x, y}; }
int CPaintManagerUI::GetWindowAnchor() const { return m_nWindowAnchor; }
void CPaintManagerUI::SetWindowAnchor(int anchor) { m_nWindowAnchor = anchor; }
LPCTSTR CPaintManagerUI::GetWindowIcon() const { return m_sWindowIcon; }
void CPaintManagerUI::SetWindowIcon(LPCTSTR icon) { m_sWindowIcon = icon; }
LPCTSTR CPaintManagerUI::GetWindowTitle() const { return m_sWindowTitle; }
void CPaintManagerUI::SetWindowTitle(LPCTSTR title) { m_sWindowTitle = title; }
bool CPaintManagerUI::IsToolWindow() const { return m_bToolWindow; }
void CPaintManagerUI::SetToolWindow(bool toolWindow) { m_bToolWindow = toolWindow; }

DWORD CPaintManagerUI::GetDefaultFontColor() const { return m_dwDefaultFontColor; }
void CPaintManagerUI::SetDefaultFontColor(DWORD color) { m_dwDefaultFontColor = color; }
DWORD CPaintManagerUI::GetDefaultDisabledColor() const { return m_dwDefaultDisabledColor; }
void CPaintManagerUI::SetDefaultDisabledColor(DWORD color) { m_dwDefaultDisabledColor = color; }
DWORD CPaintManagerUI::GetDefaultSelectedBkColor() const { return m_dwDefaultSelectedBkColor; }
void CPaintManagerUI::SetDefaultSelectedBkColor(DWORD color) { m_dwDefaultSelectedBkColor = color; }

// ---- fonts, images, default attributes ----

int CPaintManagerUI::AddFont(LPCTSTR name, int size, bool bold, bool underline, bool italic) {
  TFontInfo font;
  font.sFontName = name;
  // Negative sizes are stored as 0. The returned value is the font's index for `GetFontInfo`.
  font.iSize = std::max(0, size);
  font.bBold = bold;
  font.bUnderline = underline;
  font.bItalic = italic;
  m_aFonts.push_back(font);
  return static_cast<int>(m_aFonts.size()) - 1;
}

void CPaintManagerUI::SetDefaultFont(LPCTSTR name, int size, bool bold, bool underline,
                                     bool italic) {
  m_DefaultFont.sFontName = name;
  m_DefaultFont.iSize = std::max(0, size);
  m_DefaultFont.bBold = bold;
  m_DefaultFont.bUnderline = underline;
  m_DefaultFont.bItalic = italic;
}

// Any out-of-range index, such as -1, falls back to the default font, so the result is never null.
const TFontInfo* CPaintManagerUI::GetFontInfo(int index) const {
  if (index < 0 || index >= static_cast<int>(m_aFonts.size())) return &m_DefaultFont;
  return &m_aFonts[index];
}

int CPaintManagerUI::GetFontCount() const { return static_cast<int>(m_aFonts.size()); }

// Loads a PNG once and caches it by the name given. Names starting with '/' are absolute paths;
// others are joined to the resource path.
const TImageInfo* CPaintManagerUI::GetImage(LPCTSTR name) {
  if (!name || !*name) return nullptr;
  const std::u16string key(name);
  auto found = m_mImages.find(key);
  if (found == m_mImages.end()) {
    const std::u16string path =
        key.front() == u'/' ? key : std::u16string(GetResourcePath().Str()) + key;
    TImageInfo info;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(Utf16ToUtf8(path).c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      info.surface = surface;
      info.nX = cairo_image_surface_get_width(surface);
      info.nY = cairo_image_surface_get_height(surface);
    } else {
      // The failed entry is still cached below with a null surface. The file is not read again
      // until `RemoveAllImages`, and each later call returns null at once.
      UILog(UILOG_WARNING, "image %s cannot be read: %s", Utf16ToUtf8(path).c_str(),
            cairo_status_to_string(cairo_surface_status(surface)));
      cairo_surface_destroy(surface);
    }
    found = m_mImages.emplace(key, info).first;
  }
  // Only entries that hold a surface are returned.
  return found->second.surface ? &found->second : nullptr;
}

// Pointers returned by `GetImage` must not be used after this call.
void CPaintManagerUI::RemoveAllImages() {
  for (auto& [name, info] : m_mImages) {
    if (info.surface) cairo_surface_destroy(info.surface);
  }
  m_mImages.clear();
}

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR controlName, LPCTSTR attributeList) {
  if (!controlName || !attributeList) return;
  // A second list for the same control name replaces the first.
  m_mDefaultAttributes[controlName] = attributeList;
}

LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR controlName) const {
  if (!controlName) return nullptr;
  const auto found = m_mDefaultAttributes.find(controlName);
  // The pointer refers to the stored string, so it is valid until that entry is replaced or
  // cleared.
  return found == m_mDefaultAttributes.end() ? nullptr : found->second.c_str();
}

void CPaintManagerUI::RemoveAllDefaultAttributeList() { m_mDefaultAttributes.clear(); }

// ---- the control tree ----

void CPaintManagerUI::DropRoot() {
  CControlUI* root = m_pRoot;
  if (!root) return;
  // The root is cleared before deletion, so anything that reaches this manager during the delete
  // sees no tree.
  m_pRoot = nullptr;
  if (m_bRootDelayedDelete && m_alive && IsWindow(m_hWndPaint)) {
    AddDelayedCleanup(root);
  } else {
    delete root;
  }
}

bool CPaintManagerUI::AttachDialog(CControlUI* root, bool delayedDelete) {
  // Focus, hover, click and tooltip references are cleared before the old tree goes, so none of
  // them points at deleted controls.
  SetFocus(nullptr);
  m_pEventHover = nullptr;
  m_pEventClick = nullptr;
  HideToolTip();
  m_pToolTipControl = nullptr;
  DropRoot();
  m_pRoot = root;
  m_bRootDelayedDelete = delayedDelete;
  // Both flags make the next `UpdateLayout` lay out the new tree and send WINDOWINIT once for it.
  m_bUpdateNeeded = true;
  m_bFirstLayout = true;
  if (m_hWndPaint) InvalidateRect(m_hWndPaint, nullptr, FALSE);
  // Passing null only removes the old tree, and it reports false.
  if (!root) return false;
  return InitControls(root);
}

bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
  if (!control) return false;
  // Without an explicit parent, the control keeps the one it already has.
  control->SetManager(this, parent ? parent : control->GetParent(), true);
  return true;
}

// Clears every reference this manager holds to one control: click, hover, focus and tooltip
// targets, its timers and its queued asynchronous notifications.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
  if (!control) return;
  if (control == m_pEventClick) m_pEventClick = nullptr;
  if (control == m_pEventHover) m_pEventHover = nullptr;
  if (control == m_pFocus) {
    m_pFocus = nullptr;
    m_bFocusActive = false;
  }
  if (control == m_pToolTipControl) {
    HideToolTip();
    m_pToolTipControl = nullptr;
  }
  KillTimer(control);
  std::erase_if(m_aAsyncNotify, [control](const TNotifyUI& msg) { return msg.pSender == control; });
}

// Detaches a subtree now and deletes it when `DeliverPending` runs. This lets a control be removed
// from inside its own event handler.
bool CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
  if (!control) return false;
  // Every descendant is reaped too, since any of them may be the focus, hover or timer owner.
  WalkTree(control, [this](CControlUI* each) { ReapObjects(each); });
  control->SetManager(this, nullptr, false);
  m_aDelayedCleanup.push_back(control);
  PostPending();
  return true;
}

CControlUI* CPaintManagerUI::GetRoot() const { return m_pRoot; }

CControlUI* CPaintManagerUI::FindControl(POINT point) {
  // Lays out first, so hit-testing uses current positions.
  UpdateLayout();
  if (!m_pRoot) return nullptr;
  return m_pRoot->FindControl(FindFromPoint, &point,
                              UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR name) const {
  return FindSubControlByName(m_pRoot, name);
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* parent, POINT point) const {
  if (!parent) return nullptr;
  return parent->FindControl(FindFromPoint, &point,
                             UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, LPCTSTR name) const {
  if (!parent || !name) return nullptr;
  // The const cast only fits the callback's `LPVOID` parameter; `FindFromName` reads it as const.
  return parent->FindControl(FindFromName, const_cast<LPTSTR>(name), UIFIND_ALL);
}

// ---- focus ----

CControlUI* CPaintManagerUI::GetFocus() const { return m_pFocus; }

// Only an enabled, visible control of this manager can take focus; other requests are ignored.
// Null removes focus.
void CPaintManagerUI::SetFocus(CControlUI* control) {
  if (control &&
      (control->GetManager() != this || !control->IsVisible() || !control->IsEnabled())) {
    return;
  }
  if (control == m_pFocus) {
    // Refocusing the current control only makes sure the window itself has keyboard focus.
    if (control && ::GetFocus() != m_hWndPaint) ::SetFocus(m_hWndPaint);
    return;
  }
  const std::weak_ptr<bool> alive = m_alive;
  if (CControlUI* old = m_pFocus) {
    const bool wasActive = m_bFocusActive;
    m_pFocus = nullptr;
    m_bFocusActive = false;
    // Kill-focus is sent only if the old control was told it had focus. A control set while the
    // window lacked focus never got set-focus.
    if (wasActive) {
      SendEvent(old, UIEVENT_KILLFOCUS, m_ptLastMousePos);
      if (alive.expired()) return;
      SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
      if (alive.expired()) return;
    }
  }
  if (!control || control->GetManager() != this) return;
  m_pFocus = control;
  // The window's own focus arriving activates the control (WindowFocus).
  if (::GetFocus() != m_hWndPaint) ::SetFocus(m_hWndPaint);
  // Stops here if that happened, if a handler moved focus elsewhere, or if the manager was
  // destroyed, so set-focus is never sent twice.
  if (alive.expired() || m_pFocus != control || m_bFocusActive) return;
  m_bFocusActive = true;
  SendEvent(control, UIEVENT_SETFOCUS, m_ptLastMousePos);
  if (alive.expired()) return;
  SendNotify(control, DUI_MSGTYPE_SETFOCUS);
}

// Mirrors window focus onto the focused control. Only real transitions send events, so a repeated
// WM_SETFOCUS does nothing.
void CPaintManagerUI::WindowFocus(bool gained) {
  CControlUI* control = m_pFocus;
  if (!control || m_bFocusActive == gained) return;
  const std::weak_ptr<bool> alive = m_alive;
  m_bFocusActive = gained;
  SendEvent(control, gained ? UIEVENT_SETFOCUS : UIEVENT_KILLFOCUS, m_ptLastMousePos);
  if (alive.expired() || m_pFocus != control) return;
  SendNotify(control, gained ? DUI_MSGTYPE_SETFOCUS : DUI_MSGTYPE_KILLFOCUS);
}

// Tab stops are collected in tree order and cycle with wrap-around. With 3 stops and focus on the
// first, going backward picks (0 + 3 - 1) % 3 = 2, the last. With no current stop focused, forward
// starts at the first stop and backward at the last.
bool CPaintManagerUI::SetNextTabControl(bool forward) {
  std::vector<CControlUI*> stops;
  WalkTree(m_pRoot, [&stops](CControlUI* control) {
    if (control->IsVisible() && control->IsEnabled() && control->IsKeyboardEnabled() &&
        (control->GetControlFlags() & UIFLAG_TABSTOP)) {
      stops.push_back(control);
    }
  });
  if (stops.empty()) return false;
  const auto current = std::find(stops.begin(), stops.end(), m_pFocus);
  size_t next = 0;
  if (current == stops.end()) {
    next = forward ? 0 : stops.size() - 1;
  } else {
    const size_t at = static_cast<size_t>(current - stops.begin());
    next = forward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
  }
  SetFocus(stops[next]);
  return true;
}

// ---- timers, capture, invalidation ----

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT timerId, UINT elapse) {
  // Each control and timer id pair owns one window timer. Setting an existing pair again only
  // restarts it with the new interval.
  if (!control || !m_hWndPaint) return false;
  for (const TimerInfo& timer : m_aTimers) {
    if (timer.sender == control && timer.id == timerId) {
      return ::SetTimer(m_hWndPaint, timer.localId, elapse, nullptr) != 0;
    }
  }
  // The counter advances even if the window timer fails, so window ids are never reused: 0x10000,
  // then 0x10001, and so on.
  const UINT_PTR localId = kFirstControlTimer + m_nextTimerId++;
  if (!::SetTimer(m_hWndPaint, localId, elapse, nullptr)) return false;
  m_aTimers.push_back(TimerInfo{control, timerId, localId});
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT timerId) {
  for (auto it = m_aTimers.begin(); it != m_aTimers.end(); ++it) {
    if (it->sender == control && it->id == timerId) {
      if (m_hWndPaint) ::KillTimer(m_hWndPaint, it->localId);
      m_aTimers.erase(it);
      return true;
    }
  }
  return false;
}

// Removes every timer belonging to the control, as `ReapObjects` needs.
void CPaintManagerUI::KillTimer(CControlUI* control) {
  std::erase_if(m_aTimers, [this, control](const TimerInfo& timer) {
    if (timer.sender != control) return false;
    if (m_hWndPaint) ::KillTimer(m_hWndPaint, timer.localId);
    return true;
  });
}

void CPaintManagerUI::RemoveAllTimers() {
  for (const TimerInfo& timer : m_aTimers) {
    if (m_hWndPaint) ::KillTimer(m_hWndPaint, timer.localId);
  }
  m_aTimers.clear();
}

// `m_bMouseCapture` marks capture taken through this manager. `MouseLeave` and `SetCursorForPoint`
// test it.
void CPaintManagerUI::SetCapture() {
  ::SetCapture(m_hWndPaint);
  m_bMouseCapture = true;
}

void CPaintManagerUI::ReleaseCapture() {
  m_bMouseCapture = false;
  // Capture is released only if this window still holds it, so capture taken by another window is
  // left alone.
  if (::GetCapture() == m_hWndPaint) ::ReleaseCapture();
}

bool CPaintManagerUI::IsCaptured() const { return m_bMouseCapture; }
POINT CPaintManagerUI::GetMousePos() const { return m_ptLastMousePos; }

// Empty when the window is null or the query fails, because the rect starts zeroed.
SIZE CPaintManagerUI::GetClientSize() const {
  RECT client{};
  GetClientRect(m_hWndPaint, &client);
  return SIZE{client.right - client.left, client.bottom - client.top};
}

void CPaintManagerUI::NeedUpdate() { m_bUpdateNeeded = true; }

// FALSE leaves the background unerased; `Paint` clears what it needs.
void CPaintManagerUI::Invalidate(RECT& rc) {
  if (m_hWndPaint) InvalidateRect(m_hWndPaint, &rc, FALSE);
}

// ---- notifications and filters ----

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  // Null and duplicates are refused, so each notifier is called at most once per notification.
  if (!notifier ||
      std::find(m_aNotifiers.begin(), m_aNotifiers.end(), notifier) != m_aNotifiers.end()) {
    return false;
  }
  m_aNotifiers.push_back(notifier);
  return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  const size_t before = m_aNotifiers.size();
  std::erase(m_aNotifiers, notifier);
  return m_aNotifiers.size() != before;
}

// Every notification is stamped with the last mouse position and the tick count at sending. Queued
// ones are stamped again when `DeliverPending` sends them.
void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
  msg.ptMouse = m_ptLastMousePos;
  msg.dwTimestamp = GetTickCount();
  if (async) {
    // A copy is queued and sent after the current message handler returns.
    m_aAsyncNotify.push_back(msg);
    PostPending();
    return;
  }
  const std::weak_ptr<bool> alive = m_alive;
  // Iterates over a snapshot, so notifiers added during delivery wait for the next notification.
  const std::vector<INotifyUI*> notifiers = m_aNotifiers;
  for (INotifyUI* notifier : notifiers) {
    // A notifier may remove others, or end the window and this manager.
    if (alive.expired()) return;
    // Skips a notifier removed by an earlier one in this same delivery.
    if (std::find(m_aNotifiers.begin(), m_aNotifiers.end(), notifier) == m_aNotifiers.end())
      continue;
    notifier->Notify(msg);
  }
}

void CPaintManagerUI::SendNotify(CControlUI* control, LPCTSTR type, WPARAM wParam, LPARAM lParam,
                                 bool async) {
  TNotifyUI msg;
  msg.sType = type;
  msg.pSender = control;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, async);
}

namespace {

// Shared by the filter and accelerator lists: null and duplicates are refused, and the result
// tells whether the item was added.
template <typename T>
bool AddUnique(std::vector<T*>& list, T* item) {
  if (!item || std::find(list.begin(), list.end(), item) != list.end()) return false;
  list.push_back(item);
  return true;
}

template <typename T>
bool RemoveItem(std::vector<T*>& list, T* item) {
  const size_t before = list.size();
  std::erase(list, item);
  return list.size() != before;
}

}  // namespace

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) {
  return AddUnique(m_aPreMessageFilters, filter);
}
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
  return RemoveItem(m_aPreMessageFilters, filter);
}
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
  return AddUnique(m_aMessageFilters, filter);
}
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) {
  return RemoveItem(m_aMessageFilters, filter);
}
bool CPaintManagerUI::AddTranslateAccelerator(ITranslateAccelerator* translator) {
  return AddUnique(m_aTranslateAccelerators, translator);
}
bool CPaintManagerUI::RemoveTranslateAccelerator(ITranslateAccelerator* translator) {
  return RemoveItem(m_aTranslateAccelerators, translator);
}

// The first translator returning S_OK consumes the message. Destruction of the manager also counts
// as consumed, so the message goes no further.
bool CPaintManagerUI::TranslateAccelerator(LPMSG message) {
  const std::weak_ptr<bool> alive = m_alive;
  // A snapshot, re-checked against the live list, as in `SendNotify`.
  const auto translators = m_aTranslateAccelerators;
  for (ITranslateAccelerator* translator : translators) {
    if (alive.expired()) return true;
    if (std::find(m_aTranslateAccelerators.begin(), m_aTranslateAccelerators.end(), translator) ==
        m_aTranslateAccelerators.end()) {
      continue;
    }
    if (translator->TranslateAccelerator(message) == S_OK) return true;
  }
  return false;
}

void CPaintManagerUI::SetMouseMoveHelper(CMouseMoveHelper* helper) { m_pMouseMoveHelper = helper; }

namespace {

// Runs 'filters' (a copy) until one handles the message.
bool RunFilters(const std::vector<IMessageFilterUI*>& filters,
                const std::vector<IMessageFilterUI*>& live, const std::weak_ptr<bool>& alive,
                UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  for (IMessageFilterUI* filter : filters) {
    // Filters removed by an earlier filter are skipped.
    if (std::find(live.begin(), live.end(), filter) == live.end()) continue;
    bool handled = false;
    const LRESULT answer = filter->MessageHandler(message, wParam, lParam, handled);
    // If the manager was destroyed, the loop stops and reports handled, so the caller touches no
    // members.
    if (handled || alive.expired()) {
      result = answer;
      return true;
    }
  }
  return false;
}

}  // namespace

bool CPaintManagerUI::PreMessageHandler(UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT& result) {
  const std::weak_ptr<bool> alive = m_alive;
  const auto filters = m_aPreMessageFilters;
  return RunFilters(filters, m_aPreMessageFilters, alive, message, wParam, lParam, result);
}

bool CPaintManagerUI::TranslateMessage(const LPMSG message) {
  // True means the message was consumed and must not be dispatched.
  if (!message || !message->hwnd) return false;
  // The manager of the window, or of the nearest parent that has one.
  CPaintManagerUI* manager = nullptr;
  // Messages aimed at child windows are handled by the manager of the closest ancestor that has
  // one.
  for (HWND window = message->hwnd; window && !manager; window = GetParent(window)) {
    manager = FromWindow(window);
  }
  // Managers on another thread are skipped, since their state belongs to that thread.
  if (!manager || GetWindowThreadProcessId(manager->m_hWndPaint, nullptr) != GetCurrentThreadId()) {
    return false;
  }
  if (manager->TranslateAccelerator(message)) return true;
  LRESULT result = 0;
  return manager->PreMessageHandler(message->message, message->wParam, message->lParam, result);
}

// Runs until GetMessageW returns 0 on WM_QUIT. Messages the managers consume are never translated
// or dispatched.
void CPaintManagerUI::MessageLoop() {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0)) {
    if (!TranslateMessage(&message)) {
      ::TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// ---- pending work ----

void CPaintManagerUI::PostPending() {
  // At most one pending message is in flight; `DeliverPending` clears the flag.
  if (m_bPendingPosted || !m_hWndPaint || !IsWindow(m_hWndPaint)) return;
  m_bPendingPosted = PostMessageW(m_hWndPaint, kPendingMessage, 0, 0) != FALSE;
}

void CPaintManagerUI::DeliverPending() {
  // The flag is cleared first, so work queued during delivery posts a new message.
  m_bPendingPosted = false;
  std::vector<CControlUI*> cleanup;
  // Swapping the list out means controls queued while these are deleted wait for the next pass.
  cleanup.swap(m_aDelayedCleanup);
  for (CControlUI* control : cleanup) delete control;
  const std::weak_ptr<bool> alive = m_alive;
  // Notifications go out first-in first-out. Those queued during delivery are sent in this same
  // pass.
  while (!m_aAsyncNotify.empty() && !alive.expired()) {
    TNotifyUI msg = m_aAsyncNotify.front();
    m_aAsyncNotify.erase(m_aAsyncNotify.begin());
    SendNotify(msg, false);
  }
}

// ---- layout and painting ----

void CPaintManagerUI::UpdateLayout() {
  // Does nothing until a root, a window and a pending update all exist.
  if (!m_pRoot || !m_bUpdateNeeded || !m_hWndPaint) return;
  RECT client{};
  GetClientRect(m_hWndPaint, &client);
  // An empty client area, for example while minimised, leaves the update pending for later.
  if (IsRectEmpty(&client)) return;
  // Cleared before layout, so a `NeedUpdate` during layout schedules another pass.
  m_bUpdateNeeded = false;
  // A root that is itself stale is laid out to the full client rect; otherwise only its stale
  // descendants are.
  if (m_pRoot->IsUpdateNeeded()) {
    m_pRoot->SetPos(client, true);
  } else {
    LayOutPending(m_pRoot);
  }
  if (m_bFirstLayout) {
    m_bFirstLayout = false;
    // Sent once per attached root, after its first real layout.
    SendNotify(m_pRoot, DUI_MSGTYPE_WINDOWINIT);
  }
}

void CPaintManagerUI::Paint() {
  const std::weak_ptr<bool> alive = m_alive;
  // Layout may send WINDOWINIT, and a notifier may destroy the manager.
  UpdateLayout();
  if (alive.expired()) return;
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(m_hWndPaint, &paint);
  if (!dc) return;
  {
    Gdiplus::Graphics graphics(dc);
    if (graphics.GetLastStatus() == Gdiplus::Ok) {
      // What the root covers with an opaque background needs no clearing.
      if (!RootCoversOpaquely(m_pRoot, paint.rcPaint)) graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
      if (m_pRoot) m_pRoot->DoPaint(graphics, paint.rcPaint);
    }
  }
  EndPaint(m_hWndPaint, &paint);
}

void CPaintManagerUI::SyncSystemButtons(bool maximized) {
  std::vector<CButtonUI*> maximize;
  std::vector<CButtonUI*> restore;
  WalkTree(m_pRoot, [&](CControlUI* control) {
    // Collects buttons bound to the maximise and restore system commands.
    auto* button = static_cast<CButtonUI*>(control->GetInterface(DUI_CTR_BUTTON));
    if (!button) return;
    if (button->GetSysCommand() == SC_MAXIMIZE) maximize.push_back(button);
    if (button->GetSysCommand() == SC_RESTORE) restore.push_back(button);
  });
  // Only a pair swaps: a lone button stays usable.
  if (maximize.empty() || restore.empty()) return;
  for (CButtonUI* button : maximize) button->SetVisible(!maximized);
  for (CButtonUI* button : restore) button->SetVisible(maximized);
}

// ---- input ----

void CPaintManagerUI::SendEvent(CControlUI* control, int type, POINT point, WPARAM wParam,
                                LPARAM lParam, TCHAR key) {
  if (!control) return;
  TEventUI event;
  event.Type = type;
  event.pSender = control;
  event.dwTimestamp = GetTickCount();
  event.ptMouse = point;
  event.chKey = key;
  // Mouse events carry `MK_*` flags in `wParam`; other events read the live key state.
  event.wKeyState = (type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND)
                        ? static_cast<WORD>(wParam)
                        : KeyState();
  event.wParam = wParam;
  event.lParam = lParam;
  control->Event(event);
}

void CPaintManagerUI::MouseMove(POINT point, WPARAM keys) {
  // One TrackMouseEvent request covers hover and leave until WM_MOUSELEAVE resets the flag.
  if (!m_bMouseTracking) {
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_HOVER, m_hWndPaint,
                          HOVER_DEFAULT};
    m_bMouseTracking = TrackMouseEvent(&track) != FALSE;
  }
  m_ptLastMousePos = point;
  if (m_pMouseMoveHelper) {
    m_pMouseMoveHelper->DoMouseMove(point);
    // The helper is tested again after `DoMouseMove`. While it is capturing, controls get no hover
    // or move events.
    if (m_pMouseMoveHelper && m_pMouseMoveHelper->IsCapturing()) return;
  }
  const std::weak_ptr<bool> alive = m_alive;
  CControlUI* hover = FindControl(point);
  if (hover != m_pEventHover) {
    if (CControlUI* left = m_pEventHover) {
      m_pEventHover = nullptr;
      HideToolTip();
      SendEvent(left, UIEVENT_MOUSELEAVE, point, keys);
      if (alive.expired()) return;
      // The leave handler may have changed the tree, so the target is found again.
      hover = FindControl(point);
    }
    if (hover) {
      m_pEventHover = hover;
      SendEvent(hover, UIEVENT_MOUSEENTER, point, keys);
      if (alive.expired()) return;
      // The tooltip is scheduled only if the enter handler left hover on this control.
      if (m_pEventHover == hover) ScheduleToolTip(hover);
    }
  }
  // While a button is held, moves go to the pressed control even outside it.
  if (CControlUI* target = m_pEventClick ? m_pEventClick : m_pEventHover) {
    SendEvent(target, UIEVENT_MOUSEMOVE, point, keys);
  }
}

void CPaintManagerUI::MouseLeave() {
  m_bMouseTracking = false;
  HideToolTip();
  // While captured, hover is kept, so the pressed control still gets moves and its release.
  if (m_bMouseCapture) return;
  if (CControlUI* left = m_pEventHover) {
    m_pEventHover = nullptr;
    SendEvent(left, UIEVENT_MOUSELEAVE, m_ptLastMousePos);
  }
}

// Focuses the control under the point, then captures the mouse for it, so the matching `ButtonUp`
// reaches it wherever the release happens.
void CPaintManagerUI::ButtonDown(UINT message, POINT point, WPARAM keys) {
  m_ptLastMousePos = point;
  HideToolTip();
  if (m_pMouseMoveHelper) {
    m_pMouseMoveHelper->DoButtonDown(point);
    if (m_pMouseMoveHelper && m_pMouseMoveHelper->IsCapturing()) return;
  }
  CControlUI* control = FindControl(point);
  if (!control) return;
  const std::weak_ptr<bool> alive = m_alive;
  control->SetFocus();
  if (alive.expired()) return;
  // Focus changes may have removed the control.
  control = FindControl(point);
  if (!control) return;
  m_pEventClick = control;
  SetCapture();
  SendEvent(control, message == WM_LBUTTONDBLCLK ? UIEVENT_DBLCLICK : UIEVENT_BUTTONDOWN, point,
            keys);
}

void CPaintManagerUI::ButtonUp(POINT point, WPARAM keys) {
  m_ptLastMousePos = point;
  if (m_pMouseMoveHelper) {
    // Whether the helper was capturing is read before `DoButtonUp`, because that call may end the
    // capture.
    const bool helperHeld = m_pMouseMoveHelper->IsCapturing() != 0;
    m_pMouseMoveHelper->DoButtonUp(point);
    if (helperHeld) {
      ReleaseCapture();
      m_pEventClick = nullptr;
      return;
    }
  }
  CControlUI* control = m_pEventClick;
  if (!control) return;
  m_pEventClick = nullptr;
  // Released before the event, so a handler may start a new capture.
  ReleaseCapture();
  SendEvent(control, UIEVENT_BUTTONUP, point, keys);
}

// Right button down focuses the control and sends RBUTTONDOWN. Right button up sends CONTEXTMENU
// to the control under the pointer.
void CPaintManagerUI::RightButton(UINT message, POINT point, WPARAM keys) {
  m_ptLastMousePos = point;
  HideToolTip();
  CControlUI* control = FindControl(point);
  if (!control) return;
  if (message == WM_RBUTTONDOWN) {
    const std::weak_ptr<bool> alive = m_alive;
    control->SetFocus();
    if (alive.expired()) return;
    if ((control = FindControl(point))) SendEvent(control, UIEVENT_RBUTTONDOWN, point, keys);
    return;
  }
  SendEvent(control, UIEVENT_CONTEXTMENU, point, keys);
}

// Returning true tells WM_SETCURSOR the cursor is handled. While captured, that keeps the current
// cursor without asking any control.
bool CPaintManagerUI::SetCursorForPoint() {
  if (m_bMouseCapture) return true;
  POINT point{};
  GetCursorPos(&point);
  ScreenToClient(m_hWndPaint, &point);
  CControlUI* control = FindControl(point);
  // Only controls flagged `UIFLAG_SETCURSOR` choose a cursor; otherwise the default handling runs.
  if (!control || !(control->GetControlFlags() & UIFLAG_SETCURSOR)) return false;
  SendEvent(control, UIEVENT_SETCURSOR, point);
  return true;
}

// ---- tooltips ----

void CPaintManagerUI::ScheduleToolTip(CControlUI* control) {
  // The previous target is dropped even when the new control has no tooltip.
  m_pToolTipControl = nullptr;
  if (!control || control->GetToolTip().IsEmpty()) return;
  m_pToolTipControl = control;
  ::SetTimer(m_hWndPaint, kToolTipTimer, kToolTipDelayMs, nullptr);
}

// Reuses a live tooltip window, or asks the paint window for one through `UIMSG_CREATE_TOOLTIP`.
// Either the out parameter or the return value may supply it; a supplied window is not owned. Only
// a window created here with `CToolTipWnd::CreateFor` is destroyed by this manager.
HWND CPaintManagerUI::ToolTipWindow() {
  if (m_hwndTooltip && IsWindow(m_hwndTooltip)) return m_hwndTooltip;
  m_hwndTooltip = nullptr;
  HWND supplied = nullptr;
  const LRESULT answer =
      SendMessageW(m_hWndPaint, UIMSG_CREATE_TOOLTIP, 0, reinterpret_cast<LPARAM>(&supplied));
  if (!supplied && answer) supplied = reinterpret_cast<HWND>(answer);
  if (supplied && IsWindow(supplied)) {
    m_hwndTooltip = supplied;
    m_bOwnToolTip = false;
    return m_hwndTooltip;
  }
  m_hwndTooltip = CToolTipWnd::CreateFor(m_hWndPaint);
  m_bOwnToolTip = m_hwndTooltip != nullptr;
  return m_hwndTooltip;
}

void CPaintManagerUI::ShowToolTip() {
  CControlUI* control = m_pToolTipControl;
  // Shown only if the pointer still rests on the control the timer was set for.
  if (!control || control != m_pEventHover) return;
  const CStdString text = control->GetToolTip();
  if (text.IsEmpty()) return;
  HWND tip = ToolTipWindow();
  // The tooltip window needs its own manager and root. Without them, nothing is shown.
  CPaintManagerUI* tipManager = FromWindow(tip);
  if (!tipManager || !tipManager->GetRoot()) return;
  if (CControlUI* hint = tipManager->FindControl(u"ToolTipHint")) hint->SetText(text);
  SIZE size = tipManager->GetRoot()->EstimateSize(SIZE{kMaxToolTipWidth, 4096});
  if (size.cx <= 0 || size.cy <= 0) {
    const SIZE measured =
        CRenderEngine::MeasureText(tipManager, text, -1, DT_WORDBREAK, kMaxToolTipWidth);
    // If the layout gives no size, the text is measured at the maximum tooltip width and padded by
    // 16 by 12.
    size = SIZE{measured.cx + 16, measured.cy + 12};
  }
  POINT cursor{};
  GetCursorPos(&cursor);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& area = monitor.rcWork;
  // Below the pointer, kept on the screen.
  int x = std::min<int>(cursor.x, area.right - size.cx);
  int y = cursor.y + 20;
  if (y + size.cy > area.bottom) y = cursor.y - size.cy - 4;
  x = std::max<int>(x, area.left);
  y = std::max<int>(y, area.top);
  SetWindowPos(tip, HWND_TOPMOST, x, y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  m_bToolTipShown = true;
}

void CPaintManagerUI::HideToolTip() {
  // Also cancels a tooltip still waiting on its delay.
  if (m_hWndPaint) ::KillTimer(m_hWndPaint, kToolTipTimer);
  if (m_bToolTipShown && m_hwndTooltip && IsWindow(m_hwndTooltip)) {
    SetWindowPos(m_hwndTooltip, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  }
  m_bToolTipShown = false;
}

// ---- the window procedure's part ----

bool CPaintManagerUI::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (!m_hWndPaint) return false;
  const std::weak_ptr<bool> alive = m_alive;
  {
    const auto filters = m_aMessageFilters;
    // Filters see every message first. One that handles it stops all processing below.
    if (RunFilters(filters, m_aMessageFilters, alive, message, wParam, lParam, result)) return true;
  }
  switch (message) {
    case kPendingMessage:
      DeliverPending();
      result = 0;
      return true;
    // Returning false lets the window's own handling decide the close.
    case WM_CLOSE:
      // Input state goes; the window decides whether it closes.
      HideToolTip();
      m_pEventClick = nullptr;
      if (CControlUI* left = m_pEventHover) {
        m_pEventHover = nullptr;
        SendEvent(left, UIEVENT_MOUSELEAVE, m_ptLastMousePos);
      }
      return false;
    case WM_DESTROY: {
      HideToolTip();
      RemoveAllTimers();
      // Only a tooltip window this manager created is destroyed.
      if (m_bOwnToolTip && m_hwndTooltip && IsWindow(m_hwndTooltip)) DestroyWindow(m_hwndTooltip);
      m_hwndTooltip = nullptr;
      // Handles are reused: a later window must not find this manager.
      auto& settings = TheSettings();
      std::lock_guard lock(settings.mutex);
      std::erase(settings.managers, this);
      return false;
    }
    case WM_SETTEXT: {
      // Labels that show the window's text follow it; the window keeps it.
      const auto* text = reinterpret_cast<LPCTSTR>(lParam);
      WalkTree(m_pRoot, [text](CControlUI* control) {
        auto* label = static_cast<CLabelUI*>(control->GetInterface(DUI_CTR_LABEL));
        if (label && label->IsWindowTitle()) label->SetText(text);
      });
      return false;
    }
    case WM_ERASEBKGND:
      // Nonzero claims the erase was done; `Paint` clears the surface itself.
      result = 1;
      return true;
    case WM_PAINT:
      Paint();
      result = 0;
      return true;
    case WM_SIZE:
      // A minimised window has no client area to lay out.
      if (wParam == SIZE_MINIMIZED) return false;
      SyncSystemButtons(wParam == SIZE_MAXIMIZED);
      if (m_pFocus) SendEvent(m_pFocus, UIEVENT_WINDOWSIZE, m_ptLastMousePos);
      // The focused control's handler may have destroyed the manager; the message is still
      // reported as handled.
      if (alive.expired()) return true;
      if (m_pRoot) {
        m_pRoot->NeedUpdate();
        m_bUpdateNeeded = true;
        UpdateLayout();
      }
      result = 0;
      return true;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      if (!info) return false;
      // Only positive stored limits override the system's; zero leaves that bound alone.
      if (m_szMinWindow.cx > 0) info->ptMinTrackSize.x = m_szMinWindow.cx;
      if (m_szMinWindow.cy > 0) info->ptMinTrackSize.y = m_szMinWindow.cy;
      if (m_szMaxWindow.cx > 0) info->ptMaxTrackSize.x = m_szMaxWindow.cx;
      if (m_szMaxWindow.cy > 0) info->ptMaxTrackSize.y = m_szMaxWindow.cy;
      return false;
    }
    case WM_TIMER: {
      if (wParam == kToolTipTimer) {
        ::KillTimer(m_hWndPaint, kToolTipTimer);
        ShowToolTip();
        result = 0;
        return true;
      }
      for (const TimerInfo& timer : m_aTimers) {
        if (timer.localId == wParam) {
          // Copied because the timer handler may kill timers, which changes `m_aTimers` under the
          // loop.
          const TimerInfo fired = timer;
          SendEvent(fired.sender, UIEVENT_TIMER, m_ptLastMousePos, fired.id);
          result = 0;
          return true;
        }
      }
      // Timers not registered here go to the window's own handling.
      return false;
    }
    case WM_MOUSEHOVER:
      if (m_pToolTipControl && m_pToolTipControl == m_pEventHover) ShowToolTip();
      return false;
    case WM_MOUSELEAVE:
      MouseLeave();
      return false;
    case WM_MOUSEMOVE:
      MouseMove(PointFromParam(lParam), wParam);
      return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      ButtonDown(message, PointFromParam(lParam), wParam);
      return false;
    case WM_LBUTTONUP:
      ButtonUp(PointFromParam(lParam), wParam);
      return false;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      RightButton(message, PointFromParam(lParam), wParam);
      return false;
    case WM_MOUSEWHEEL: {
      POINT point = PointFromParam(lParam);
      // Wheel messages carry screen coordinates, unlike the other mouse messages here.
      ScreenToClient(m_hWndPaint, &point);
      HideToolTip();
      if (CControlUI* control = FindControl(point)) {
        SendEvent(control, UIEVENT_SCROLLWHEEL, point, wParam, lParam);
      }
      return false;
    }
    case WM_SETCURSOR:
      // Only the client area is handled; borders and caption keep the system cursors.
      if ((lParam & 0xFFFF) != HTCLIENT) return false;
      if (!SetCursorForPoint()) return false;
      result = TRUE;
      return true;
    case WM_SETFOCUS:
      WindowFocus(true);
      return false;
    case WM_KILLFOCUS:
      HideToolTip();
      WindowFocus(false);
      return false;
    case WM_KEYDOWN:
      HideToolTip();
      // Keys reach controls only while one has focus. Without one, Tab does not move focus either.
      if (!m_pFocus) return false;
      if (wParam == VK_TAB) {
        // Shift+Tab moves backward.
        SetNextTabControl((GetKeyState(VK_SHIFT) & 0x8000) == 0);
        result = 0;
        return true;
      }
      SendEvent(m_pFocus, UIEVENT_KEYDOWN, m_ptLastMousePos, wParam, lParam,
                static_cast<TCHAR>(wParam));
      return false;
    case WM_KEYUP:
      if (m_pFocus) {
        SendEvent(m_pFocus, UIEVENT_KEYUP, m_ptLastMousePos, wParam, lParam,
                  static_cast<TCHAR>(wParam));
      }
      return false;
    case WM_CHAR:
      if (m_pFocus) {
        SendEvent(m_pFocus, UIEVENT_CHAR, m_ptLastMousePos, wParam, lParam,
                  static_cast<TCHAR>(wParam));
      }
      return false;
    default:
      return false;
  }
}

}  // namespace DuiLib
