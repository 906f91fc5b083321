// The small interfaces through which windows and controls plug into the
// toolkit. All calls come on the thread that owns the window concerned.
#pragma once

#include "UIDefine.h"
#include "UIEvent.h"

namespace DuiLib {

class CControlUI;

// Receives a window's notifications (CPaintManagerUI::AddNotifier).
class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(TNotifyUI& msg) = 0;
};

// Sees window messages before the toolkit (AddPreMessageFilter: in the
// message loop, before dispatch; AddMessageFilter: first thing in
// CPaintManagerUI::MessageHandler). Setting 'handled' consumes the message
// with the returned result.
class IMessageFilterUI {
 public:
  virtual ~IMessageFilterUI() = default;
  virtual LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) = 0;
};

// Asked about every message of the window in the message loop; S_OK consumes
// it.
class ITranslateAccelerator {
 public:
  virtual ~ITranslateAccelerator() = default;
  virtual LRESULT TranslateAccelerator(MSG* message) = 0;
};

// Supplies controls for class names the dialog builder does not know. Null
// means "not mine": the builder logs the element and skips it.
class IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  virtual CControlUI* CreateControl(LPCTSTR className) = 0;
};

// Children management of container controls (GetInterface("IContainer")).
// Add and AddAt take ownership; Remove deletes the child when the container
// destroys its children (SetAutoDestroy).
class IContainerUI {
 public:
  virtual ~IContainerUI() = default;
  virtual CControlUI* GetItemAt(int index) const = 0;
  virtual int GetItemIndex(CControlUI* control) const = 0;
  virtual bool SetItemIndex(CControlUI* control, int index) = 0;
  virtual int GetCount() const = 0;
  virtual bool Add(CControlUI* control) = 0;
  virtual bool AddAt(CControlUI* control, int index) = 0;
  virtual bool Remove(CControlUI* control) = 0;
  virtual bool RemoveAt(int index) = 0;
  virtual void RemoveAll() = 0;
};

// The commands of a text field that menus and shortcuts run (CEditUI).
class IEditCommandUI {
 public:
  virtual ~IEditCommandUI() = default;
  virtual void Copy() = 0;
  virtual void Paste() = 0;
  virtual void Cut() = 0;
  virtual void SelectAll() = 0;
  // EDITCMD_* of the commands that would do something now.
  virtual UINT GetCommandMask() = 0;
};

}  // namespace DuiLib
