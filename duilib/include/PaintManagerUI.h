// CPaintManagerUI: the toolkit side of one window. It holds the window's
// control tree (the root given to AttachDialog, which it owns), lays it out
// when the window's size or a control's layout changes, paints what is
// invalid into the window's back buffer, turns window messages into control
// events (mouse, keys, focus, cursor, timers, tooltips) and sends
// notifications to the window's notifiers. It also keeps the window
// attributes that skins give (size, caption, size box, round corner, ...),
// the skin's fonts and default attributes, and the images it has loaded.
//
// Process-wide: the skin folder and the set of live managers (the message
// loop's TranslateMessage finds a window's manager there).
//
// Threads: a manager and its controls belong to the thread that owns the
// window; the static settings may be set by any thread before windows exist.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "ControlUI.h"
#include "GdiplusGraphics.h"
#include "MouseMoveHelper.h"
#include "StdString.h"
#include "UIDefine.h"
#include "UIEvent.h"
#include "UIInterfaces.h"

struct _cairo_surface;

namespace DuiLib {

struct TFontInfo {
  CStdString sFontName;  // family; empty: the toolkit's default family
  int iSize = 0;         // pixels; 0: the default size
  bool bBold = false;
  bool bUnderline = false;
  bool bItalic = false;
};

// A loaded skin image: premultiplied ARGB, owned by the manager.
struct TImageInfo {
  _cairo_surface* surface = nullptr;
  int nX = 0;  // width
  int nY = 0;  // height
};

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // Binds the manager to its window (once) and registers it process-wide.
  void Init(HWND window);
  HWND GetPaintWindow() const;
  // The tooltip window shown last, or null.
  HWND GetTooltipWindow() const;

  // Process-wide settings. The skin folder ends with '/'; by default it is
  // "resources/skin/" beside the toolkit's own library.
  static HINSTANCE GetInstance();
  static void SetInstance(HINSTANCE instance);
  static CStdString GetInstancePath();
  static CStdString GetResourcePath();
  static void SetResourcePath(LPCTSTR path);

  // Window attributes (skin "Window" element).
  SIZE GetInitSize() const;  // "size"
  void SetInitSize(int cx, int cy);
  RECT& GetSizeBox();  // "sizebox": widths of the sizing border
  void SetSizeBox(RECT& sizeBox);
  // "caption": left, top and bottom in client coordinates; right is the
  // distance from the client area's right edge (0: up to the edge). A client
  // point is in the caption when left <= x < width - right and
  // top <= y < bottom.
  RECT& GetCaptionRect();
  void SetCaptionRect(RECT& caption);
  SIZE GetRoundCorner() const;  // "roundcorner": corner ellipse
  void SetRoundCorner(int cx, int cy);
  SIZE GetMinInfo() const;  // "mininfo": smallest window size (0: none)
  void SetMinInfo(int cx, int cy);
  SIZE GetMaxInfo() const;  // "maxinfo": largest window size (0: none)
  void SetMaxInfo(int cx, int cy);
  // "padding": space around the window's content that the window adds to
  // its size (drawn by the skin's padding controls).
  RECT GetWindowPadding() const;
  void SetWindowPadding(RECT padding);
  // "relativepos": where the window goes relative to its reference (owner
  // or work area), and "anchor": how (1 top-left, 2 bottom-right, else none).
  POINT GetRelativePos() const;
  void SetRelativePos(int x, int y);
  int GetWindowAnchor() const;
  void SetWindowAnchor(int anchor);
  // "icon": an image file under the skin folder.
  LPCTSTR GetWindowIcon() const;
  void SetWindowIcon(LPCTSTR icon);
  // "title": the window text the skin asks for.
  LPCTSTR GetWindowTitle() const;
  void SetWindowTitle(LPCTSTR title);
  // "toolwindow": the window is a tool window (no taskbar entry).
  bool IsToolWindow() const;
  void SetToolWindow(bool toolWindow);

