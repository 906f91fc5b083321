// The small script each WebKit page runs (in a world of its own, invisible
// to the page's scripts) to report what the pointer hovers: the element's
// CSS cursor and the nearest 'title' attribute. The engine has no signal for
// either, and these are what the module's cursor and tooltip events carry.
//
// The script posts {cursor: <CSS keyword>, title: <text>} to the message
// handler kHandlerName whenever either changes, and an empty title when the
// pointer leaves the page.
//
// Stateless; any thread may call it.
#pragma once

#include <string_view>

#include "Win32.h"

class HoverScript {
 public:
  static constexpr const char* kHandlerName = "vistraHover";
  static constexpr const char* kWorldName = "vistra";

  static const char* Source();
  // The standard cursor id (IDC_ARROW ...) for a CSS cursor keyword as the
  // script reports it (already resolved from "auto"); anything unknown is
  // the arrow.
  static UINT CursorId(std::string_view keyword);
};
