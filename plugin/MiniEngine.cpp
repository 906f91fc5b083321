/*
 * Turns a URL into a Page for the built-in engine: about:blank, or a local HTML file read up to
 * kMaxPageBytes, whose title and visible text lines are pulled out by a small tag scanner.
 * LocalPath maps file URLs and plain paths to a file system path and refuses any other scheme;
 * Parse finds the title, drops comments and hidden elements, breaks lines at block elements, then
 * decodes entities and collapses white space per line. A page that cannot be loaded keeps its URL
 * as title and loaded false.
 */
#include "MiniEngine.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "TextConvert.h"
#include "Win32.h"

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  }
  return true;
}

// Linear scan; returns the first position at or after 'from' where 'needle' starts, ignoring ASCII
// case.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
  for (size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (StartsWithNoCase(text.substr(i), needle)) return i;
  }
  return std::string_view::npos;
}

// Only ASCII white space; a decoded non-breaking space is kept as text.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// "#123" / "#x1F" without '&' and ';'. False when not a valid number.
bool ParseNumericReference(std::string_view body, char32_t& code) {
  // Needs '#' and at least one more character; at most 8 digits keeps the value within 32 bits,
  // "#xFFFFFFFF" being the largest hex form.
  if (body.size() < 2 || body[0] != '#') return false;
  const bool hex = body[1] == 'x' || body[1] == 'X';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return false;
  std::uint32_t value = 0;
  for (char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    // "#x1F" gives 1 * 16 + 15 = 31; a letter in the decimal form, as in "#1a", is rejected.
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
  }
  code = value;
  return true;
}

// Collapses runs of white space into one space and trims both ends.
std::string CollapseSpace(std::string_view text) {
  std::string out;
  bool pendingSpace = false;
  for (char c : text) {
    if (IsSpace(c)) {
      // A space is only owed after some text, so leading white space is dropped, and one still
      // owed when the text ends is never written: "  a \n b  " becomes "a b".
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out.push_back(' ');
    pendingSpace = false;
    out.push_back(c);
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Needs two hex digits after '%'; anything else, such as "%zz" or a '%' near the end, is kept
    // literally.
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      const char decoded = static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      // Returning an empty path makes Load treat the URL as not local.
      if (decoded == '\0') return {};  // a NUL cannot be part of a path
      out.push_back(decoded);
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Elements whose content is never shown.
constexpr std::string_view kHiddenElements[] = {"script",   "style",    "head",
                                                "template", "noscript", "title"};
// Elements that start a new line of text.
constexpr std::string_view kBlockElements[] = {
    "br",  "p",  "div", "h1", "h2",         "h3",      "h4",      "h5",     "h6",
    "li",  "tr", "ul",  "ol", "table",      "section", "article", "header", "footer",
    "pre", "hr", "dt",  "dd", "blockquote", "body",    "html",    "main"};

std::string TagName(std::string_view tag) {
  size_t i = 0;
  if (i < tag.size() && tag[i] == '/') ++i;
  std::string name;
  // A leading '/' is skipped and the name is the run of letters and digits, lowercased: "/H1
  // class=x" gives "h1", "!DOCTYPE html" gives "".
  while (i < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[i])))) {
    name.push_back(Lower(tag[i++]));
  }
  return name;
}

