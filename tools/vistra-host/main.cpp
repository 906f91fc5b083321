// vistra-host: a small host application. It loads the module from its own
// folder (or the path given with --module), runs the module's lifecycle on
// this thread as a desktop host would, and reports every step.
//
//   vistra-host [--module PATH] lifecycle
//   vistra-host [--module PATH] roundtrip [COUNT]
//   vistra-host [--module PATH] page FILE_OR_URL
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "HostSteps.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vistra-host [--module PATH] COMMAND\n"
               "  lifecycle        load the module, CreateObject, Init, Start, Stop, Uninit,\n"
               "                   ReleaseObject, and report each step\n"
               "  roundtrip [N]    start the module, send a request to the plugin (the first\n"
               "                   launches it), wait for the answer, repeat N times (default 5)\n"
               "  page FILE|URL    start the module, show a page in a plugin browser control\n"
               "                   and print its title\n");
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
  if (command == "roundtrip") {
    const int count = index + 1 < argc ? std::atoi(argv[index + 1]) : 5;
    return host.RunRoundTrips(count > 0 ? count : 1) ? 0 : 1;
  }
  if (command == "page" && index + 1 < argc) return host.RunPage(argv[index + 1]) ? 0 : 1;
  return Usage();
}
