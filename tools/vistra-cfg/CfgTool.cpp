/*
 * Implements the vistra-cfg commands; Run sorts the arguments into help, version or one of three
 * commands, each of which takes exactly two operands. Encode and Decode read a whole file into a
 * ByteBuffer, pass it through EncryptedFile, and write the result with WriteFileReplacing, which
 * goes through a temporary file and a rename. Get loads the client configuration from a folder
 * with CConfigManager::Initial, resolves the key through LookUpKey, and tears the manager down
 * again with _OnDestory. Every failure is reported on 'err' and turned into an exit code.
 */
#include "CfgTool.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "CommandLine.h"
#include "ConfigManager.h"
#include "EncryptedFile.h"
#include "TextConvert.h"
#include "Win32.h"

namespace cfgtool {
namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  vistra-cfg encode IN.xml OUT.cfg    encipher a configuration file\n"
    "  vistra-cfg decode IN.cfg OUT.xml    decipher it (OUT.xml '-' = standard output)\n"
    "  vistra-cfg get CONFIG_DIR KEY       the value the client configuration gives for KEY\n"
    "  vistra-cfg --help | --version\n"
    "KEY is a key name (\"DataReportPort\", \"CasServerAddr\", \"WaitForObjectTimeout\") or an id\n"
    "such as 0x10002. With VISTRA_PLAIN_TEXT_CONFIG=1 'get' reads the plain .xml files.\n";

// Reads in binary mode so that CR/LF and NUL bytes reach EncryptedFile unchanged. A directory is
// rejected up front with its own message, and a stream error while copying is reported as a read
// failure.
bool ReadWholeFile(const std::string& path, ByteBuffer& data, std::ostream& err) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    err << "vistra-cfg: " << path << ": is a directory\n";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err << "vistra-cfg: cannot open " << path << "\n";
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    err << "vistra-cfg: cannot read " << path << "\n";
    return false;
  }
  const std::string bytes = content.str();
  data.assign(bytes.begin(), bytes.end());
  return true;
}

// Writes beside the target and renames over it, so a failure never leaves a
// half-written or emptied output behind.
bool WriteFileReplacing(const std::string& path, const ByteBuffer& data, std::ostream& err) {
  // The random hex suffix keeps two runs writing the same output from sharing a temporary file.
  // Placing it beside the target keeps the rename within one folder.
  std::random_device random;
  std::ostringstream suffix;
  suffix << ".tmp-" << std::hex << random() << random();
  const std::string temporary = path + suffix.str();
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) {
      out.write(reinterpret_cast<const char*>(data.data()),
                static_cast<std::streamsize>(data.size()));
      // Closing before the check makes a failed final flush show up in the stream state, so a
      // short write is caught before the rename.
      out.close();
    }
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      err << "vistra-cfg: cannot write " << temporary << "\n";
      return false;
    }
  }
  std::error_code error;
  // The previous output is replaced only when the rename succeeds. On failure the old file stays
  // and the temporary file is removed.
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    err << "vistra-cfg: cannot replace " << path << ": " << error.message() << "\n";
    return false;
  }
  return true;
}

// "0x10002" -> the id, when it is one of the defaults table.
bool ParseKeyId(const std::string& key, ConfigKeyId& id) {
  // Accepts "0x" or "0X" followed by at least one hex digit. The i > 9 test rejects a ninth digit,
  // so at most 8 digits build the 32-bit value without overflow. For "0x10002", the digits 1, 0,
  // 0, 0 and 2 give 0x10002.
  if (key.size() < 3 || key[0] != '0' || (key[1] != 'x' && key[1] != 'X')) return false;
  std::uint32_t value = 0;
  for (std::size_t i = 2; i < key.size(); ++i) {
    const char c = key[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0 || i > 9) return false;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  // A well-formed number still fails unless it is the id of a row in the defaults table.
  for (const auto& row : CConfigManager::DefaultsById()) {
    if (row.id == value) {
      id = row.id;
      return true;
    }
  }
  return false;
}

// The answer for 'key' as the module computes it; false for an unknown key.
bool LookUpKey(const std::string& key, std::string& answer) {
  ConfigKeyId id{};
  // The forms are tried in order and the first match wins: a hex id, a name in the id table, a
  // name in the name table, then a value key, answered in decimal with its own default. A name
  // present in two tables therefore answers from the earlier one.
  if (ParseKeyId(key, id)) {
    answer = Utf16ToUtf8(CConfigManager::GetString(id));
    return true;
  }
  for (const auto& row : CConfigManager::DefaultsById()) {
    if (key == row.name) {
      answer = Utf16ToUtf8(CConfigManager::GetString(row.id));
      return true;
    }
  }
  for (const auto& row : CConfigManager::DefaultsByName()) {
    if (key == row.name) {
      answer = Utf16ToUtf8(CConfigManager::GetStringByName(row.name));
      return true;
    }
  }
  for (const auto& valueKey : CConfigManager::ValueKeys()) {
    if (key == valueKey.name) {
      answer = std::to_string(CConfigManager::GetValue(valueKey.name, valueKey.defaultValue));
      return true;
    }
  }
  return false;
}

}  // namespace

