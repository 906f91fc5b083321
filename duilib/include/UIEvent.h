// The two small records the toolkit passes around: TEventUI, an input or
// state event delivered to one control, and TNotifyUI, a notification that a
// window's notifiers receive.
#pragma once

#include "StdString.h"
#include "UIDefine.h"

namespace DuiLib {

class CControlUI;

struct TEventUI {
  int Type = 0;  // EVENTTYPE_UI
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{};     // client coordinates of the window
  TCHAR chKey = 0;     // UIEVENT_CHAR: the unit typed; key events: the virtual key
  WORD wKeyState = 0;  // MK_* flags
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

struct TNotifyUI {
  CStdString sType;  // "click", "itemselect", ...
  CStdString sVirtualWnd;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

}  // namespace DuiLib
