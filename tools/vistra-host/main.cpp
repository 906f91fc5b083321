// vistra-host: a small host application. It loads the module from its own
// folder (or the path given with --module), runs the module's lifecycle on
// this thread as a desktop host would, and reports every step.
//
//   vistra-host [--module PATH] lifecycle
//   vistra-host [--module PATH] roundtrip [COUNT]
//   vistra-host [--module PATH] page FILE_OR_URL
//   vistra-host [--module PATH] window FILE_OR_URL... [--png PATH] [--size WxH] [--seconds N]
//   vistra-host [--module PATH] view FILE_OR_URL [--png PATH] [--seconds N]
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "HostSteps.h"
#include "HostViewWindow.h"
#include "WebWindowRun.h"

namespace {

// Written to stdout for --help and to stderr on every usage error.
constexpr const char* kUsage =
    "usage: vistra-host [--module PATH] COMMAND\n"
    "       vistra-host --help | --version\n"
    "  lifecycle        load the module, CreateObject, Init, Start, Stop, Uninit,\n"
    "                   ReleaseObject, and report each step\n"
    "  roundtrip [N]    start the module, send a request to the plugin (the first\n"
    "                   launches it), wait for the answer, repeat N times (default 5)\n"
    "  page FILE|URL    start the module, show a page in a plugin browser control\n"
    "                   and print its title\n"
    "  window FILE|URL... [--png PATH] [--size WxH] [--seconds N]\n"
    "                   open a web window for each page, print each page's title\n"
    "                   (\"title: ...\"), save what each window shows as PNG (PATH,\n"
    "                   numbered -1, -2 ... for several pages), keep the windows\n"
    "                   open N seconds (default 0), close everything; meanwhile\n"
    "                   print what the pages send (\"page: ...\") and answer\n"
    "                   their calls (try html/html/messages.html)\n"
    "  view FILE|URL [--png PATH] [--seconds N]\n"
    "                   the same with a window of this host's own that embeds a\n"
    "                   web view beside a native label and button\n"
    "--module PATH loads the module from PATH instead of beside this program.\n";

int UsageError() {
  std::cerr << kUsage;
  return toolcli::kExitUsage;
}

// A request count of 1 to 10,000,000.
std::optional<int> ParseCount(const std::string& text) {
  // Digits only and at most eight of them, so stoi cannot overflow; a range check follows.
  // Example: "00000005" gives 5; "0" and "20000000" give nullopt; "+5" and " 5" fail the digit
  // test.
  if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789") != text.npos) {
    return std::nullopt;
  }
  const int count = std::stoi(text);
  if (count < 1 || count > 10000000) return std::nullopt;
  return count;
}

// "WxH" with both sides 64 to 16384.
bool ParseSize(const std::string& text, int* width, int* height) {
  // Splits at the first x, so "800x600x2" fails on its second part. Each side has at most five
  // digits, which keeps stoi in range. Example: "800x600" sets 800 and 600 and passes; "32x600"
  // writes both values but returns false.
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const std::string w = text.substr(0, x);
  const std::string h = text.substr(x + 1);
  for (const std::string& part : {w, h}) {
    if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != part.npos) {
      return false;
    }
  }
  *width = std::stoi(w);
  *height = std::stoi(h);
  return *width >= 64 && *height >= 64 && *width <= 16384 && *height <= 16384;
}

// Pages and options of `window` / `view`; nullopt on a usage error.
std::optional<WebWindowOptions> ParseWindowArguments(const std::vector<std::string>& rest,
                                                     bool sizeAllowed) {
  // Options and pages mix in any order, and a repeated option keeps its last value. An option
  // missing its value, an empty --png value, or --size when not allowed all fall to the -- branch
  // and fail. Example: "a.html --seconds 3 b.html" gives two pages and 3 seconds.
  WebWindowOptions options;
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& arg = rest[i];
    const bool hasValue = i + 1 < rest.size();
    if (arg == "--png" && hasValue && !rest[i + 1].empty()) {
      options.pngPath = rest[++i];
    } else if (arg == "--size" && hasValue && sizeAllowed) {
      if (!ParseSize(rest[++i], &options.width, &options.height)) return std::nullopt;
    } else if (arg == "--seconds" && hasValue) {
      const std::string& value = rest[++i];
      if (value.empty() || value.size() > 5 ||
          value.find_first_not_of("0123456789") != value.npos) {
        return std::nullopt;
      }
      // At most five digits, so up to 99999 seconds.
      options.seconds = std::stoi(value);
    } else if (arg.rfind("--", 0) == 0) {
      return std::nullopt;
    } else {
      options.pages.push_back(arg);
    }
  }
  if (options.pages.empty()) return std::nullopt;
  return options;
}

}  // namespace

// Help and version are answered before anything else. --module is recognised only before the
// command, and each command checks its own argument count; anything unmatched ends in UsageError.
// Commands exit with 0 or 1, usage errors with kExitUsage.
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
    // With no argument, 5 requests are sent.
    const std::optional<int> count = rest.empty() ? std::optional<int>(5) : ParseCount(rest[0]);
    if (!count) return UsageError();
    return HostSteps(modulePath).RunRoundTrips(*count) ? 0 : 1;
  }
  if (command == "page" && rest.size() == 1) return HostSteps(modulePath).RunPage(rest[0]) ? 0 : 1;
  // window and view share the option parser; view takes exactly one page and refuses --size.
  if (command == "window") {
    const auto options = ParseWindowArguments(rest, true);
    if (!options) return UsageError();
    HostSteps host(modulePath);
    return WebWindowRun(host, *options).Run();
  }
  if (command == "view") {
    const auto options = ParseWindowArguments(rest, false);
    if (!options || options->pages.size() != 1) return UsageError();
    HostSteps host(modulePath);
    return RunHostView(host, *options);
  }
  return UsageError();
}
