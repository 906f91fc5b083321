/*
 * Parses the command line for vistra-nodes: help and version requests are answered first, then the
 * first argument picks a command and the remaining ones are passed to it. Only "listen" installs
 * signal handlers, so it is the only command that can be stopped through the shared flag.
 */
#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "NodesTool.h"

namespace {

std::atomic<bool> interrupted{false};
// The handler only stores into this flag, and a store from a signal handler is well defined only
// for a lock-free atomic.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// "listen" leaves the node network cleanly on Ctrl-C or a termination request.
void OnInterrupt(int) { interrupted.store(true); }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> all(argv + 1, argv + argc);
  switch (toolcli::WhatIsAsked(all)) {
    case toolcli::Asked::kHelp:
      nodestool::PrintUsage(std::cout);
      return toolcli::kExitOk;
    case toolcli::Asked::kVersion:
      toolcli::PrintVersion(std::cout, "vistra-nodes");
      return toolcli::kExitOk;
    case toolcli::Asked::kRun:
      break;
  }
  if (all.empty()) return nodestool::Usage(std::cerr);
  const std::string& command = all[0];
  const std::vector<std::string> args(all.begin() + 1, all.end());
  // "list" takes no arguments; any extra argument falls through to the usage error at the end.
  if (command == "list" && args.empty()) return nodestool::List(std::cout, std::cerr);
  if (command == "send") return nodestool::Send(args, std::cout, std::cerr);
  if (command == "userdata") return nodestool::UserData(args, std::cout, std::cerr);
  if (command == "listen") {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    return nodestool::Listen(args, std::cout, std::cerr, interrupted);
  }
  return nodestool::Usage(std::cerr);
}
