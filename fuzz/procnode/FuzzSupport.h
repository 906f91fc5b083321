// Gives a fuzz process its own runtime directory for named tables.
#pragma once

#include <cstdlib>
#include <string>

#include "Win32.h"

inline void UsePrivateRuntimeDirectory() {
  const std::string directory = "/tmp/vistra-fuzz-" + std::to_string(GetCurrentProcessId());
  SetEnvironmentVariableA("VISTRA_RUNTIME_DIR", directory.c_str());
}
