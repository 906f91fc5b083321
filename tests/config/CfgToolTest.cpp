// vistra-cfg: round trips, failures that keep existing output, and lookups
// that agree with the module's client configuration.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CfgTool.h"
#include "ConfigManager.h"
#include "ConfigTestUtil.h"
#include "ModuleSettings.h"
#include "TestSupport.h"

using configtest::AsString;
using configtest::Wide;

namespace {

// Runs the built tool as its own process; returns the exit code.
int RunToolProcess(const std::vector<std::string>& args) {
  // The tool is the built binary in the output folder, which is found through VISTRA_OUT_DIR.
  const auto tool = testsupport::OutDir() / "vistra-cfg";
  std::vector<std::u16string> arguments;
  for (const auto& arg : args) arguments.push_back(testsupport::Utf16(arg));
  PROCESS_INFORMATION process{};
  // Returns -1 when the process cannot be started, so a failed launch is kept apart from the exit
  // codes the tool returns.
  if (!CreateProcessFromArgvW(Wide(tool).c_str(), arguments, nullptr, &process)) return -1;
  return testsupport::WaitPeer(process, 30000);
}

struct ToolResult {
  int code;
  std::string out;
  std::string err;
};

// Calls the tool's entry point inside this process with string streams, so both its output text
// and its error text can be checked, and not only its exit code.
ToolResult RunTool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = cfgtool::Run(args, out, err);
  return {code, out.str(), err.str()};
}

std::string ReadAll(const std::filesystem::path& path) { return testsupport::ReadFile(path); }

}  // namespace

TEST(CfgToolTest, ProcessRoundTripsAnyFileByteForByte) {
  ASSERT_FALSE(testsupport::OutDir().empty()) << "VISTRA_OUT_DIR is not set";
  const auto dir = configtest::FreshDir("tool-roundtrip");
  // The fixed seed 7 makes the 100000 random bytes the same on every run.
  std::mt19937 random(7);
  std::string large(100000, '\0');
  for (char& c : large) c = static_cast<char>(random());
  // The inputs include a BOM with CRLF, embedded zero bytes, an empty file, a single byte and a
  // large random file. Each one must come back byte for byte, so encode may not treat its input as
  // text.
  const std::map<std::string, std::string> inputs = {
      {"bom-crlf.xml",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<Root>\r\n<A value=\"\xC3\xA9\"/></Root>\r\n"},
      {"binary.bin", std::string("\0\xFF\x01<\0>", 6)},
      {"empty.xml", ""},
      {"one.xml", "x"},
      {"large.bin", large},
  };
  for (const auto& [name, content] : inputs) {
    SCOPED_TRACE(name);
    configtest::WriteText(dir / name, content);
    const auto cfg = dir / (name + ".cfg");
    const auto back = dir / (name + ".back");
    ASSERT_EQ(RunToolProcess({"encode", (dir / name).string(), cfg.string()}), 0);
    ASSERT_EQ(RunToolProcess({"decode", cfg.string(), back.string()}), 0);
    EXPECT_EQ(ReadAll(back), content);
    // The module's reader takes the tool's output as it is.
    ByteBuffer read;
    ASSERT_TRUE(EncryptedFile::ReadFile(Wide(cfg), read, true));
    EXPECT_EQ(AsString(read), content);
  }
  // one.xml holds only "x" and is not an encoded image, so decoding it must fail.
  EXPECT_NE(RunToolProcess({"decode", (dir / "one.xml").string(), (dir / "x").string()}), 0);
}

