// The module's exported entry points and its load-time set-up.
#include <cstdlib>
#include <cstring>
#include <new>

#include "ModuleDirectory.h"
#include "ModuleSettings.h"
#include "Tracer.h"
#include "Vistra.h"

#ifndef VISTRA_LOG_GENERATION_DEFAULT
#define VISTRA_LOG_GENERATION_DEFAULT 0
#endif

namespace {

// Runs when the module is loaded into a process, before anything else.
struct ProcessAttach {
  ProcessAttach() {
    Tracer::SetupForModule(CurrentModule(),
                           ModuleSettings::LogGeneration(VISTRA_LOG_GENERATION_DEFAULT != 0));
  }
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
