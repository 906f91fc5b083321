// The command-line conventions of vistra-host, vistra-cfg and vistra-nodes,
// run as real processes: help on standard output with status 0, usage
// errors on standard error with status 2, and the version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// Each case expects one of three outcomes, and each outcome has its own checks in
// FollowsTheConventions.
enum class Expect { kHelp, kVersion, kUsageError };

struct Case {
  const char* tool;
  std::vector<std::string> args;
  Expect expect;
};

// gtest prints a parameter with this in failure messages. Each argument is quoted, so empty
// strings stay visible.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.tool;
  for (const auto& arg : c.args) *out << " '" << arg << "'";
}

class CommandLineTest : public testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, FollowsTheConventions) {
  const Case& c = GetParam();
  // OutDir is empty when its variable is unset, which leaves the bare tool name as the program
  // path.
  const auto result = testsupport::RunCapturing(testsupport::OutDir() / c.tool, c.args);
  switch (c.expect) {
    case Expect::kHelp:
      EXPECT_EQ(result.status, 0);
      // rfind with position 0 only matches at the first character, so the help text must begin
      // with "usage:".
      EXPECT_EQ(result.out.rfind("usage:", 0), 0u) << result.out;
      EXPECT_EQ(result.err, "");
      break;
    case Expect::kVersion:
      EXPECT_EQ(result.status, 0);
      // The version output is exact: the tool name, a space, the build's version string and a
      // newline.
      EXPECT_EQ(result.out, std::string(c.tool) + " " + VISTRA_VERSION + "\n");
      EXPECT_EQ(result.err, "");
      break;
    case Expect::kUsageError:
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.out, "");
      // A usage error only needs "usage:" somewhere in the error stream, unlike help, which must
      // start with it.
      EXPECT_NE(result.err.find("usage:"), std::string::npos) << result.err;
      break;
  }
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Six common cases for each of the three tools gives 18 cases before the tool-specific ones.
  for (const char* tool : {"vistra-host", "vistra-cfg", "vistra-nodes"}) {
    cases.push_back({tool, {"--help"}, Expect::kHelp});
    cases.push_back({tool, {"-h"}, Expect::kHelp});
    cases.push_back({tool, {"--version"}, Expect::kVersion});
    cases.push_back({tool, {}, Expect::kUsageError});
    cases.push_back({tool, {"bogus"}, Expect::kUsageError});
    cases.push_back({tool, {"--bogus"}, Expect::kUsageError});
  }
  // Subcommand-level checks: help after a subcommand, extra or malformed arguments, zero counts,
  // and options missing their value.
  const Case specific[] = {
      {"vistra-host", {"roundtrip", "--help"}, Expect::kHelp},
      {"vistra-host", {"lifecycle", "extra"}, Expect::kUsageError},
      {"vistra-host", {"roundtrip", "ten"}, Expect::kUsageError},
      {"vistra-host", {"roundtrip", "0"}, Expect::kUsageError},
      {"vistra-host", {"page"}, Expect::kUsageError},
      {"vistra-host", {"--module"}, Expect::kUsageError},
      {"vistra-host", {"--module", "x.so"}, Expect::kUsageError},
      {"vistra-cfg", {"get", "--help"}, Expect::kHelp},
      {"vistra-cfg", {"encode", "in.xml"}, Expect::kUsageError},
      {"vistra-nodes", {"send", "--help"}, Expect::kHelp},
      {"vistra-nodes", {"list", "extra"}, Expect::kUsageError},
      {"vistra-nodes", {"userdata", "GROUP"}, Expect::kUsageError},
      {"vistra-nodes", {"listen", "--count", "0"}, Expect::kUsageError},
      {"vistra-nodes", {"listen", "--group"}, Expect::kUsageError},
      {"vistra-nodes", {"listen", "now"}, Expect::kUsageError},
  };
  cases.insert(cases.end(), std::begin(specific), std::end(specific));
  return cases;
}

// Cases() runs once, when the suite is registered.
INSTANTIATE_TEST_SUITE_P(Tools, CommandLineTest, testing::ValuesIn(Cases()));

}  // namespace