  // Default text colours of controls without their own.
  DWORD GetDefaultFontColor() const;
  void SetDefaultFontColor(DWORD color);
  DWORD GetDefaultDisabledColor() const;
  void SetDefaultDisabledColor(DWORD color);
  DWORD GetDefaultSelectedBkColor() const;
  void SetDefaultSelectedBkColor(DWORD color);

  // Fonts of the skin, by index in the order added; -1 is the default font.
  int AddFont(LPCTSTR name, int size, bool bold, bool underline, bool italic);
  void SetDefaultFont(LPCTSTR name, int size, bool bold, bool underline, bool italic);
  // Index out of range: the default font. Never null.
  const TFontInfo* GetFontInfo(int index) const;
  int GetFontCount() const;

  // An image under the skin folder (or an absolute path), loaded once; null
  // when it cannot be read (logged once).
  const TImageInfo* GetImage(LPCTSTR name);
  void RemoveAllImages();

  // Attributes every control of a class gets before its own (skin
  // "Default" elements), keyed by the skin's class name ("Button").
  void AddDefaultAttributeList(LPCTSTR controlName, LPCTSTR attributeList);
  LPCTSTR GetDefaultAttributeList(LPCTSTR controlName) const;
  void RemoveAllDefaultAttributeList();

  // Makes 'root' the window's control tree (null: an empty window) and
  // initialises its controls. The manager owns the root and deletes it when
  // it is replaced or the manager goes: with 'delayedDelete' after the
  // message being handled, else at once.
  bool AttachDialog(CControlUI* root, bool delayedDelete = true);
  // Gives 'control' (and its children) this manager and runs their Init.
  bool InitControls(CControlUI* control, CControlUI* parent = nullptr);
  // Forgets every reference to 'control' (hover, capture, focus, timers,
  // queued notifications): called when a control goes away.
  void ReapObjects(CControlUI* control);
  // Deletes 'control' after the message being handled.
  bool AddDelayedCleanup(CControlUI* control);

  CControlUI* GetRoot() const;
  // The topmost visible, mouse-enabled control at a client point.
  CControlUI* FindControl(POINT point);
  // The first control of that name in the tree.
  CControlUI* FindControl(LPCTSTR name) const;
  CControlUI* FindSubControlByPoint(CControlUI* parent, POINT point) const;
  CControlUI* FindSubControlByName(CControlUI* parent, LPCTSTR name) const;

  // Keyboard focus among the controls (the window's own focus follows).
  CControlUI* GetFocus() const;
  void SetFocus(CControlUI* control);
  bool SetNextTabControl(bool forward = true);

  // Control timers: UIEVENT_TIMER with wParam = the control's timer id.
  bool SetTimer(CControlUI* control, UINT timerId, UINT elapse);
  bool KillTimer(CControlUI* control, UINT timerId);
  void KillTimer(CControlUI* control);
  void RemoveAllTimers();

  void SetCapture();
  void ReleaseCapture();
  bool IsCaptured() const;
  POINT GetMousePos() const;
  SIZE GetClientSize() const;

  // Layout is done lazily: NeedUpdate asks for a pass before the next paint
  // or hit test.
  void NeedUpdate();
  void Invalidate(RECT& rc);

  bool AddNotifier(INotifyUI* notifier);
  bool RemoveNotifier(INotifyUI* notifier);
  // Asynchronous notifications are delivered from the window's message loop.
  void SendNotify(TNotifyUI& msg, bool async = false);
  void SendNotify(CControlUI* control, LPCTSTR type, WPARAM wParam = 0, LPARAM lParam = 0,
                  bool async = false);

  bool AddPreMessageFilter(IMessageFilterUI* filter);
  bool RemovePreMessageFilter(IMessageFilterUI* filter);
  bool AddMessageFilter(IMessageFilterUI* filter);
  bool RemoveMessageFilter(IMessageFilterUI* filter);
  bool AddTranslateAccelerator(ITranslateAccelerator* translator);
  bool RemoveTranslateAccelerator(ITranslateAccelerator* translator);
  bool TranslateAccelerator(LPMSG message);
  // Not owned; null removes it.
  void SetMouseMoveHelper(CMouseMoveHelper* helper);

