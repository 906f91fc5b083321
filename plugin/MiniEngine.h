// The built-in minimal page engine: loads local pages (file:// URLs, plain
// paths and about:blank), takes the title from <title> and the visible text
// lines from the body. Other schemes are not loaded (a navigate error).
//
// Stateless; any thread may call it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Page {
  bool loaded = false;             // false: missing/unreadable file or unsupported URL
  std::u16string url;              // as asked
  std::u16string title;            // <title> text; the URL when there is none or on failure
  std::vector<std::string> lines;  // visible text, one entry per line (UTF-8)
};

class MiniEngine {
 public:
  // Pages larger than this are read only up to it.
  static constexpr size_t kMaxPageBytes = 4 * 1024 * 1024;

  static Page Load(std::u16string_view url);

  // The local file a URL names (UTF-8), or empty when the URL is not local.
  // about:blank gives empty too; IsBlank tells it apart.
  static std::string LocalPath(std::u16string_view url);
  static bool IsBlank(std::u16string_view url);

  // Page content from HTML text (UTF-8). The title stays empty without <title>.
  static void Parse(std::string_view html, std::u16string& title, std::vector<std::string>& lines);

  // Decodes character references (&amp; &lt; &gt; &quot; &apos; &nbsp; and
  // numeric ones); unknown ones stay as written. UTF-8 in and out.
  static std::string DecodeEntities(std::string_view text);
};
