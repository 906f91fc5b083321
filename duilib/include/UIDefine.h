// Types, flags and names the toolkit shares with its users: text types (the
// toolkit is built for UTF-16, as DuiLib's Unicode build), control flags,
// find flags, control states, event types, notification names, text styles
// and the window messages with which controls ask their window for popups.
#pragma once

#include "Win32.h"

using TCHAR = WCHAR;
using LPTSTR = WCHAR*;
using LPCTSTR = const WCHAR*;
#ifndef _T
#define _T(text) u##text
#endif

using HRESULT = LONG;
#ifndef S_OK
#define S_OK (static_cast<HRESULT>(0))
#endif
#ifndef S_FALSE
#define S_FALSE (static_cast<HRESULT>(1))
#endif
#ifndef E_NOTIMPL
#define E_NOTIMPL (static_cast<HRESULT>(0x80004001u))
#endif
#ifndef E_FAIL
#define E_FAIL (static_cast<HRESULT>(0x80004005u))
#endif

#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef WM_APP
#define WM_APP 0x8000u
#endif
#ifndef WM_CONTEXTMENU
#define WM_CONTEXTMENU 0x007Bu
#endif

// Text styles, as DrawText takes them.
#ifndef DT_TOP
#define DT_TOP 0x0000u
#define DT_LEFT 0x0000u
#define DT_CENTER 0x0001u
#define DT_RIGHT 0x0002u
#define DT_VCENTER 0x0004u
#define DT_BOTTOM 0x0008u
#define DT_WORDBREAK 0x0010u
#define DT_SINGLELINE 0x0020u
#define DT_CALCRECT 0x0400u
#define DT_NOPREFIX 0x0800u
#define DT_END_ELLIPSIS 0x8000u
#endif

namespace DuiLib {

// Control flags (CControlUI::GetControlFlags).
constexpr UINT UIFLAG_TABSTOP = 0x00000001;
constexpr UINT UIFLAG_SETCURSOR = 0x00000002;  // the control sets its own cursor
constexpr UINT UIFLAG_WANTRETURN = 0x00000004;

// CControlUI::FindControl flags.
constexpr UINT UIFIND_ALL = 0x00000000;
constexpr UINT UIFIND_VISIBLE = 0x00000001;
constexpr UINT UIFIND_ENABLED = 0x00000002;
constexpr UINT UIFIND_HITTEST = 0x00000004;
constexpr UINT UIFIND_TOP_FIRST = 0x00000008;
constexpr UINT UIFIND_ME_FIRST = 0x80000000;

// Control states (button and edit painting).
constexpr UINT UISTATE_FOCUSED = 0x00000001;
constexpr UINT UISTATE_SELECTED = 0x00000002;
constexpr UINT UISTATE_DISABLED = 0x00000004;
constexpr UINT UISTATE_HOT = 0x00000008;
constexpr UINT UISTATE_PUSHED = 0x00000010;
constexpr UINT UISTATE_READONLY = 0x00000020;
constexpr UINT UISTATE_CAPTURED = 0x00000040;

// TEventUI::Type.
enum EVENTTYPE_UI {
  UIEVENT__FIRST = 1,
  UIEVENT__KEYBEGIN,
  UIEVENT_KEYDOWN,
  UIEVENT_KEYUP,
  UIEVENT_CHAR,
  UIEVENT_SYSKEY,
  UIEVENT__KEYEND,
  UIEVENT__MOUSEBEGIN,
  UIEVENT_MOUSEMOVE,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_MOUSEHOVER,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_RBUTTONDOWN,
  UIEVENT_DBLCLICK,
  UIEVENT_CONTEXTMENU,
  UIEVENT_SCROLLWHEEL,
  UIEVENT__MOUSEEND,
  UIEVENT_KILLFOCUS,
  UIEVENT_SETFOCUS,
  UIEVENT_WINDOWSIZE,
  UIEVENT_SETCURSOR,
  UIEVENT_TIMER,
  UIEVENT_NOTIFY,
  UIEVENT_COMMAND,
  UIEVENT__LAST,
};

// Notification names (TNotifyUI::sType).
#define DUI_MSGTYPE_WINDOWINIT (_T("windowinit"))
#define DUI_MSGTYPE_CLICK (_T("click"))
#define DUI_MSGTYPE_SETFOCUS (_T("setfocus"))
#define DUI_MSGTYPE_KILLFOCUS (_T("killfocus"))
#define DUI_MSGTYPE_TEXTCHANGED (_T("textchanged"))
#define DUI_MSGTYPE_RETURN (_T("return"))
#define DUI_MSGTYPE_ITEMSELECT (_T("itemselect"))
#define DUI_MSGTYPE_ITEMCLICK (_T("itemclick"))
#define DUI_MSGTYPE_DROPDOWN (_T("dropdown"))
#define DUI_MSGTYPE_MENU (_T("menu"))
#define DUI_MSGTYPE_TIMER (_T("timer"))

// Class names (GetClass) and interface names (GetInterface).
#define DUI_CTR_CONTROL (_T("Control"))
#define DUI_CTR_CONTAINER (_T("Container"))
#define DUI_CTR_VERTICALLAYOUT (_T("VerticalLayout"))
#define DUI_CTR_HORIZONTALLAYOUT (_T("HorizontalLayout"))
#define DUI_CTR_LABEL (_T("Label"))
#define DUI_CTR_BUTTON (_T("Button"))
#define DUI_CTR_TEXT (_T("Text"))
#define DUI_CTR_EDIT (_T("Edit"))
#define DUI_CTR_COMBO (_T("Combo"))
#define DUI_CTR_LISTITEM (_T("ListItem"))
#define DUI_CTR_LISTLABELELEMENT (_T("ListLabelElement"))
#define DUI_CTR_ICONTAINER (_T("IContainer"))

// Messages with which controls ask the window they live in for a popup. A
// window that supplies its own popups answers them; otherwise the toolkit
// shows its own. The toolkit fills, places and shows what it is given.
// wParam: unused. lParam: HWND* that receives the tooltip window (the
// window's skin has a text control "ToolTipHint" inside a frame
// "TooltipVerticalLayout").
constexpr UINT UIMSG_CREATE_TOOLTIP = 0x0590;
// wParam: the CComboCtrl* asking. lParam: HWND* that receives the drop window,
// a popup built from CComboCtrl::GetDropSkin() whose loss of focus it hands to
// CComboCtrl::OnKillFocus.
constexpr UINT UIMSG_CREATE_COMBODROP = 0x0591;
// wParam: the CEditUI* whose context menu is asked for. lParam: the mask of
// the commands that apply now (EDITCMD_*). The answer is non-zero when a menu
// was shown.
constexpr UINT UIMSG_EDIT_CONTEXTMENU = 0x0592;

constexpr UINT EDITCMD_CUT = 1;
constexpr UINT EDITCMD_COPY = 2;
constexpr UINT EDITCMD_PASTE = 4;
constexpr UINT EDITCMD_SELECTALL = 8;

// The size the drop window and tooltip may take at most.
constexpr int kMaxToolTipWidth = 360;

}  // namespace DuiLib
