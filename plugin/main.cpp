// zellplugin: the browser plugin process the module launches and supervises.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PluginApp.h"
#include "Tracer.h"

namespace {

// $VISTRA_LOG_GENERATION ("1" on, "0" off) as for the module.
bool LogGenerationSetting() {
  char value[8] = {};
  if (GetEnvironmentVariableA("VISTRA_LOG_GENERATION", value, sizeof value) > 0 &&
      value[0] != '\0') {
    return std::strcmp(value, "0") != 0;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Tracer::SetupForModule(nullptr, LogGenerationSetting());
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return PluginApp::Run(arguments);
}
