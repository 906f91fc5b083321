// CDialogBuilder: builds a control tree from a skin. The skin is DuiLib XML:
// a "Window" root whose attributes set the paint manager's window
// attributes and whose "Font" and "Default" children set fonts and default
// attributes, then the root control; elements name control classes
// ("VerticalLayout", "Button", ...) and their attributes. Classes the
// builder does not know are asked of the callback; what it does not supply
// is logged and skipped with its children. Unknown attributes and values
// that do not parse are logged and skipped. A skin that cannot be read or
// parsed builds nothing: Create returns null and logs why.
//
// Threads: the thread of the window being built.
#pragma once

#include "Markup.h"
#include "StdString.h"
#include "UIDefine.h"
#include "UIInterfaces.h"

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

// A skin named by text (a file name under the skin folder, an absolute
// path, or XML text starting with '<') or by resource number.
class STRINGorID {
 public:
  STRINGorID(LPCTSTR text) : m_lpstr(text) {}          // NOLINT(google-explicit-constructor)
  STRINGorID(UINT id) : m_lpstr(nullptr), m_id(id) {}  // NOLINT(google-explicit-constructor)
  LPCTSTR m_lpstr;
  UINT m_id = 0;
};

class CDialogBuilder {
 public:
  CDialogBuilder();

  // Loads the skin and builds it. 'type' names a resource type; there are no
  // resources on this platform, so a skin with a type is refused. 'parent'
  // (a container) receives the built controls.
  CControlUI* Create(STRINGorID xml, LPCTSTR type = nullptr,
                     IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                     CControlUI* parent = nullptr);
  // Builds again from the markup already loaded.
  CControlUI* Create(IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                     CControlUI* parent = nullptr);

  CMarkup* GetMarkup();
  void GetLastErrorMessage(LPTSTR message, SIZE_T capacity) const;
  void GetLastErrorLocation(LPTSTR source, SIZE_T capacity) const;

  // A control of a class the toolkit knows ("Button", ...), or null.
  static CControlUI* CreateControl(LPCTSTR className);

 private:
  void ApplyWindowAttributes(const CMarkupNode& root, CPaintManagerUI* manager);
  // One element and its children, added to 'parent' when given; null when
  // its class is unknown or it cannot go there.
  CControlUI* ParseElement(const CMarkupNode& node, CControlUI* parent, CPaintManagerUI* manager);
  // The controls among 'node''s children, added to 'parent' when given;
  // returns the first.
  CControlUI* ParseChildren(const CMarkupNode& node, CControlUI* parent, CPaintManagerUI* manager);
  bool AddTo(CControlUI* parent, CControlUI* child);

  CMarkup m_xml;
  IDialogBuilderCallback* m_pCallback = nullptr;
  CStdString m_sSource;
};

}  // namespace DuiLib
