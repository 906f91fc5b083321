// GoogleTest main for every suite: a fresh runtime directory and temp folder
// per test process, and the peer entry used by multi-process tests.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "TestSupport.h"

namespace testsupport {
std::map<std::string, PeerMain>& Peers();
std::filesystem::path& TempDirStorage();
}  // namespace testsupport

namespace {

// create_directory returns false when the folder already exists, so a clash just draws another
// number. Other failures throw.
std::filesystem::path MakeFreshFolder() {
  std::random_device random;
  for (;;) {
    auto path = std::filesystem::temp_directory_path() /
                ("vistra-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(random() % 1000000));
    if (std::filesystem::create_directory(path)) return path;
  }
}

// argv[2] names the peer entry and the arguments after it are passed on. An unknown name exits
// with 120. The temp folder is taken from TMPDIR, which the parent's main sets.
int RunPeer(int argc, char** argv) {
  auto& peers = testsupport::Peers();
  auto found = peers.find(argv[2]);
  if (found == peers.end()) return 120;
  char buffer[4096] = {};
  if (GetEnvironmentVariableA("TMPDIR", buffer, sizeof buffer) > 0) {
    testsupport::TempDirStorage() = buffer;
  }
  std::vector<std::string> args(argv + 3, argv + argc);
  return found->second(args);
}

}  // namespace

int main(int argc, char** argv) {
  // Peer processes skip the fresh folder and GoogleTest altogether.
  if (argc >= 3 && std::strcmp(argv[1], "--vistra-peer") == 0) return RunPeer(argc, argv);

  const auto root = MakeFreshFolder();
  const auto temp = root / "tmp";
  std::filesystem::create_directory(temp);
  // Child processes inherit these variables, so peers use the parent's runtime and temp folders.
  SetEnvironmentVariableA("VISTRA_RUNTIME_DIR", (root / "run").c_str());
  SetEnvironmentVariableA("TMPDIR", temp.c_str());
  testsupport::TempDirStorage() = temp;

  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  // Errors during cleanup are ignored, so the test result is returned unchanged.
  std::filesystem::remove_all(root, ignored);
  return result;
}
