// CControlUI: the base of every control. A control has a name, text, a
// position (its item rectangle in the window's client coordinates, given by
// its container's layout), fixed or free size with limits and padding,
// colours, a border, a background image, a tooltip, and visible / enabled /
// focus state. Layout (SetPos, EstimateSize) and painting (DoPaint) are
// separate passes; events arrive as TEventUI through Event.
//
// Ownership: a container owns its children; the paint manager owns the root.
// Threads: only the thread that owns the control's window.
#pragma once

#include "GdiplusGraphics.h"
#include "StdString.h"
#include "UIDefine.h"
#include "UIEvent.h"

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;
class CRenderEngine;

using FINDCONTROLPROC = CControlUI* (*)(CControlUI*, LPVOID);

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  virtual CStdString GetName() const;
  virtual void SetName(LPCTSTR name);
  // "ControlUI"; derived controls answer their own ("ButtonUI", ...).
  virtual LPCTSTR GetClass() const;
  // This control as the named interface ("Control", "Button", ...), else null.
  virtual LPVOID GetInterface(LPCTSTR name);
  // UIFLAG_*: the control takes the keyboard focus with Tab, sets its own
  // cursor, wants Return.
  virtual UINT GetControlFlags() const;
  // What a click or Return does; false when the control is disabled or hidden.
  virtual bool Activate();

  virtual CPaintManagerUI* GetManager() const;
  // Called by the manager and containers; 'init' runs Init once.
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
  virtual CControlUI* GetParent() const;

  virtual CStdString GetText() const;
  virtual void SetText(LPCTSTR text);

  // Colours are 0xAARRGGBB; 0 is "none".
  DWORD GetBkColor() const;
  void SetBkColor(DWORD color);
  // Second and third colours make a vertical gradient from the first.
  DWORD GetBkColor2() const;
  void SetBkColor2(DWORD color);
  DWORD GetBkColor3() const;
  void SetBkColor3(DWORD color);
  // An image descriptor: "file.png" or "file='..' source='l,t,r,b'
  // dest='l,t,r,b' corner='l,t,r,b' fade='0..255'", files under the skin
  // folder.
  LPCTSTR GetBkImage() const;
  void SetBkImage(LPCTSTR image);
  DWORD GetBorderColor() const;
  void SetBorderColor(DWORD color);
  DWORD GetFocusBorderColor() const;
  void SetFocusBorderColor(DWORD color);
  int GetBorderSize() const;
  void SetBorderSize(int size);
  // Per side (left, top, right, bottom).
  void SetBorderSize(RECT sizes);
  // Corner ellipse (cx, cy): the background and border are drawn rounded and
  // a container clips its children to it.
  SIZE GetBorderRound() const;
  void SetBorderRound(SIZE round);

  virtual const RECT& GetPos() const;
  // Places the control (and lays out its children); invalidates old and new
  // area when asked.
  virtual void SetPos(RECT rc, bool needInvalidate = true);
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  virtual int GetX() const;
  virtual int GetY() const;
  // Space kept free around the control inside its container.
  virtual RECT GetPadding() const;
  virtual void SetPadding(RECT padding);
  // A float control is placed at its fixed position in its parent's
  // rectangle and takes no part in the layout.
  virtual SIZE GetFixedXY() const;
  virtual void SetFixedXY(SIZE xy);
  // 0 is "free": the layout decides.
  virtual int GetFixedWidth() const;
  virtual void SetFixedWidth(int width);
  virtual int GetFixedHeight() const;
  virtual void SetFixedHeight(int height);
  virtual int GetMinWidth() const;
  virtual void SetMinWidth(int width);
  virtual int GetMaxWidth() const;
  virtual void SetMaxWidth(int width);
  virtual int GetMinHeight() const;
  virtual void SetMinHeight(int height);
  virtual int GetMaxHeight() const;
  virtual void SetMaxHeight(int height);
  virtual bool IsFloat() const;
  virtual void SetFloat(bool isFloat = true);

  virtual CStdString GetToolTip() const;
  virtual void SetToolTip(LPCTSTR text);

  virtual const CStdString& GetUserData() const;
  virtual void SetUserData(LPCTSTR text);
  virtual UINT_PTR GetTag() const;
  virtual void SetTag(UINT_PTR tag);

  virtual bool IsVisible() const;
  virtual void SetVisible(bool visible = true);
  // Visibility given by a hidden parent.
  virtual void SetInternVisible(bool visible = true);
  virtual bool IsEnabled() const;
  virtual void SetEnabled(bool enabled = true);
  virtual bool IsMouseEnabled() const;
  virtual void SetMouseEnabled(bool enabled = true);
  virtual bool IsKeyboardEnabled() const;
  virtual void SetKeyboardEnabled(bool enabled = true);
  virtual bool IsFocused() const;
  virtual void SetFocus();

  // A standard cursor (IDC_*) the control shows over itself; null: none
  // (skin attribute "cursor": arrow, hand, ibeam, wait, cross, sizewe,
  // sizens, sizeall, no).
  LPCWSTR GetCursor() const;
  void SetCursor(LPCWSTR cursor);

  // Walks the control (and a container's children) as 'flags' say
  // (UIFIND_*); returns the first non-null answer of 'proc'.
  virtual CControlUI* FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags);

  void Invalidate();
  bool IsUpdateNeeded() const;
  // Marks the control for layout at the next layout pass.
  void NeedUpdate();
  void NeedParentUpdate();

  // Once, when the control joins a window (SetManager with init).
  virtual void Init();
  virtual void DoInit();

  virtual void Event(TEventUI& event);
  virtual void DoEvent(TEventUI& event);

  // Unknown names and values that do not parse are logged and ignored.
  virtual void SetAttribute(LPCTSTR name, LPCTSTR value);
  // name="value" pairs, as in a skin element.
  CControlUI* ApplyAttributeList(LPCTSTR list);

  // The size the control wants within 'available'; 0 in a dimension is
  // "whatever the layout gives".
  virtual SIZE EstimateSize(SIZE available);

  // Paints what of the control lies in 'paint' (client coordinates).
  void DoPaint(HDC dc, const RECT& paint);
  virtual void DoPaint(Gdiplus::Graphics& graphics, const RECT& paint);
  virtual void PaintBkColor(CRenderEngine& painter);
  virtual void PaintBkImage(CRenderEngine& painter);
  virtual void PaintStatusImage(CRenderEngine& painter);
  virtual void PaintText(CRenderEngine& painter);
  virtual void PaintBorder(CRenderEngine& painter);

 protected:
  // Draws an image descriptor over the control; false when nothing was drawn.
  bool DrawImage(CRenderEngine& painter, LPCTSTR image);

  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  CStdString m_sName;
  CStdString m_sText;
  CStdString m_sToolTip;
  CStdString m_sUserData;
  UINT_PTR m_pTag = 0;
  bool m_bUpdateNeeded = true;
  bool m_bVisible = true;
  bool m_bInternVisible = true;
  bool m_bEnabled = true;
  bool m_bMouseEnabled = true;
  bool m_bKeyboardEnabled = true;
  bool m_bFocused = false;
  bool m_bFloat = false;
  bool m_bInited = false;
  RECT m_rcItem{};
  RECT m_rcPadding{};
  RECT m_rcPaint{};
  SIZE m_cXY{};
  SIZE m_cxyFixed{};
  SIZE m_cxyMin{};
  SIZE m_cxyMax{9999, 9999};
  DWORD m_dwBackColor = 0;
  DWORD m_dwBackColor2 = 0;
  DWORD m_dwBackColor3 = 0;
  DWORD m_dwBorderColor = 0;
  DWORD m_dwFocusBorderColor = 0;
  RECT m_rcBorderSize{};
  SIZE m_cxyBorderRound{};
  CStdString m_sBkImage;
  LPCWSTR m_cursor = nullptr;
};

}  // namespace DuiLib
