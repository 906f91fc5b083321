// The text of page messages, answers, host messages and scripts as the
// protocol carries it (wire::TextField): up to kInlineTextSize bytes in the
// record itself, larger text (up to kMaxPageTextBytes) in a named file
// mapping "VMsg-<pid>-<serial>" that the sender creates and holds until the
// receiver has answered. The receiver copies the mapping into its own memory
// before it answers and never trusts the length without the mapping's size.
//
// Text is UTF-8 and may contain NUL characters; its length is always given.
//
// PageText is stateless and any thread may use it. A PageTextMapping is
// owned by the sender that made it (one thread at a time).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "PluginExternalWire.h"
#include "Win32.h"

namespace PluginExternal {

// Largest text in either direction: 1 MiB of UTF-8.
constexpr UINT kMaxPageTextBytes = 1u << 20;
// Every mapping name of page text starts with this.
constexpr std::string_view kTextMappingPrefix = "VMsg-";

// Keeps the mapping of one text alive while its receiver may read it.
class PageTextMapping {
 public:
  PageTextMapping() = default;
  ~PageTextMapping() { Release(); }
  PageTextMapping(PageTextMapping&& other) noexcept;
  PageTextMapping& operator=(PageTextMapping&& other) noexcept;
  PageTextMapping(const PageTextMapping&) = delete;
  PageTextMapping& operator=(const PageTextMapping&) = delete;

  // A new mapping of 'text' under the next free name; false (with a log
  // line) when none can be made.
  bool Create(std::string_view text);
  void Release();
  bool Held() const { return m_mapping != nullptr; }
  const std::string& Name() const { return m_name; }

 private:
  HANDLE m_mapping = nullptr;
  std::string m_name;
};

class PageText {
 public:
  // Why a text was refused, for the caller's log line and error text.
  enum class Refusal {
    kNone,
    kTooLarge,       // more than kMaxPageTextBytes
    kNotUtf8,        // not well-formed UTF-8
    kBadMapping,     // a mapping that is missing, misnamed or shorter than the length
    kInlineTooLong,  // an inline length beyond the record's data
    kNoMapping,      // the sender could not make a mapping
  };

  // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
  static bool IsValidUtf8(std::string_view text);

  // Puts 'text' into 'field': inline when it fits, else into a new mapping
  // that 'mapping' then holds. Refuses text that is too large or not UTF-8.
  static Refusal Put(wire::TextField& field, std::string_view text, PageTextMapping& mapping);
  // Reads the text 'field' names, inline or from its mapping, checking every
  // size against the limits and the mapping's own size, and that it is UTF-8.
  static std::optional<std::string> Take(const wire::TextField& field, Refusal* why = nullptr);

  // A short English reason, for error texts and log lines.
  static const char* Describe(Refusal refusal);
};

}  // namespace PluginExternal
