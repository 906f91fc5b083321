// vistra-host: a small host application. It loads the module from its own
// folder (or the path given with --module), runs the module's lifecycle on
// this thread as a desktop host would, and reports every step.
//
//   vistra-host [--module PATH] lifecycle
//   vistra-host [--module PATH] roundtrip [COUNT]
//   vistra-host [--module PATH] page FILE_OR_URL
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "HostSteps.h"

namespace {

constexpr const char* kUsage =
    "usage: vistra-host [--module PATH] COMMAND\n"
    "       vistra-host --help | --version\n"
    "  lifecycle        load the module, CreateObject, Init, Start, Stop, Uninit,\n"
    "                   ReleaseObject, and report each step\n"
    "  roundtrip [N]    start the module, send a request to the plugin (the first\n"
    "                   launches it), wait for the answer, repeat N times (default 5)\n"
    "  page FILE|URL    start the module, show a page in a plugin browser control\n"
    "                   and print its title\n"
    "--module PATH loads the module from PATH instead of beside this program.\n";

int UsageError() {
  std::cerr << kUsage;
  return toolcli::kExitUsage;
}

// A request count of 1 to 10,000,000.
std::optional<int> ParseCount(const std::string& text) {
  if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789") != text.npos) {
    return std::nullopt;
  }
  const int count = std::stoi(text);
  if (count < 1 || count > 10000000) return std::nullopt;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  switch (toolcli::WhatIsAsked(args)) {
    case toolcli::Asked::kHelp:
      std::cout << kUsage;
      return toolcli::kExitOk;
    case toolcli::Asked::kVersion:
      toolcli::PrintVersion(std::cout, "vistra-host");
      return toolcli::kExitOk;
    case toolcli::Asked::kRun:
      break;
  }
  std::string modulePath;
  size_t index = 0;
  if (index < args.size() && args[index] == "--module") {
    if (index + 1 >= args.size() || args[index + 1].empty()) return UsageError();
    modulePath = args[index + 1];
    index += 2;
  }
  if (index >= args.size()) return UsageError();
  const std::string command = args[index];
  const std::vector<std::string> rest(args.begin() + static_cast<long>(index) + 1, args.end());
  if (command == "lifecycle" && rest.empty()) return HostSteps(modulePath).RunLifecycle() ? 0 : 1;
  if (command == "roundtrip" && rest.size() <= 1) {
    const std::optional<int> count = rest.empty() ? std::optional<int>(5) : ParseCount(rest[0]);
    if (!count) return UsageError();
    return HostSteps(modulePath).RunRoundTrips(*count) ? 0 : 1;
  }
  if (command == "page" && rest.size() == 1) return HostSteps(modulePath).RunPage(rest[0]) ? 0 : 1;
  return UsageError();
}
