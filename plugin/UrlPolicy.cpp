/*
 * Classifies addresses by scheme. SchemeOf lower-cases the run before the first colon only when it
 * starts with a letter and holds only scheme characters. IsAllowed accepts four schemes, or no
 * scheme at all.
 */
#include "UrlPolicy.h"

namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsSchemeChar(char16_t c) {
  return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

}  // namespace

std::string UrlPolicy::SchemeOf(std::u16string_view url) {
  const size_t colon = url.find(u':');
  // A leading ':' or no colon at all counts as a plain path: "/tmp/a" gives an empty scheme.
  if (colon == std::u16string_view::npos || colon == 0) return {};
  if (!IsAsciiLetter(url[0])) return {};
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(url[i])) return {};  // a ':' after '/' or '?' belongs to a path
    char16_t c = url[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    scheme.push_back(static_cast<char>(c));
  }
  return scheme;
}

bool UrlPolicy::IsAllowed(std::u16string_view url) {
  // Empty addresses and addresses with an embedded NUL are refused before any scheme check.
  if (url.empty() || url.find(u'\0') != std::u16string_view::npos) return false;
  const std::string scheme = SchemeOf(url);
  if (scheme.empty()) return true;  // a plain path names a local file
  return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "about";
}
