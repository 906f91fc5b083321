// vistra-host: a small host application. It loads the module from its own
// folder (or the path given with --module), runs the module's lifecycle on
// this thread as a desktop host would, and reports every step.
//
//   vistra-host [--module PATH] lifecycle
#include <cstdio>
#include <cstring>
#include <string>

#include "HostSteps.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vistra-host [--module PATH] lifecycle\n"
               "  lifecycle   load the module, CreateObject, Init, Start, Stop, Uninit,\n"
               "              ReleaseObject, and report each step\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string modulePath;
  int index = 1;
  if (index + 1 < argc && std::strcmp(argv[index], "--module") == 0) {
    modulePath = argv[index + 1];
    index += 2;
  }
  if (index >= argc) return Usage();
  const std::string command = argv[index];
  HostSteps host(modulePath);
  if (command == "lifecycle") return host.RunLifecycle() ? 0 : 1;
  return Usage();
}
