/*
 * Builds a tree of UI controls from XML skin markup, given either as inline text starting with '<'
 * or as a file path. The loading Create fills m_xml and records m_sSource, the name every later
 * log line uses, then the callback-only Create walks the root. A "Window" root first pushes window
 * settings, fonts and default attribute lists into the paint manager, then its children are
 * parsed; any other root is parsed as one control. ParseElement makes each control from the
 * built-in table or else from m_pCallback, parses its children, applies manager defaults and then
 * the node's own attributes, and attaches it to the parent last.
 */
#include "DialogBuilder.h"

#include <string_view>

#include "Attributes.h"
#include "ButtonUI.h"
#include "ComboUI.h"
#include "ContainerUI.h"
#include "ControlUI.h"
#include "EditUI.h"
#include "HorizontalLayoutUI.h"
#include "LabelUI.h"
#include "ListLabelElementUI.h"
#include "PaintManagerUI.h"
#include "TextUI.h"
#include "UILog.h"
#include "VerticalLayoutUI.h"

namespace DuiLib {

namespace {

// Registers one Font element with the manager; a true "default" attribute also makes the same font
// the manager's default.
void ApplyFont(const CMarkupNode& node, CPaintManagerUI* manager) {
  LPCTSTR name = node.GetAttributeValue(u"name");
  int size = 0;
  // ReadInt runs only when the attribute exists, so a missing size reaches AddFont as 0.
  if (LPCTSTR value = node.GetAttributeValue(u"size")) ReadInt(u"size", value, &size);
  const bool bold = ParseBool(node.GetAttributeValue(u"bold"));
  const bool underline = ParseBool(node.GetAttributeValue(u"underline"));
  const bool italic = ParseBool(node.GetAttributeValue(u"italic"));
  manager->AddFont(name, size, bold, underline, italic);
  if (ParseBool(node.GetAttributeValue(u"default")))
    manager->SetDefaultFont(name, size, bold, underline, italic);
}

}  // namespace

CDialogBuilder::CDialogBuilder() = default;

// Lets callers load or inspect the markup themselves before calling the Create overload that
// builds from whatever m_xml already holds.
CMarkup* CDialogBuilder::GetMarkup() { return &m_xml; }

void CDialogBuilder::GetLastErrorMessage(LPTSTR message, SIZE_T capacity) const {
  m_xml.GetLastErrorMessage(message, capacity);
}

void CDialogBuilder::GetLastErrorLocation(LPTSTR source, SIZE_T capacity) const {
  m_xml.GetLastErrorLocation(source, capacity);
}

// A null className compares as empty and matches no entry. Unknown names yield nullptr, which
// makes ParseElement fall back to the callback; a control returned here is owned by the caller.
CControlUI* CDialogBuilder::CreateControl(LPCTSTR className) {
  const std::u16string_view name(className ? className : u"");
  if (name == DUI_CTR_CONTROL) return new CControlUI;
  if (name == DUI_CTR_CONTAINER) return new CContainerUI;
  if (name == DUI_CTR_VERTICALLAYOUT) return new CVerticalLayoutUI;
  if (name == DUI_CTR_HORIZONTALLAYOUT) return new CHorizontalLayoutUI;
  if (name == DUI_CTR_LABEL) return new CLabelUI;
  if (name == DUI_CTR_BUTTON) return new CButtonUI;
  if (name == DUI_CTR_TEXT) return new CTextUI;
  if (name == DUI_CTR_EDIT) return new CEditUI;
  if (name == DUI_CTR_COMBO) return new CComboUI;
  if (name == DUI_CTR_LISTLABELELEMENT) return new CListLabelElementUI;
  return nullptr;
}

CControlUI* CDialogBuilder::Create(STRINGorID xml, LPCTSTR type, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
  // Only string sources are handled: an ID-only STRINGorID (null m_lpstr) or any non-null type is
  // logged and refused.
  if (!xml.m_lpstr || type) {
    UILog(UILOG_ERROR, "skin resource %u: there are no skin resources, only files", xml.m_id);
    return nullptr;
  }
  const std::u16string_view text(xml.m_lpstr);
  // A leading '<' marks inline markup; anything else, including an empty string, is tried as a
  // file path. For example "<Window/>" is parsed as text, while "skin.xml" is loaded from disk.
  const bool isMarkup = !text.empty() && text.front() == u'<';
  // Inline text gets a fixed label so log lines do not carry the whole markup.
  m_sSource = isMarkup ? u"(skin text)" : xml.m_lpstr;
  const bool loaded = isMarkup ? m_xml.Load(xml.m_lpstr) : m_xml.LoadFromFile(xml.m_lpstr);
  if (!loaded) {
    TCHAR message[256] = {};
    TCHAR location[512] = {};
    m_xml.GetLastErrorMessage(message, 256);
    m_xml.GetLastErrorLocation(location, 512);
    UILog(UILOG_ERROR, "skin %s cannot be loaded: %s (%s)", Narrow(m_sSource).c_str(),
          Narrow(message).c_str(), Narrow(location).c_str());
    return nullptr;
  }
  // From here on the build no longer depends on where the markup came from.
  return Create(callback, manager, parent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                                   CControlUI* parent) {
  // Kept so ParseElement can ask the callback for classes CreateControl does not know; it stays
  // set after this call returns.
  m_pCallback = callback;
  const CMarkupNode root = m_xml.GetRoot();
  if (!root.IsValid()) {
    UILog(UILOG_ERROR, "skin %s: nothing loaded to build", Narrow(m_sSource).c_str());
    return nullptr;
  }
  CControlUI* built = nullptr;
  if (std::u16string_view(root.GetName()) == u"Window") {
    // Window settings are applied only when a manager is given, but the child controls are built
    // either way.
    if (manager) ApplyWindowAttributes(root, manager);
    // With a null parent, ParseChildren keeps only the first control, which becomes the returned
    // root.
    built = ParseChildren(root, parent, manager);
  } else {
    // A skin without a "Window" root is one control tree.
    built = ParseElement(root, parent, manager);
  }
  // A null result also covers a tree whose every element was unknown or skipped.
  if (!built) UILog(UILOG_WARNING, "skin %s has no controls", Narrow(m_sSource).c_str());
  return built;
}

// Each recognised attribute is parsed and forwarded only when its value reads correctly; any other
// name is logged as unknown. After the attributes, Font and Default children are applied, so fonts
// and defaults exist before ParseChildren builds controls that use them.
void CDialogBuilder::ApplyWindowAttributes(const CMarkupNode& root, CPaintManagerUI* manager) {
  for (int i = 0; i < root.GetAttributeCount(); ++i) {
    LPCTSTR name = root.GetAttributeName(i);
    LPCTSTR value = root.GetAttributeValue(i);
    const std::u16string_view key(name);
    SIZE size{};
    RECT rect{};
    DWORD color = 0;
    int number = 0;
    if (key == u"size") {
      if (ReadSize(name, value, &size)) manager->SetInitSize(size.cx, size.cy);
    } else if (key == u"sizebox") {
      if (ReadRect(name, value, &rect)) manager->SetSizeBox(rect);
    } else if (key == u"caption") {
      if (ReadRect(name, value, &rect)) manager->SetCaptionRect(rect);
    } else if (key == u"roundcorner") {
      if (ReadSize(name, value, &size)) manager->SetRoundCorner(size.cx, size.cy);
    } else if (key == u"mininfo") {
      if (ReadSize(name, value, &size)) manager->SetMinInfo(size.cx, size.cy);
    } else if (key == u"maxinfo") {
      if (ReadSize(name, value, &size)) manager->SetMaxInfo(size.cx, size.cy);
    } else if (key == u"padding") {
      if (ReadRect(name, value, &rect)) manager->SetWindowPadding(rect);
    } else if (key == u"relativepos") {
      if (ReadSize(name, value, &size)) manager->SetRelativePos(size.cx, size.cy);
    } else if (key == u"anchor") {
      if (ReadInt(name, value, &number)) manager->SetWindowAnchor(number);
    } else if (key == u"icon") {
      manager->SetWindowIcon(value);
    } else if (key == u"title") {
      manager->SetWindowTitle(value);
    } else if (key == u"toolwindow") {
      manager->SetToolWindow(ParseBool(value));
    } else if (key == u"defaultfontcolor") {
      if (ReadColor(name, value, &color)) manager->SetDefaultFontColor(color);
    } else if (key == u"disabledfontcolor") {
      if (ReadColor(name, value, &color)) manager->SetDefaultDisabledColor(color);
    } else if (key == u"selectedcolor") {
      if (ReadColor(name, value, &color)) manager->SetDefaultSelectedBkColor(color);
    } else {
      LogUnknownAttribute(u"Window", name, value);
    }
  }
  // Only Font and Default are handled here; every other child is left for ParseChildren.
  for (CMarkupNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
    const std::u16string_view element(node.GetName());
    if (element == u"Font") {
      ApplyFont(node, manager);
    } else if (element == u"Default") {
      LPCTSTR name = node.GetAttributeValue(u"name");
      LPCTSTR value = node.GetAttributeValue(u"value");
      // Default lists are stored per control class name and applied by ParseElement before each
      // node's own attributes.
      if (name && value) manager->AddDefaultAttributeList(name, value);
    }
  }
}

// The parent must expose the container interface and accept the child; otherwise this logs and
// returns false, and the caller decides whether to delete the child.
bool CDialogBuilder::AddTo(CControlUI* parent, CControlUI* child) {
  auto* container = static_cast<IContainerUI*>(parent->GetInterface(DUI_CTR_ICONTAINER));
  if (container && container->Add(child)) return true;
  UILog(UILOG_WARNING, "skin %s: %s cannot hold %s, skipped", Narrow(m_sSource).c_str(),
        Narrow(parent->GetClass()).c_str(), Narrow(child->GetClass()).c_str());
  return false;
}

// Returns the first control built among node's children. Font, Default and Image are window
// settings and skipped. With a parent, every child is built and ParseElement attaches it; with no
// parent, only one root control is allowed.
CControlUI* CDialogBuilder::ParseChildren(const CMarkupNode& node, CControlUI* parent,
                                          CPaintManagerUI* manager) {
  CControlUI* first = nullptr;
  for (CMarkupNode child = node.GetChild(); child.IsValid(); child = child.GetSibling()) {
    const std::u16string_view element(child.GetName());
    // Window settings, not controls.
    if (element == u"Font" || element == u"Default" || element == u"Image") continue;
    // The check happens only after a control has been built, so a failing element does not use up
    // the single root slot. For example, children Unknown, Button, Label with no parent: Unknown
    // yields null, Button becomes first, Label is skipped.
    if (!parent && first) {
      UILog(UILOG_WARNING, "skin %s: a window has one root control; %s skipped",
            Narrow(m_sSource).c_str(), Narrow(child.GetName()).c_str());
      continue;
    }
    CControlUI* control = ParseElement(child, parent, manager);
    if (control && !first) first = control;
  }
  return first;
}

// Steps run in a fixed order: create, build children, apply manager defaults, apply the node's
// attributes, attach to the parent.
CControlUI* CDialogBuilder::ParseElement(const CMarkupNode& node, CControlUI* parent,
                                         CPaintManagerUI* manager) {
  LPCTSTR className = node.GetName();
  CControlUI* control = CreateControl(className);
  // Records whether this builder allocated the control, which decides who deletes it if attaching
  // fails.
  const bool ours = control != nullptr;
  if (!control && m_pCallback) control = m_pCallback->CreateControl(className);
  if (!control) {
    UILog(UILOG_WARNING, "skin %s: unknown control class %s skipped", Narrow(m_sSource).c_str(),
          Narrow(className).c_str());
    return nullptr;
  }
  // Only callback-supplied controls are checked, since a control just made by CreateControl has no
  // parent yet.
  if (!ours && control->GetParent()) {
    // A supplied control that already lives in a tree cannot go in twice.
    UILog(UILOG_WARNING, "skin %s: the %s supplied is in use already, skipped",
          Narrow(m_sSource).c_str(), Narrow(className).c_str());
    return nullptr;
  }
  // Children are attached to the control before the control's own attributes are set or it joins
  // its parent.
  if (node.HasChildren()) ParseChildren(node, control, manager);
  if (manager) {
    // Defaults go first so that a node attribute with the same name overrides them.
    if (LPCTSTR defaults = manager->GetDefaultAttributeList(className))
      control->ApplyAttributeList(defaults);
  }
  for (int i = 0; i < node.GetAttributeCount(); ++i) {
    control->SetAttribute(node.GetAttributeName(i), node.GetAttributeValue(i));
  }
  // With a null parent the control is returned unattached and the caller takes it; on a failed
  // attach only a control this builder allocated is deleted.
  if (parent && !AddTo(parent, control)) {
    // What the callback supplied stays its owner's.
    if (ours) delete control;
    return nullptr;
  }
  return control;
}

}  // namespace DuiLib
