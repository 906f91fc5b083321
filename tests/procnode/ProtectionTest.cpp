// Process protection with real processes: heartbeats, restarts with the old
// node id, the restart limit; and the process helpers it relies on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DefaultNodeImpl.h"
#include "NodeTestUtil.h"
#include "ProcessUtil.h"
#include "TestSupport.h"
#include "common/NodeDataManager.h"

namespace {

// Checks process protection end to end with real processes. The test registers a protector node in
// group GRPP and passes the protector's id, the group and a report-file path to a protege through
// environment variables. It then launches the protege executable that sits beside the test binary.
// Each protege generation appends "pid node-id" to the report. For each generation the test waits
// for the protector's heartbeat log line, checks that the shared node table maps the node to that
// pid, and kills the process. A second test checks that a kill by pid happens only while the
// process still runs the named executable.
struct ProtegeLine {
  DWORD processId = 0;
  DWORD nodeId = 0;
};

// Reads pid and node-id pairs until extraction fails. A missing file therefore gives an empty
// list, and a final line without its node id is not added.
std::vector<ProtegeLine> ReadReport(const std::filesystem::path& path) {
  std::vector<ProtegeLine> lines;
  std::ifstream in(path);
  ProtegeLine line;
  while (in >> line.processId >> line.nodeId) lines.push_back(line);
  return lines;
}

// Builds the path from this process's own module path, so the protege is found next to the test
// binary wherever the build places both. The result is UTF-16 for CreateProcessFromArgvW.
std::u16string ProtegePath() {
  WCHAR self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::filesystem::path path(testsupport::Utf8(self));
  return testsupport::Utf16((path.parent_path() / "procnode_protege").string());
}

// Returns whether TerminateProcess succeeded, but first waits up to 5000 ms for the process to
// exit, so the next generation is not raced against a dying one.
bool Kill(DWORD processId) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, processId);
  if (process == nullptr) return false;
  const bool killed = TerminateProcess(process, 9) != 0;
  WaitForSingleObject(process, 5000);
  CloseHandle(process);
  return killed;
}

// A node that ignores every message; the test needs it only for a registered protector id.
class Protector : public CProcNode {
 public:
  // The receiver must stop before this part of the object goes.
  ~Protector() override { Stop(); }
  void OnReceiveMessage(const void*, DWORD) override {}
};

TEST(ProtectionTest, KilledProtegeIsRestartedWithItsOldIdUntilTheLimit) {
  nodetest::LogCapture log;
  Protector protector;
  const ProcNodeOptions options{2, 5, 50, 100, 1000};
  ASSERT_TRUE(protector.Start("GRPP", 1603, &options));
  const auto report = testsupport::TempDir() / "protege.txt";
  // These are set in this process's environment before the launch so the child inherits them; the
  // protege takes no arguments.
  SetEnvironmentVariableA("VISTRA_PROTEGE_GROUP", "GRPP");
  SetEnvironmentVariableA("VISTRA_PROTEGE_PROTECTOR", std::to_string(protector.GetID()).c_str());
  SetEnvironmentVariableA("VISTRA_PROTEGE_REPORT", report.c_str());

  PROCESS_INFORMATION first = {};
  ASSERT_TRUE(CreateProcessFromArgvW(ProtegePath().c_str(), {}, nullptr, &first));
  // The protege is tracked through its report file and pid, not through this handle.
  CloseHandle(first.hProcess);

  CNodeDataManager table;
  // The group's node table may not exist yet when the test reaches this line, so opening it is
  // retried for up to 5 s.
  ASSERT_TRUE(table.Open("GRPP") || nodetest::WaitFor([&] { return table.Open("GRPP"); }, 5000));
  DWORD nodeId = 0;
  // Six generations: the first launch plus five restarts, each killed in turn. The number of
  // report lines tells which generation is running.
  for (size_t generation = 1; generation <= 6; ++generation) {
    SCOPED_TRACE(generation);
    ASSERT_TRUE(nodetest::WaitFor([&] { return ReadReport(report).size() >= generation; }, 15000));
    const ProtegeLine current = ReadReport(report).back();
    // The first generation's node id becomes the lineage id that every restart must reuse.
    if (generation == 1) nodeId = current.nodeId;
    EXPECT_EQ(current.nodeId, nodeId);
    // Protected once the protector hears its heartbeats.
    ASSERT_TRUE(nodetest::WaitFor(
        [&] { return log.Saw("[!PP-LR-ORHB!] " + std::to_string(nodeId) + "\n"); }, 5000));
    log.Reset();
    NodeVisitors::FindById record;
    ASSERT_TRUE(NodeVisitors::FindNode(table, nodeId, &record));
    EXPECT_EQ(record.processId, current.processId);
    if (generation > 1) {
      EXPECT_NE(record.port, nodeId);
    }
    ASSERT_TRUE(Kill(current.processId));
  }
  // The sixth death of the lineage is not restarted.
  Sleep(2000);
  EXPECT_EQ(ReadReport(report).size(), 6u);
  EXPECT_FALSE(CProcessUtil::IsProcessAlive3(ReadReport(report).back().processId));
  protector.Stop();
}

VISTRA_PEER(sleeper) {
  for (;;) Sleep(1000);
}

TEST(ProcessUtilTest, KillsOnlyAProcessStillRunningTheExpectedExecutable) {
  PROCESS_INFORMATION peer = testsupport::StartPeer("sleeper");
  ASSERT_TRUE(CProcessUtil::IsProcessAlive3(peer.dwProcessId));
  WCHAR path[MAX_PATH] = {};
  ASSERT_TRUE(CProcessUtil::GetProcessFullNameFromPID(peer.dwProcessId, path, MAX_PATH));

  // A path that does not match must leave the process running; only the path read back from the
  // pid may end it.
  EXPECT_FALSE(CProcessUtil::KillProcessIfRunning(peer.dwProcessId, u"/usr/bin/other"));
  EXPECT_TRUE(CProcessUtil::IsProcessAlive3(peer.dwProcessId));
  EXPECT_TRUE(CProcessUtil::KillProcessIfRunning(peer.dwProcessId, path));
  // Ended with exit code 0 (not left to time out at -1).
  EXPECT_EQ(testsupport::WaitPeer(peer, 5000), 0);
  EXPECT_FALSE(CProcessUtil::IsProcessAlive3(peer.dwProcessId));
  EXPECT_FALSE(CProcessUtil::IsProcessAlive(nodetest::kDeadProcessId));
}

}  // namespace
