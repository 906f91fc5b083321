// CWindowWnd: a window of the platform layer driven by a C++ object. The
// object registers its window class (GetWindowClassName), creates the
// window, and receives its messages in HandleMessage, whose default is
// DefWindowProcW. OnFinalMessage runs after WM_NCDESTROY, when the handle
// is gone (objects that own themselves delete themselves there).
//
// Threads: the object belongs to the thread that creates the window.
#pragma once

#include "UIDefine.h"

namespace DuiLib {

class CWindowWnd {
 public:
  CWindowWnd();
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const;
  operator HWND() const;  // NOLINT(google-explicit-constructor)

  // Registers the class once per process (a class already there is fine).
  bool RegisterWindowClass();

  // Null on failure (logged). A parent makes a popup owned by it, or a child
  // window with WS_CHILD.
  HWND Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, const RECT rc,
              HMENU menu = nullptr);
  HWND Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT,
              HMENU menu = nullptr);
  // Shows (activating it when 'takeFocus') or hides the window.
  void ShowWindow(bool show = true, bool takeFocus = true);
  // Shows the window and disables its owner until the window is closed;
  // runs a message loop meanwhile. Returns the code given to Close. A
  // WM_QUIT ends the loop early and is posted again for the outer loop.
  UINT ShowModal();
  // Posts WM_CLOSE with 'result' (what ShowModal returns).
  void Close(UINT result = IDOK);
  // Centres over the owner when it is visible, else in the work area.
  void CenterWindow();

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Sizes the client area; -1 keeps a dimension.
  void ResizeClient(int cx = -1, int cy = -1);

 protected:
  virtual LPCTSTR GetWindowClassName() const = 0;
  // CS_DBLCLKS unless a window says otherwise.
  virtual UINT GetClassStyle() const;
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void OnFinalMessage(HWND window);

  static LRESULT CALLBACK __WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND m_hWnd = nullptr;
  WNDPROC m_OldWndProc = DefWindowProcW;
};

}  // namespace DuiLib