  // The window procedure's part: true when the manager handled the message
  // (its result in 'result').
  bool MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // The pre-message filters' part, from TranslateMessage.
  bool PreMessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

  // For message loops: gives the message to the manager of its window (or
  // of the window's top-level parent) first; true when it was consumed.
  static bool TranslateMessage(const LPMSG message);
  // GetMessage / TranslateMessage / DispatchMessage until WM_QUIT.
  static void MessageLoop();
  // The live manager of a window of this process, or null.
  static CPaintManagerUI* FromWindow(HWND window);

 private:
  struct TimerInfo {
    CControlUI* sender = nullptr;
    UINT id = 0;
    UINT_PTR localId = 0;
  };

  void UpdateLayout();
  void Paint();
  void DeliverPending();
  void PostPending();
  void DropRoot();
  void SendEvent(CControlUI* control, int type, POINT point, WPARAM wParam = 0, LPARAM lParam = 0,
                 TCHAR key = 0);
  void MouseMove(POINT point, WPARAM keys);
  void MouseLeave();
  void ButtonDown(UINT message, POINT point, WPARAM keys);
  void ButtonUp(POINT point, WPARAM keys);
  void RightButton(UINT message, POINT point, WPARAM keys);
  bool SetCursorForPoint();
  void WindowFocus(bool gained);
  void SyncSystemButtons(bool maximized);
  void ScheduleToolTip(CControlUI* control);
  void ShowToolTip();
  void HideToolTip();
  HWND ToolTipWindow();

  // Expires when the manager goes: handlers that call out (events,
  // notifiers, filters) check it before touching the manager again.
  std::shared_ptr<bool> m_alive;
  HWND m_hWndPaint = nullptr;
  CControlUI* m_pRoot = nullptr;
  bool m_bRootDelayedDelete = true;
  CControlUI* m_pFocus = nullptr;
  bool m_bFocusActive = false;
  CControlUI* m_pEventHover = nullptr;
  CControlUI* m_pEventClick = nullptr;
  CControlUI* m_pToolTipControl = nullptr;
  HWND m_hwndTooltip = nullptr;
  bool m_bOwnToolTip = false;
  bool m_bToolTipShown = false;
  POINT m_ptLastMousePos{-1, -1};
  bool m_bMouseCapture = false;
  bool m_bMouseTracking = false;
  bool m_bUpdateNeeded = false;
  bool m_bFirstLayout = true;
  bool m_bPendingPosted = false;
  CMouseMoveHelper* m_pMouseMoveHelper = nullptr;

  SIZE m_szInitWindowSize{};
  RECT m_rcSizeBox{};
  RECT m_rcCaption{};
  SIZE m_szRoundCorner{};
  SIZE m_szMinWindow{};
  SIZE m_szMaxWindow{};
  RECT m_rcWindowPadding{};
  POINT m_ptRelativePos{};
  int m_nWindowAnchor = 0;
  CStdString m_sWindowIcon;
  CStdString m_sWindowTitle;
  bool m_bToolWindow = false;

  DWORD m_dwDefaultFontColor = 0xFF1F2328;
  DWORD m_dwDefaultDisabledColor = 0xFFA0A6AE;
  DWORD m_dwDefaultSelectedBkColor = 0xFFCCE4FF;
  TFontInfo m_DefaultFont;
  std::vector<TFontInfo> m_aFonts;
  std::map<std::u16string, TImageInfo> m_mImages;
  std::map<std::u16string, std::u16string> m_mDefaultAttributes;

  std::vector<INotifyUI*> m_aNotifiers;
  std::vector<IMessageFilterUI*> m_aPreMessageFilters;
  std::vector<IMessageFilterUI*> m_aMessageFilters;
  std::vector<ITranslateAccelerator*> m_aTranslateAccelerators;
  std::vector<TimerInfo> m_aTimers;
  UINT_PTR m_nextTimerId = 0x1000;
  std::vector<TNotifyUI> m_aAsyncNotify;
  std::vector<CControlUI*> m_aDelayedCleanup;
};

}  // namespace DuiLib
