// Command-line conventions every tool follows: "--help" (or "-h") anywhere
// prints the usage on standard output and exits 0; "--version" prints
// "<tool> <version>" and exits 0; a command or argument the tool does not
// understand prints the usage on standard error and exits 2.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace toolcli {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;

enum class Asked { kRun, kHelp, kVersion };

inline Asked WhatIsAsked(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return Asked::kHelp;
  }
  for (const std::string& arg : args) {
    if (arg == "--version") return Asked::kVersion;
  }
  return Asked::kRun;
}

// The build's version, given to every tool by tools/CMakeLists.txt.
inline void PrintVersion(std::ostream& out, const char* tool) {
  out << tool << " " << VISTRA_VERSION << "\n";
}

}  // namespace toolcli
