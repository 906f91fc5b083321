// WindowDefaultImpl: the base of every top-level window of the module (web
// windows and popups). A borderless DuiLib window with its own paint
// manager, built from a skin file, with its own hit testing for the caption
// and the sizing border. It routes window messages to overridable handlers,
// filters Return, Escape, F5 and F12 for all windows, places itself by the
// skin's anchor, runs a modal loop, and answers the toolkit's requests for
// popups (tooltip, combo drop-down, edit context menu) with the module's own.
//
// UI thread only (the thread that creates the window). Derived windows
// that own themselves delete themselves in OnFinalMessage.
#pragma once

#include <functional>

#include "ControlUtil.h"
#include "ThreadChecker.h"
#include "UIlib.h"

// Private window messages of the module's windows.
constexpr UINT kRunOnWindowMessage = 0x84D;  // wParam: WindowTask*, run (not deleted)
constexpr UINT kCreateTooltipMessage = DuiLib::UIMSG_CREATE_TOOLTIP;      // 0x590
constexpr UINT kCreateComboDropMessage = DuiLib::UIMSG_CREATE_COMBODROP;  // 0x591
constexpr UINT kEditContextMenuMessage = DuiLib::UIMSG_EDIT_CONTEXTMENU;  // 0x592

using WindowTask = std::function<void()>;

class WindowDefaultImpl : public DuiLib::CWindowWnd,
                          public DuiLib::INotifyUI,
                          public DuiLib::IMessageFilterUI,
                          public DuiLib::IDialogBuilderCallback {
 public:
  static constexpr const char16_t* kWindowName = u"ZELL Window";
  static constexpr DWORD kStyle = WS_POPUP | WS_CLIPCHILDREN;
  static constexpr DWORD kExStyle = WS_EX_TOOLWINDOW;

  WindowDefaultImpl();
  ~WindowDefaultImpl() override;

  virtual HWND Create(HWND parent, bool delayedDelete);
  virtual HWND Create(HWND parent, int x, int y, int cx, int cy, bool delayedDelete);
  // For popups: logs the geometry, creates with the given styles.
  HWND CreatePopup(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x, int y, int cx,
                   int cy);
  virtual void ShowWindow(bool show = true, bool takeFocus = true);
  virtual bool ShowModal();
  // The parent, else the owner.
  HWND GetOwnerWindow() const;

  DuiLib::CPaintManagerUI& PaintManager() { return m_pm; }

  // INotifyUI, IMessageFilterUI (the key filter), IDialogBuilderCallback.
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR className) override;

 protected:
  LPCTSTR GetWindowClassName() const override;
  virtual LPCTSTR GetSkinFile();
  // After the skin is built.
  virtual void Init();
  void OnFinalMessage(HWND window) override;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Handlers: 'handled' starts true for the messages routed here; leaving it
  // false hands the message on to the paint manager and the default.
  virtual LRESULT OnCreate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcActivate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnGetMinMaxInfo(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSize(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcHitTest(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnWindowPosChanging(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnIMEComposition(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSysCommand(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnEnterSizeMove(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnExitSizeMove(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  // Overridable handlers the base leaves to default processing.
  virtual LRESULT OnSizing(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcLButtonDblClk(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSetFocus(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnKillFocus(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnKeyDown(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnMouseMove(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnLButtonDblClk(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnWindowPosChanged(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  // Private messages (0x84D, 0x590, 0x591, 0x592).
  virtual LRESULT HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

  // The key filter's hooks: Return and Escape go to ResponseDefaultKeyEvent
  // (Escape closes the window), F5 and F12 to the refresh and
  // developer-tools hooks (empty here). Non-zero consumes the key.
  virtual LRESULT ResponseDefaultKeyEvent(WPARAM key);
  virtual LRESULT ResponseRefresh();
  virtual LRESULT ResponseDevTools();

  // Hit test of a client point (caption, sizing border).
  virtual LRESULT HitTest(POINT client);
  // Whether a client point lies in the skin's caption (its right edge is a
  // distance from the window's right edge).
  bool InCaption(POINT client) const;

  void BuildWindow();
  void PlaceByAnchor();

  DuiLib::CPaintManagerUI m_pm;
  bool m_bDelayedDelete = true;
  CDragHelper m_dragHelper;
  WINDOWPOS m_lastPosition{};
  DuiLib::CDialogBuilder m_builder;
  VISTRA_THREAD_CHECKER(m_threadChecker);
};