int Encode(const std::string& input, const std::string& output, std::ostream& err) {
  ByteBuffer content;
  if (!ReadWholeFile(input, content, err)) return kExitFailure;

  // The whole prefix array is filled with random bytes, and a random length between kMinPrefix and
  // kMaxPrefix inclusive is passed with it. The same input therefore encodes differently on each
  // run.
  std::random_device random;
  std::uniform_int_distribution<std::size_t> prefixLength(EncryptedFile::kMinPrefix,
                                                          EncryptedFile::kMaxPrefix);
  std::uniform_int_distribution<int> byte(0, 255);
  unsigned char prefix[EncryptedFile::kMaxPrefix];
  for (auto& filler : prefix) filler = static_cast<unsigned char>(byte(random));

  ByteBuffer file;
  // A refusal from EncodeBuffer is reported as the input being too large, and nothing is written.
  if (!EncryptedFile::EncodeBuffer(content.data(), content.size(), prefix, prefixLength(random),
                                   file)) {
    err << "vistra-cfg: " << input << ": too large for an enciphered configuration file\n";
    return kExitFailure;
  }
  return WriteFileReplacing(output, file, err) ? kExitOk : kExitFailure;
}

int Decode(const std::string& input, const std::string& output, std::ostream& out,
           std::ostream& err) {
  ByteBuffer raw;
  if (!ReadWholeFile(input, raw, err)) return kExitFailure;
  ByteBuffer content;
  const EncryptedFile::DecodeResult result = EncryptedFile::Decode(raw.data(), raw.size(), content);
  // Any result other than kOk stops before anything is written, and DecodeResultText names the
  // reason.
  if (result != EncryptedFile::DecodeResult::kOk) {
    err << "vistra-cfg: " << input << ": cannot decode: " << EncryptedFile::DecodeResultText(result)
        << "\n";
    return kExitFailure;
  }
  // An output of "-" sends the plain content to 'out' instead of a file. The flush makes a write
  // error visible in the stream state before it is checked.
  if (output == "-") {
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    out.flush();
    if (!out) {
      err << "vistra-cfg: cannot write to standard output\n";
      return kExitFailure;
    }
    return kExitOk;
  }
  return WriteFileReplacing(output, content, err) ? kExitOk : kExitFailure;
}

int Get(const std::string& configDir, const std::string& key, std::ostream& out,
        std::ostream& err) {
  std::error_code error;
  // A missing folder is only a note; Get goes on and answers anyway.
  if (!std::filesystem::is_directory(configDir, error))
    err << "vistra-cfg: note: " << configDir << " is not a directory; answering with defaults\n";

  // The lookup must sit between Initial and _OnDestory because it reads the manager's state. The
  // manager is torn down before anything is printed, whether or not the key was known.
  CConfigManager::Initial(Utf8ToUtf16(configDir));
  std::string answer;
  const bool known = LookUpKey(key, answer);
  CConfigManager::_OnDestory();
  if (!known) {
    err << "vistra-cfg: unknown key " << key << "\n";
    return kExitFailure;
  }
  out << answer << "\n";
  // A failed write of the answer becomes exit code 1.
  return out ? kExitOk : kExitFailure;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Help and version win over any command, wherever they appear: "encode a.xml --help" prints the
  // usage and runs nothing.
  switch (toolcli::WhatIsAsked(args)) {
    case toolcli::Asked::kHelp:
      out << kUsage;
      return kExitOk;
    case toolcli::Asked::kVersion:
      toolcli::PrintVersion(out, "vistra-cfg");
      return kExitOk;
    case toolcli::Asked::kRun:
      break;
  }
  // Each command needs exactly two operands. Anything else, including an unknown command, prints
  // the usage on 'err' and exits 2.
  if (args.size() == 3 && args[0] == "encode") return Encode(args[1], args[2], err);
  if (args.size() == 3 && args[0] == "decode") return Decode(args[1], args[2], out, err);
  if (args.size() == 3 && args[0] == "get") return Get(args[1], args[2], out, err);
  err << kUsage;
  return kExitUsage;
}

}  // namespace cfgtool
