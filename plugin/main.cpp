// zellplugin: the browser plugin process the module launches and supervises.
#include <string>
#include <vector>

#include "ModuleSettings.h"
#include "PluginApp.h"
#include "Tracer.h"

int main(int argc, char** argv) {
  Tracer::SetupForModule(nullptr, ModuleSettings::LogGeneration(false));
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return PluginApp::Run(arguments);
}
