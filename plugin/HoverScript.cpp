/*
 * Provides the hover-reporting script's text and turns the CSS cursor keywords it reports into
 * standard cursor ids. The script does nothing where its message handler is missing, resolves
 * "auto" and the nearest title inside the page, posts only when the pair differs from the last one
 * sent, and reports the arrow with an empty title when the pointer leaves the document. CursorId
 * then looks the keyword up in a fixed table, ignoring case.
 */
#include "HoverScript.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// "auto" is resolved in the page, where the element is known: text fields
// and text show the I-beam, links the hand, the rest the arrow.
constexpr const char* kSource = R"JS((function () {
  var handler = window.webkit && window.webkit.messageHandlers &&
                window.webkit.messageHandlers.vistraHover;
  if (!handler) return;
  var last = { cursor: '', title: null };
  function overText(element) {
    for (var node = element.firstChild; node; node = node.nextSibling) {
      if (node.nodeType === 3 && /\S/.test(node.data)) return true;
    }
    return false;
  }
  function cursorOf(element) {
    var value = getComputedStyle(element).cursor || 'auto';
    var keyword = value.split(',').pop().trim();
    if (keyword !== 'auto') return keyword;
    if (element.closest && element.closest('a[href]')) return 'pointer';
    var tag = element.tagName;
    if (tag === 'TEXTAREA' || element.isContentEditable) return 'text';
    if (tag === 'INPUT' && /^(|text|search|email|url|tel|password|number)$/i.test(element.type || ''))
      return 'text';
    return overText(element) ? 'text' : 'default';
  }
  function titleOf(element) {
    for (var node = element; node && node.nodeType === 1; node = node.parentNode) {
      var title = node.getAttribute('title');
      if (title) return title;
    }
    return '';
  }
  function report(cursor, title) {
    if (cursor === last.cursor && title === last.title) return;
    last = { cursor: cursor, title: title };
    handler.postMessage({ cursor: cursor, title: title });
  }
  document.addEventListener('mouseover', function (event) {
    var element = event.target;
    if (element && element.nodeType === 1) report(cursorOf(element), titleOf(element));
  }, true);
  document.addEventListener('mouseout', function (event) {
    if (!event.relatedTarget) report('default', '');
  }, true);
})();)JS";

// One row of the lookup table: a lowercase CSS keyword and the standard cursor id it maps to.
struct CursorName {
  std::string_view keyword;
  UINT id;
};

// Turns a resource-style cursor id, an integer carried in a pointer, back into its integer value
// so the table can hold plain numbers.
constexpr UINT Id(LPCWSTR resource) {
  return static_cast<UINT>(reinterpret_cast<ULONG_PTR>(resource));
}

// Several keywords share one cursor, since the standard set is smaller than CSS's; "col-resize"
// and "e-resize" both give the west-east arrow, and "alias" has no closer match than the arrow.
const CursorName kCursors[] = {
    {"default", Id(IDC_ARROW)},
    {"pointer", Id(IDC_HAND)},
    {"text", Id(IDC_IBEAM)},
    {"vertical-text", Id(IDC_IBEAM)},
    {"wait", Id(IDC_WAIT)},
    {"progress", Id(IDC_APPSTARTING)},
    {"crosshair", Id(IDC_CROSS)},
    {"cell", Id(IDC_CROSS)},
    {"help", Id(IDC_HELP)},
    {"move", Id(IDC_SIZEALL)},
    {"all-scroll", Id(IDC_SIZEALL)},
    {"not-allowed", Id(IDC_NO)},
    {"no-drop", Id(IDC_NO)},
    {"ew-resize", Id(IDC_SIZEWE)},
    {"col-resize", Id(IDC_SIZEWE)},
    {"e-resize", Id(IDC_SIZEWE)},
    {"w-resize", Id(IDC_SIZEWE)},
    {"ns-resize", Id(IDC_SIZENS)},
    {"row-resize", Id(IDC_SIZENS)},
    {"n-resize", Id(IDC_SIZENS)},
    {"s-resize", Id(IDC_SIZENS)},
    {"nwse-resize", Id(IDC_SIZENWSE)},
    {"nw-resize", Id(IDC_SIZENWSE)},
    {"se-resize", Id(IDC_SIZENWSE)},
    {"nesw-resize", Id(IDC_SIZENESW)},
    {"ne-resize", Id(IDC_SIZENESW)},
    {"sw-resize", Id(IDC_SIZENESW)},
    {"alias", Id(IDC_ARROW)},
};

}  // namespace

const char* HoverScript::Source() { return kSource; }

UINT HoverScript::CursorId(std::string_view keyword) {
  // Only the first 32 characters are compared, which bounds the copy; every table keyword is
  // shorter, so a longer input never matches and yields the arrow.
  std::string lower(keyword.substr(0, 32));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const CursorName& cursor : kCursors) {
    // Exact match after lowercasing: "Pointer" gives IDC_HAND, while "pointer " with a trailing
    // space gives the arrow.
    if (cursor.keyword == lower) return cursor.id;
  }
  return Id(IDC_ARROW);
}
