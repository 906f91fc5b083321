/*
 * Turns a comma-separated option text, usually read from the environment variable kVariable, into
 * a TestHook. Bare names set flags, and name=value sets numbers. Options that are not recognised
 * or are malformed are joined with commas into 'unknown' when it is given.
 */
#include "TestHook.h"

#include <charconv>
#include <vector>

namespace {

// Text made only of spaces and tabs trims to empty.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Whole text as an unsigned decimal number.
bool ParseNumber(std::string_view text, UINT& value) {
  // The whole text must be digits that fit a UINT, so "12ms", "-1" and overflowing values fail.
  if (text.empty()) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// A null 'unknown' discards the note.
void Note(std::string* unknown, std::string_view option) {
  if (!unknown) return;
  if (!unknown->empty()) unknown->push_back(',');
  unknown->append(option);
}

}  // namespace

TestHook TestHook::Parse(std::string_view options, std::string* unknown) {
  TestHook hook;
  // For example, "silent, late=250,,x" sets silent and lateMs 250, skips the empty item, and notes
  // "x".
  while (!options.empty()) {
    const auto comma = options.find(',');
    const std::string_view option = Trim(options.substr(0, comma));
    options = comma == std::string_view::npos ? std::string_view{} : options.substr(comma + 1);
    if (option.empty()) continue;

    const auto equals = option.find('=');
    const std::string_view name = option.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view{} : option.substr(equals + 1);
    const bool hasValue = equals != std::string_view::npos;
    UINT number = 0;
    // A flag written with a value, such as "silent=1", falls through and is noted as unknown.
    if (!hasValue && name == "silent") {
      hook.silent = true;
    } else if (!hasValue && name == "emit-all") {
      hook.emitAll = true;
    } else if (!hasValue && name == "emit-on-create") {
      hook.emitOnCreate = true;
    } else if (!hasValue && name == "no-startup") {
      hook.noStartup = true;
    } else if (!hasValue && name == "bad-size") {
      hook.badSize = true;
    } else if (name == "late" && ParseNumber(value, number)) {
      hook.lateMs = number;
    } else if (name == "exit-on" && ParseNumber(value, number) && number != 0) {
      hook.exitOnCommand = number;
    } else if (name == "call-limit" && ParseNumber(value, number) && number != 0) {
      hook.callLimitMs = number;
    } else {
      Note(unknown, option);
    }
  }
  return hook;
}

TestHook TestHook::FromEnvironment(std::string* unknown) {
  std::vector<char> buffer(1024);
  DWORD length =
      GetEnvironmentVariableA(kVariable, buffer.data(), static_cast<DWORD>(buffer.size()));
  // When the buffer is too small, the call returns the size it needs including the terminator, so
  // one resize is enough.
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetEnvironmentVariableA(kVariable, buffer.data(), static_cast<DWORD>(buffer.size()));
  }
  // An unset or empty variable, or one that grew between the two reads, gives the default hook.
  if (length == 0 || length >= buffer.size()) return TestHook{};
  return Parse(std::string_view(buffer.data(), length), unknown);
}
