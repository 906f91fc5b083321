// Module settings that are plain booleans consulted at run time.
//
// PlainTextConfig selects which form of a configuration file is read: true
// reads the plain ".xml" file, false (the default, as shipped) reads the
// enciphered ".cfg" file beside it. It comes from the environment variable
// VISTRA_PLAIN_TEXT_CONFIG ("1" means true, anything else or unset false),
// read on every call so a changed environment takes effect on the next read.
// A value set with SetPlainTextConfig wins over the environment until
// ClearPlainTextConfig; tools and tests use that.
//
// Any thread may call these; the override is an atomic word.
#pragma once

class ModuleSettings {
 public:
  static constexpr const char* kPlainTextConfigVariable = "VISTRA_PLAIN_TEXT_CONFIG";

  static bool PlainTextConfig();

  // Log generation, known when a binary loads: $VISTRA_LOG_GENERATION ("0"
  // off, anything else on) overrides the build's default.
  static constexpr const char* kLogGenerationVariable = "VISTRA_LOG_GENERATION";
  static bool LogGeneration(bool buildDefault);
  static void SetPlainTextConfig(bool plainText);
  static void ClearPlainTextConfig();
};
