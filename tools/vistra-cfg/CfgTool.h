// The commands of vistra-cfg. Each returns the process exit code and writes
// its result to 'out' and its complaints to 'err'. Single-threaded.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cfgtool {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// encode IN.xml OUT.cfg: enciphers any file with a random prefix.
int Encode(const std::string& input, const std::string& output, std::ostream& err);
// decode IN.cfg OUT.xml: the content back; OUT "-" is 'out'.
int Decode(const std::string& input, const std::string& output, std::ostream& out,
           std::ostream& err);
// get CONFIG_DIR KEY: the answer the client configuration gives for KEY, a key
// name of either defaults table, a name read as a number, or an id such as
// 0x10002.
int Get(const std::string& configDir, const std::string& key, std::ostream& out, std::ostream& err);

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cfgtool
