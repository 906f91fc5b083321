// The module's exported entry points and its load-time set-up.
#include <cstdlib>
#include <cstring>
#include <new>

#include "Tracer.h"
#include "Vistra.h"

#ifndef VISTRA_LOG_GENERATION_DEFAULT
#define VISTRA_LOG_GENERATION_DEFAULT 0
#endif

namespace {

// Log generation is known when the module loads: $VISTRA_LOG_GENERATION
// ("1" on, "0" off) overrides the build's default.
bool LogGenerationSetting() {
  char value[8] = {};
  if (GetEnvironmentVariableA("VISTRA_LOG_GENERATION", value, sizeof value) > 0 &&
      value[0] != '\0') {
    return std::strcmp(value, "0") != 0;
  }
  return VISTRA_LOG_GENERATION_DEFAULT != 0;
}

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&LogGenerationSetting), &module);
  return module;
}

// Runs when the module is loaded into a process, before anything else.
struct ProcessAttach {
  ProcessAttach() { Tracer::SetupForModule(ThisModule(), LogGenerationSetting()); }
};
const ProcessAttach processAttach;

}  // namespace

extern "C" __attribute__((visibility("default"))) bool CreateObject(IWebUI** out) {
  if (!out) return false;
  *out = new (std::nothrow) CVistra();
  return true;
}

extern "C" __attribute__((visibility("default"))) bool ReleaseObject(IWebUI* object) {
  if (!object) return false;
  delete object;
  return true;
}
