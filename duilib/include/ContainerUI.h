// CContainerUI: a control with children. The plain container ("Container")
// gives every child its whole content rectangle (the item rectangle less the
// inset, less the child's padding); the vertical and horizontal layouts line
// their children up. Float children sit at their fixed position in the
// container (a negative x or y counts from the right or bottom edge).
//
// Ownership: children are owned and deleted with the container unless
// SetAutoDestroy(false). Threads: the window's thread.
#pragma once

#include <vector>

#include "ControlUI.h"
#include "UIInterfaces.h"

namespace DuiLib {

class CContainerUI : public CControlUI, public IContainerUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;

  CControlUI* GetItemAt(int index) const override;
  int GetItemIndex(CControlUI* control) const override;
  bool SetItemIndex(CControlUI* control, int index) override;
  int GetCount() const override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;

  // Whether removed children are deleted (at once, or after the current
  // message when delayed).
  bool IsAutoDestroy() const;
  void SetAutoDestroy(bool autoDestroy);
  bool IsDelayedDestroy() const;
  void SetDelayedDestroy(bool delayed);

  RECT GetInset() const;
  void SetInset(RECT inset);
  int GetChildPadding() const;
  void SetChildPadding(int padding);
  // Where children smaller than the space go: DT_LEFT / DT_CENTER / DT_RIGHT
  // across, DT_TOP / DT_VCENTER / DT_BOTTOM down.
  UINT GetChildAlign() const;
  void SetChildAlign(UINT align);
  UINT GetChildVAlign() const;
  void SetChildVAlign(UINT align);
  bool IsMouseChildEnabled() const;
  void SetMouseChildEnabled(bool enabled = true);
  // With these the container's wanted size is what its children need.
  void SetAutoCalcWidth(bool autoCalc);
  void SetAutoCalcHeight(bool autoCalc);

  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  CControlUI* FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
  SIZE EstimateSize(SIZE available) override;
  using CControlUI::DoPaint;
  void DoPaint(Gdiplus::Graphics& graphics, const RECT& paint) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

 protected:
  RECT ContentRect() const;
  // Places a float child in the container.
  void SetFloatPos(CControlUI* child);
  // Lines the children up in 'content' along one axis.
  void LayOutLine(const RECT& content, bool vertical);
  // What the children need when lined up along one axis (inset included).
  SIZE EstimateLine(SIZE available, bool vertical);

  std::vector<CControlUI*> m_items;
  RECT m_rcInset{};
  int m_iChildPadding = 0;
  UINT m_uChildAlign = DT_LEFT;
  UINT m_uChildVAlign = DT_TOP;
  bool m_bAutoDestroy = true;
  bool m_bDelayedDestroy = true;
  bool m_bMouseChildEnabled = true;
  bool m_bAutoCalcWidth = false;
  bool m_bAutoCalcHeight = false;
};

}  // namespace DuiLib