TEST(CfgToolTest, EncodeChoosesRandomValidPrefixes) {
  const auto dir = configtest::FreshDir("tool-prefix");
  const std::string content = "<Root/>";
  configtest::WriteText(dir / "in.xml", content);
  std::set<std::size_t> prefixLengths;
  std::set<std::string> images;
  for (int i = 0; i < 64; ++i) {
    std::ostringstream err;
    ASSERT_EQ(cfgtool::Encode((dir / "in.xml").string(), (dir / "out.cfg").string(), err), 0);
    const std::string image = ReadAll(dir / "out.cfg");
    ASSERT_GE(image.size(), 12u + content.size());
    // The image size is the prefix plus 12 plus the content, so the prefix is whatever is left
    // over. For the 7-byte "<Root/>", a 27-byte image gives a prefix of 8.
    const std::size_t prefix = image.size() - 12 - content.size();
    EXPECT_GE(prefix, 8u);
    EXPECT_LE(prefix, 15u);
    prefixLengths.insert(prefix);
    images.insert(image);
  }
  // Across 64 runs, more than one prefix length must turn up.
  EXPECT_GT(prefixLengths.size(), 1u);
  // Having more distinct images than lengths means that images of the same length also differ.
  EXPECT_GT(images.size(), prefixLengths.size());  // filler bytes vary too
}

TEST(CfgToolTest, FailuresExitNonZeroAndKeepExistingOutput) {
  const auto dir = configtest::FreshDir("tool-failures");
  // One flipped bit at offset 5 must fail the checksum, and dropping the last byte gives a
  // truncated image.
  ByteBuffer badChecksum = configtest::Encipher("<Root/>");
  badChecksum[5] ^= 1;
  ByteBuffer truncated = configtest::Encipher("<Root/>");
  truncated.pop_back();
  configtest::WriteBytes(dir / "checksum.cfg", badChecksum);
  configtest::WriteBytes(dir / "truncated.cfg", truncated);
  configtest::WriteText(dir / "plain.xml", "<Root/>");
  configtest::WriteText(dir / "empty.cfg", "");

  const std::vector<std::vector<std::string>> commands = {
      {"decode", (dir / "checksum.cfg").string()}, {"decode", (dir / "truncated.cfg").string()},
      {"decode", (dir / "plain.xml").string()},    {"decode", (dir / "empty.cfg").string()},
      {"decode", (dir / "missing.cfg").string()},  {"decode", dir.string()},
      {"encode", (dir / "missing.xml").string()},
  };
  // Each command is taken by value, so appending the output path does not change the list.
  for (auto command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    // The output file is refilled with KEEP before every command, which shows that a failure
    // leaves an existing output untouched.
    configtest::WriteText(dir / "out", "KEEP");
    command.push_back((dir / "out").string());
    const ToolResult result = RunTool(command);
    EXPECT_NE(result.code, 0);
    // The error text must name the input that failed.
    EXPECT_NE(result.err.find(command[1]), std::string::npos) << result.err;
    EXPECT_EQ(ReadAll(dir / "out"), "KEEP");
  }
  // A target that cannot be replaced fails too, and leaves no temp file.
  std::filesystem::create_directories(dir / "target-dir" / "inside");
  // target-dir is a directory that is not empty, so it cannot be replaced by the output file.
  EXPECT_NE(RunTool({"encode", (dir / "plain.xml").string(), (dir / "target-dir").string()}).code,
            0);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++entries;
  // Counts every entry in the folder. A temp file left behind by the failed encode would make the
  // count 7.
  EXPECT_EQ(entries, 6u);  // the four inputs, "out" and "target-dir"

  // The process reports failure through its exit code.
  EXPECT_EQ(RunToolProcess({"decode", (dir / "checksum.cfg").string(), (dir / "out").string()}), 1);
  EXPECT_EQ(ReadAll(dir / "out"), "KEEP");
}

