// Helpers every test binary shares (linked through vistra_test_support).
//
// Each test process gets a fresh runtime directory ($VISTRA_RUNTIME_DIR) and
// temp folder, removed at exit. A test can re-launch its own binary as a peer
// process that runs a function registered with VISTRA_PEER; the peer shares
// the parent's runtime directory so both see the same named objects.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Win32.h"

namespace testsupport {

using PeerMain = std::function<int(const std::vector<std::string>& args)>;

// The fresh per-process folder for temporary files.
std::filesystem::path TempDir();
// Where a test saves a picture for people to look at: $VISTRA_TEST_IMAGES
// when set (kept after the run), else the temp folder.
std::filesystem::path ImagePath(const std::string& fileName);
// The product folder the build laid out ($VISTRA_OUT_DIR), empty when unset.
std::filesystem::path OutDir();

bool RegisterPeer(const std::string& name, PeerMain main);
// Starts this test binary as peer 'name' with 'args'. Returns the process
// information (hProcess to wait on / terminate; close it when done).
PROCESS_INFORMATION StartPeer(const std::string& name, const std::vector<std::string>& args = {});
// Waits up to 'milliseconds' for the process to end; returns its exit code,
// or -1 on time-out (the process is then terminated). Closes the handle.
int WaitPeer(PROCESS_INFORMATION& peer, DWORD milliseconds = 10000);

// What a program wrote and how it ended (status -1: still running at the
// limit, then killed).
struct ProcessOutput {
  int status = -1;
  std::string out;
  std::string err;
};
// Starts 'program' with 'args', its standard output and error going to the
// files given (a shell only sets up the redirections, then becomes it).
PROCESS_INFORMATION StartCapturing(const std::filesystem::path& program,
                                   const std::vector<std::string>& args,
                                   const std::filesystem::path& outFile,
                                   const std::filesystem::path& errFile);
// Runs 'program' to its end and returns what it wrote.
ProcessOutput RunCapturing(const std::filesystem::path& program,
                           const std::vector<std::string>& args, DWORD milliseconds = 30000);

// Synthesised input for SendInput: the pointer moved to a screen point with
// 'flags' (MOUSEEVENTF_*) there, and a key pressed or released.
INPUT MouseAt(POINT screen, DWORD flags = 0);
INPUT KeyStroke(WORD virtualKey, bool up = false);

std::u16string Utf16(const std::string& utf8);
std::string Utf8(const std::u16string& utf16);
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);

}  // namespace testsupport

// VISTRA_PEER(name) { ...use args...; return exitCode; }
#define VISTRA_PEER(name)                                             \
  static int VistraPeer_##name(const std::vector<std::string>& args); \
  static const bool vistraPeerRegistered_##name =                     \
      testsupport::RegisterPeer(#name, VistraPeer_##name);            \
  static int VistraPeer_##name([[maybe_unused]] const std::vector<std::string>& args)
