/*
 * Shared helpers for the test binaries: process-wide storage for the temp folder path and for the
 * table of peer entry points, output folders taken from environment variables, builders for
 * synthetic input events, whole-file reads and writes, and child process launching. StartPeer
 * re-runs this same executable with a marker flag and the peer name, so the child can find a
 * registered function by that name. StartCapturing instead runs a program under /bin/sh so that
 * its output goes to files. RunCapturing chains StartCapturing, WaitPeer and ReadFile into one
 * call that returns the exit status and both streams.
 */
#include "TestSupport.h"

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>

#include "TextConvert.h"

namespace testsupport {

// Function-local static, so the map is built on first use. That way it exists before any
// VISTRA_PEER registration runs during static initialisation of other translation units, whatever
// their order.
std::map<std::string, PeerMain>& Peers() {
  static std::map<std::string, PeerMain> peers;
  return peers;
}

// Same first-use pattern. TempDir returns whatever has been stored through this reference, which
// is an empty path until something sets it.
std::filesystem::path& TempDirStorage() {
  static std::filesystem::path path;
  return path;
}

std::filesystem::path TempDir() { return TempDirStorage(); }

std::filesystem::path ImagePath(const std::string& fileName) {
  char buffer[4096] = {};
  // A return of 0 means the variable is unset. A return of sizeof buffer or more means the buffer
  // is too small. Both cases fall back to the temp folder.
  const DWORD length = GetEnvironmentVariableA("VISTRA_TEST_IMAGES", buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return TempDir() / fileName;
  std::error_code ignored;
  // Errors are discarded, so the path is returned even when the folder could not be made.
  std::filesystem::create_directories(buffer, ignored);
  return std::filesystem::path(buffer) / fileName;
}

std::filesystem::path OutDir() {
  char buffer[4096] = {};
  DWORD length = GetEnvironmentVariableA("VISTRA_OUT_DIR", buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return {};
  return std::filesystem::path(buffer);
}

bool RegisterPeer(const std::string& name, PeerMain main) {
  // A later registration under the same name replaces the earlier one. Returning bool lets
  // VISTRA_PEER run this call as the initialiser of a static constant.
  Peers()[name] = std::move(main);
  return true;
}

INPUT MouseAt(POINT screen, DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = screen.x;
  input.mi.dy = screen.y;
  // MOVE and ABSOLUTE are always added, so every event also moves the pointer to the point,
  // whatever flags the caller passes.
  input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return input;
}

INPUT KeyStroke(WORD virtualKey, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  // A key press carries no flags; only a release sets KEYEVENTF_KEYUP.
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

std::u16string Utf16(const std::string& utf8) { return Utf8ToUtf16(utf8); }

std::string Utf8(const std::u16string& utf16) { return Utf16ToUtf8(utf16); }

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode returns the bytes unchanged. A file that cannot be opened yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  // trunc discards any earlier content. A failure to open or write is not reported.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

PROCESS_INFORMATION StartPeer(const std::string& name, const std::vector<std::string>& args) {
  WCHAR self[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  // The child's arguments begin with the marker flag and the peer name, followed by the caller's
  // arguments in order.
  std::vector<std::u16string> arguments{u"--vistra-peer", Utf16(name)};
  for (const auto& arg : args) arguments.push_back(Utf16(arg));
  PROCESS_INFORMATION info{};
  // On failure the zeroed struct has a null hProcess, which WaitPeer turns into -1.
  if (!CreateProcessFromArgvW(self, arguments, nullptr, &info)) info = {};
  return info;
}

int WaitPeer(PROCESS_INFORMATION& peer, DWORD milliseconds) {
  // A struct that was never started or has already been waited on has nothing to wait for.
  if (!peer.hProcess) return -1;
  int code = -1;
  if (WaitForSingleObject(peer.hProcess, milliseconds) == WAIT_OBJECT_0) {
    DWORD exitCode = 0;
    GetExitCodeProcess(peer.hProcess, &exitCode);
    code = static_cast<int>(exitCode);
  } else {
    // On time-out or a failed wait the process is killed and given up to 5 s to end before its
    // handle is closed. The result stays -1.
    TerminateProcess(peer.hProcess, 1);
    WaitForSingleObject(peer.hProcess, 5000);
  }
  // Only hProcess is closed and cleared, so a second WaitPeer on the same struct returns -1 at
  // once.
  CloseHandle(peer.hProcess);
  peer.hProcess = nullptr;
  return code;
}

PROCESS_INFORMATION StartCapturing(const std::filesystem::path& program,
                                   const std::vector<std::string>& args,
                                   const std::filesystem::path& outFile,
                                   const std::filesystem::path& errFile) {
  // The script takes the two file names as $1 and $2, with "sh" filling $0. It shifts them off and
  // execs the program with the remaining arguments, so the exit status is the program's own.
  // Example: program /p with args {a} runs sh -c script sh out err /p a.
  std::vector<std::u16string> arguments{
      u"-c",
      u"out=$1; err=$2; shift 2; exec \"$@\" >\"$out\" 2>\"$err\"",
      u"sh",
      Utf16(outFile.string()),
      Utf16(errFile.string()),
      Utf16(program.string())};
  for (const auto& arg : args) arguments.push_back(Utf16(arg));
  PROCESS_INFORMATION info{};
  if (!CreateProcessFromArgvW(u"/bin/sh", arguments, nullptr, &info)) info = {};
  return info;
}

ProcessOutput RunCapturing(const std::filesystem::path& program,
                           const std::vector<std::string>& args, DWORD milliseconds) {
  // The atomic counter gives each call distinct file names (captured-0, captured-1, and so on),
  // even when calls come from several threads.
  static std::atomic<int> runs{0};
  const std::string stem = "captured-" + std::to_string(runs.fetch_add(1));
  const auto outFile = TempDir() / (stem + ".out");
  const auto errFile = TempDir() / (stem + ".err");
  PROCESS_INFORMATION process = StartCapturing(program, args, outFile, errFile);
  ProcessOutput output;
  output.status = WaitPeer(process, milliseconds);
  // The files are read even after a time-out, so partial output is still returned.
  output.out = ReadFile(outFile);
  output.err = ReadFile(errFile);
  return output;
}

}  // namespace testsupport