TEST(CfgToolTest, GetAgreesWithClientConfiguration) {
  ModuleSettings::ClearPlainTextConfig();
  const auto dir = configtest::FreshDir("tool-get");
  // The enciphered config has an empty DataReportPort, a non-ASCII WebDomain, and an empty
  // WaitForObjectTimeout beside a set HeartBeatSendInterval.
  configtest::WriteBytes(
      dir / "config.cfg",
      configtest::Encipher(
          "<Root><Configuration>"
          "<DataReportPort value=\"\"/><WebDomain value=\"\xE4\xB8\xAD\"/>"
          "<CasServerAddr1 value=\"http://cas.test\"/>"
          "<HeartBeatSendInterval value=\"250\"/><WaitForObjectTimeout value=\"\"/>"
          "</Configuration></Root>"));
  configtest::WriteBytes(
      dir / "version.cfg",
      configtest::Encipher("<Root><VersionInfo><Version value=\"s-9.9\"/></VersionInfo></Root>"));
  // The plain config.xml gives DataReportPort a different value. That value is read only when the
  // plain-text switch is on.
  configtest::WriteText(
      dir / "config.xml",
      "<Root><Configuration><DataReportPort value=\"plain\"/></Configuration></Root>");

  // The expected answers come from the module's own CConfigManager: its string defaults by id and
  // by name, and its numeric keys with their defaults. The manager is released before the tool
  // runs.
  std::map<std::string, std::string> expected;
  ASSERT_TRUE(CConfigManager::Initial(Wide(dir)));
  for (const auto& row : CConfigManager::DefaultsById())
    expected[row.name] = testsupport::Utf8(CConfigManager::GetString(row.id));
  for (const auto& row : CConfigManager::DefaultsByName())
    expected[row.name] = testsupport::Utf8(CConfigManager::GetStringByName(row.name));
  for (const auto& key : CConfigManager::ValueKeys())
    expected[key.name] = std::to_string(CConfigManager::GetValue(key.name, key.defaultValue));
  CConfigManager::_OnDestory();

  // 45 + 4 + 3 = 52 distinct names. A name shared between two tables would lower the count.
  ASSERT_EQ(expected.size(), 45u + 4u + 3u);
  // A value that is present but empty stays empty and does not fall back to a default.
  EXPECT_EQ(expected["DataReportPort"], "");
  EXPECT_EQ(expected["HeartBeatSendInterval"], "250");
  for (const auto& [key, value] : expected) {
    SCOPED_TRACE(key);
    const ToolResult result = RunTool({"get", dir.string(), key});
    EXPECT_EQ(result.code, 0);
    // The tool prints the value followed by one newline.
    EXPECT_EQ(result.out, value + "\n");
  }
  // Numeric ids in hex are accepted as keys: 0x20002 reads Version from version.cfg, and 0x10406
  // prints only the newline.
  EXPECT_EQ(RunTool({"get", dir.string(), "0x20002"}).out, "s-9.9\n");
  EXPECT_EQ(RunTool({"get", dir.string(), "0x10406"}).out, "\n");

  // The plain-text switch reaches the tool as it reaches the module.
  SetEnvironmentVariableA(ModuleSettings::kPlainTextConfigVariable, "1");
  EXPECT_EQ(RunTool({"get", dir.string(), "DataReportPort"}).out, "plain\n");
  SetEnvironmentVariableA(ModuleSettings::kPlainTextConfigVariable, nullptr);
}

TEST(CfgToolTest, UnknownKeysAndBadUsageAreRefused) {
  const auto dir = configtest::FreshDir("tool-usage");
  // Lookups are exact: an unknown name, an unknown id, a hex id with extra text, a different
  // letter case and an empty key are all refused.
  for (const char* key : {"NoSuchKey", "0x30002", "0x10002x", "datareportport", ""}) {
    SCOPED_TRACE(key);
    const ToolResult result = RunTool({"get", dir.string(), key});
    EXPECT_EQ(result.code, cfgtool::kExitFailure);
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find("unknown key"), std::string::npos);
  }
  // Usage errors, meaning no arguments, too few arguments or an unknown command, give kExitUsage
  // rather than kExitFailure.
  EXPECT_EQ(RunTool({}).code, cfgtool::kExitUsage);
  EXPECT_EQ(RunTool({"encode", "only-one"}).code, cfgtool::kExitUsage);
  EXPECT_EQ(RunTool({"frobnicate", "a", "b"}).code, cfgtool::kExitUsage);
}
