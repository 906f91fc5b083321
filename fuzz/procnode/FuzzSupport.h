// Gives a fuzz process its own runtime directory for named tables, and turns
// the log off: refusals are the normal case here and would dominate the time.
#pragma once

#include <cstdlib>
#include <string>

#include "Tracer.h"
#include "Win32.h"

inline void UsePrivateRuntimeDirectory() {
  const std::string directory = "/tmp/vistra-fuzz-" + std::to_string(GetCurrentProcessId());
  SetEnvironmentVariableA("VISTRA_RUNTIME_DIR", directory.c_str());
  Tracer::Initialize(kTraceOff, false);
}
