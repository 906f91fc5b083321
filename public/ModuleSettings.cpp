/*
 * Reads settings from the environment on each call, with an atomic override for the plain-text
 * choice: -1 means no override, 0 or 1 is the forced value.
 */
#include "ModuleSettings.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kNoOverride = -1;
std::atomic<int> g_plainTextOverride{kNoOverride};

}  // namespace

bool ModuleSettings::PlainTextConfig() {
  const int forced = g_plainTextOverride.load(std::memory_order_relaxed);
  if (forced != kNoOverride) return forced != 0;
  const char* value = std::getenv(kPlainTextConfigVariable);
  // Only the exact text "1" counts, so "true" or "01" read as false.
  return value != nullptr && std::strcmp(value, "1") == 0;
}

bool ModuleSettings::LogGeneration(bool buildDefault) {
  const char* value = std::getenv(kLogGenerationVariable);
  // Unset or empty keeps the build default; only the exact text "0" turns logging off.
  if (value == nullptr || *value == '\0') return buildDefault;
  return std::strcmp(value, "0") != 0;
}

void ModuleSettings::SetPlainTextConfig(bool plainText) {
  g_plainTextOverride.store(plainText ? 1 : 0, std::memory_order_relaxed);
}

void ModuleSettings::ClearPlainTextConfig() {
  g_plainTextOverride.store(kNoOverride, std::memory_order_relaxed);
}