template <size_t N>
bool IsOneOf(const std::string& name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

bool MiniEngine::IsBlank(std::u16string_view url) {
  // Case is ignored but the length must be exact, so "ABOUT:BLANK" is blank and "about:blank#top"
  // is not.
  return url.size() == 11 && StartsWithNoCase(Utf16ToUtf8(url), "about:blank");
}

std::string MiniEngine::LocalPath(std::u16string_view url) {
  const std::string text = Utf16ToUtf8(url);
  // Empty text and embedded NULs give no path.
  if (text.empty() || text.find('\0') != std::string::npos) return {};
  if (StartsWithNoCase(text, "file://")) {
    std::string_view rest = std::string_view(text).substr(7);
    if (StartsWithNoCase(rest, "localhost/")) rest.remove_prefix(9);
    if (rest.empty() || rest[0] != '/') return {};  // another host
    // Query and fragment are cut before decoding, so "%3F" still yields a '?' inside the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    return PercentDecode(rest);
  }
  // Any other scheme ("http:", "about:", ...) is not a local page.
  const size_t colon = text.find(':');
  const size_t slash = text.find('/');
  if (colon != std::string::npos && colon > 0 && (slash == std::string::npos || colon < slash)) {
    const bool schemeChars = std::all_of(text.begin(), text.begin() + colon, [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
    if (schemeChars) return {};
  }
  // Anything else, a relative or absolute path, is used as written, without percent-decoding.
  return text;
}

std::string MiniEngine::DecodeEntities(std::string_view text) {
  static constexpr struct {
    std::string_view name;
    char32_t code;
  } kNamed[] = {{"amp", '&'},  {"lt", '<'},    {"gt", '>'},
                {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    // In "&amp;" the ';' is 4 past the '&'; a body longer than 11 characters, or no ';' at all,
    // leaves the '&' as text and scanning goes on after it.
    const size_t semicolon = text.find(';', i + 1);
    if (semicolon == std::string_view::npos || semicolon - i > 12) {
      out.push_back('&');
      continue;
    }
    const std::string_view body = text.substr(i + 1, semicolon - i - 1);
    char32_t code = 0;
    // Numeric forms win; the named table is checked only when the body is not a valid number.
    bool known = ParseNumericReference(body, code);
    for (const auto& entity : kNamed) {
      if (!known && body == entity.name) {
        code = entity.code;
        known = true;
      }
    }
    if (!known) {
      // Unknown names such as "&copy;" are kept as written, character by character.
      out.push_back('&');
      continue;
    }
    AppendUtf8(out, code == 0 ? 0xFFFD : code);  // "&#0;" is no character in a page
    // Moves to the ';', so the loop's ++i continues just after it.
    i = semicolon;
  }
  return out;
}

void MiniEngine::Parse(std::string_view html, std::u16string& title,
                       std::vector<std::string>& lines) {
  title.clear();
  lines.clear();

  // The title comes from the first "<title" anywhere, up to "</title" or the end of the document;
  // the scan below then skips that element as hidden.
  const size_t titleOpen = FindNoCase(html, "<title", 0);
  if (titleOpen != std::string_view::npos) {
    const size_t contentStart = html.find('>', titleOpen);
    if (contentStart != std::string_view::npos) {
      size_t contentEnd = FindNoCase(html, "</title", contentStart);
      if (contentEnd == std::string_view::npos) contentEnd = html.size();
      const std::string_view raw = html.substr(contentStart + 1, contentEnd - contentStart - 1);
      title = Utf8ToUtf16(CollapseSpace(DecodeEntities(raw)));
    }
  }

  std::string current;
  // Entities are decoded only after tags are removed, so "&lt;p&gt;" stays text and never becomes
  // a tag; each finished line is kept only if something is left after collapsing.
  auto endLine = [&]() {
    std::string line = CollapseSpace(DecodeEntities(current));
    if (!line.empty()) lines.push_back(std::move(line));
    current.clear();
  };
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      current.push_back(html[i++]);
      continue;
    }
    // An unclosed comment hides the rest of the document.
    if (html.substr(i, 4) == "<!--") {
      const size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    const size_t close = html.find('>', i + 1);
    if (close == std::string_view::npos) {  // a lone '<' is text
      current.push_back(html[i++]);
      continue;
    }
    const std::string_view tag = html.substr(i + 1, close - i - 1);
    // Inline tags are removed without adding space: "a<b>b</b>c" yields "abc".
    const std::string name = TagName(tag);
    i = close + 1;
    if (name.empty()) continue;  // <!DOCTYPE>, <?xml?>
    const bool closing = tag[0] == '/';
    // A hidden element's content is skipped up to its closing tag, or to the end of the document
    // when there is none, and it ends the current line.
    if (!closing && IsOneOf(name, kHiddenElements)) {
      const size_t end = FindNoCase(html, "</" + name, i);
      if (end == std::string_view::npos) {
        i = html.size();
      } else {
        const size_t endClose = html.find('>', end);
        i = endClose == std::string_view::npos ? html.size() : endClose + 1;
      }
      endLine();
      continue;
    }
    // Opening and closing block tags alike end a line: "<p>One</p>Two" gives "One" and "Two".
    if (IsOneOf(name, kBlockElements)) endLine();
  }
  // Flushes the text after the last tag.
  endLine();
}

Page MiniEngine::Load(std::u16string_view url) {
  Page page;
  page.url = std::u16string(url);
  // The URL stands as title until a non-empty title element replaces it.
  page.title = page.url;
  if (IsBlank(url)) {
    page.loaded = true;
    return page;
  }
  const std::string path = LocalPath(url);
  // Non-local URLs return with loaded false and no lines.
  if (path.empty()) return page;

  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(path), error)) return page;
  std::ifstream in(path, std::ios::binary);
  if (!in) return page;
  // Reads at most kMaxPageBytes; gcount shrinks the buffer to what was read, so a larger file is
  // parsed only in part.
  std::string content(kMaxPageBytes, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<size_t>(in.gcount()));

  std::u16string title;
  Parse(content, title, page.lines);
  // An empty or absent title keeps the URL.
  if (!title.empty()) page.title = std::move(title);
  page.loaded = true;
  return page;
}
