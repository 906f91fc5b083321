// Nodes in real processes: discovery by group, data both ways, broadcast,
// user data, group moves, dead table entries and killed lock holders.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "DefaultNodeImpl.h"
#include "INMessage.h"
#include "NodeTestUtil.h"
#include "TestSupport.h"
#include "common/NodeDataManager.h"

namespace {

constexpr DWORD kModuleNode = 1603;
constexpr DWORD kPeerModule = 107;
constexpr UINT kPingCommand = 7021;
const ProcNodeOptions kOptions{2, 5, 50, 100, 500};

// Collects what arrives on the receiver thread for the test thread.
class TestNode : public CProcNode {
 public:
  // The receiver must stop before this part of the object goes.
  ~TestNode() override { Stop(); }
  void OnReceiveMessage(const void* data, DWORD size) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.emplace_back(static_cast<const char*>(data), size);
    m_arrived.notify_all();
  }
  // Waits for a payload that contains 'text'.
  bool WaitFor(const std::string& text, DWORD milliseconds = 5000) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_arrived.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] {
      for (const auto& item : m_received) {
        if (item.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }
  std::vector<std::string> Received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::vector<std::string> m_received;
};

bool SendText(CProcNode& node, const std::string& text, DWORD nodeId, DWORD module,
              const char* group) {
  return node.SendBytesTo(text.data(), static_cast<DWORD>(text.size()), nodeId, module, group);
}

DWORD ReadUserId(CProcNode& node, const char* key) {
  DWORD id = 0;
  DWORD size = sizeof id;
  return node.GetUserData(key, &id, &size) && size == sizeof id ? id : 0;
}

// Peer: joins args[0] as module 107, publishes its id as "peer-id", answers
// "ping:X" with "echo:X" to module 1603 of its group, answers a framed
// request with a response to the request's source, and ends on "quit".
VISTRA_PEER(echo_node) {
  TestNode node;
  const std::string group = args.at(0);
  if (!node.Start(group.c_str(), kPeerModule, &kOptions)) return 10;
  const DWORD id = node.GetID();
  if (!node.SetUserData("peer-id", &id, sizeof id)) return 11;
  size_t handled = 0;
  for (int rounds = 0; rounds < 1000; ++rounds) {
    Sleep(20);
    const auto received = node.Received();
    for (; handled < received.size(); ++handled) {
      const std::string& item = received[handled];
      if (item == "quit") {
        node.Stop();
        return 0;
      }
      if (item.rfind("ping:", 0) == 0) {
        SendText(node, "echo:" + item.substr(5), 0, kModuleNode, group.c_str());
      } else if (item.size() == sizeof(MessageFrame)) {
        MessageReq request;
        if (!request.Parse(item.data(), static_cast<UINT>(item.size()))) return 12;
        MessageRsp response(request, static_cast<INT>(request.GetSourceModule()));
        node.SendMessageTo(&response, request.GetSourceNodeId(), 0, nullptr);
      } else if (item == "check-user-data") {
        char value[16] = {};
        DWORD size = sizeof value;
        const bool found = node.GetUserData("from-parent", value, &size);
        SendText(node, found ? "user:" + std::string(value, size) : "user:none", 0, kModuleNode,
                 group.c_str());
      }
    }
  }
  return 13;
}

class NodeNetworkTest : public testing::Test {
 protected:
  void StartPeer(const std::string& group) {
    peer = testsupport::StartPeer("echo_node", {group});
    ASSERT_TRUE(nodetest::WaitFor([&] { return ReadUserId(node, "peer-id") != 0; }, 10000));
    peerId = ReadUserId(node, "peer-id");
  }
  void StopPeer(const char* group) {
    SendText(node, "quit", peerId, 0, group);
    EXPECT_EQ(testsupport::WaitPeer(peer, 10000), 0);
  }

  nodetest::LogCapture log;
  TestNode node;
  PROCESS_INFORMATION peer = {};
  DWORD peerId = 0;
};

TEST_F(NodeNetworkTest, TwoProcessesExchangeDataByIdModuleAndBroadcast) {
  ASSERT_TRUE(node.Start("GRPN", kModuleNode, &kOptions));
  EXPECT_EQ(node.GetID(), node.GetID());
  ASSERT_NE(node.GetID(), 0u);
  StartPeer("GRPN");
  ASSERT_NE(peerId, node.GetID());

  // By node id; the answer comes back by module and group.
  ASSERT_TRUE(SendText(node, "ping:one", peerId, 0, nullptr));
  EXPECT_TRUE(node.WaitFor("echo:one"));
  // By module within the group.
  ASSERT_TRUE(SendText(node, "ping:two", 0, kPeerModule, "GRPN"));
  EXPECT_TRUE(node.WaitFor("echo:two"));
  // Broadcast: every node of every group, this one included.
  ASSERT_TRUE(SendText(node, "ping:all", 0, 0, nullptr));
  EXPECT_TRUE(node.WaitFor("ping:all"));
  EXPECT_TRUE(node.WaitFor("echo:all"));

  // A framed message carries its sender's id and module to the peer.
  MessageReq request(kPingCommand);
  ASSERT_TRUE(node.SendMessageTo(&request, peerId, 0, nullptr));
  EXPECT_EQ(request.GetSourceNodeId(), node.GetID());
  EXPECT_TRUE(nodetest::WaitFor(
      [&] {
        for (const std::string& item : node.Received()) {
          MessageRsp response;
          if (response.Parse(item.data(), static_cast<UINT>(item.size())) &&
              response.GetSequence() == request.GetSequence()) {
            return response.GetResult() == static_cast<INT>(kModuleNode) &&
                   response.GetSourceNodeId() == peerId;
          }
        }
        return false;
      },
      5000));

  DWORD processId = 0;
  EXPECT_TRUE(node.GetNodeProcessInfo(peerId, &processId));
  EXPECT_EQ(processId, peer.dwProcessId);
  StopPeer(nullptr);
  // The peer removed its record when it stopped.
  EXPECT_FALSE(node.GetNodeProcessInfo(peerId, &processId));
}

TEST_F(NodeNetworkTest, UserDataIsSharedAcrossProcessesOfTheGroup) {
  ASSERT_TRUE(node.Start("GRPU", kModuleNode, &kOptions));
  StartPeer("GRPU");
  ASSERT_TRUE(node.SetUserData("from-parent", "hello", 5));
  ASSERT_TRUE(SendText(node, "check-user-data", peerId, 0, nullptr));
  EXPECT_TRUE(node.WaitFor("user:hello"));
  ASSERT_TRUE(node.RemoveUserData("from-parent"));
  ASSERT_TRUE(SendText(node, "check-user-data", peerId, 0, nullptr));
  EXPECT_TRUE(node.WaitFor("user:none"));
  StopPeer(nullptr);
}

TEST_F(NodeNetworkTest, GroupMoveMergesTablesIntoTheNewGroup) {
  ASSERT_TRUE(node.Start("GRPOLD", kModuleNode, &kOptions));
  ASSERT_TRUE(node.SetUserData("from-parent", "moved", 5));
  const DWORD id = node.GetID();
  peer = testsupport::StartPeer("echo_node", {"GRPNEW"});
  ASSERT_TRUE(nodetest::WaitFor(
      [&] {
        CNodeDataManager table;
        if (!table.Open("GRPNEW")) return false;
        NodeVisitors::CollectPorts collect;
        collect.module = kPeerModule;
        table.EnumData(NodeVisitors::CollectPortsVisitor, &collect);
        return !collect.ports.empty();
      },
      10000));

  ASSERT_TRUE(node.SetGroup("GRPNEW"));
  EXPECT_EQ(node.GetID(), id);
  char name[16] = {};
  DWORD size = 5;
  EXPECT_FALSE(node.GetGroup(name, &size));
  EXPECT_EQ(size, 6u);
  ASSERT_TRUE(node.GetGroup(name, &size));
  EXPECT_STREQ(name, "GRPNEW");

  peerId = ReadUserId(node, "peer-id");
  ASSERT_NE(peerId, 0u);
  ASSERT_TRUE(SendText(node, "check-user-data", peerId, 0, nullptr));
  EXPECT_TRUE(node.WaitFor("user:moved"));
  ASSERT_TRUE(SendText(node, "ping:moved", 0, kPeerModule, "GRPNEW"));
  EXPECT_TRUE(node.WaitFor("echo:moved"));
  StopPeer(nullptr);
}

TEST_F(NodeNetworkTest, SendRefusesUntilRegisteredAndToleratesMissingGroups) {
  EXPECT_FALSE(SendText(node, "x", 1, 0, nullptr));
  EXPECT_TRUE(log.Saw("[!PP-PNPI-SD!] get base data failed"));
  ASSERT_TRUE(node.Start("GRPS", kModuleNode, &kOptions));
  log.Reset();
  EXPECT_TRUE(SendText(node, "x", 0, 0, "NOSUCHGROUP"));
  EXPECT_TRUE(log.Saw("[!PP-PNPI-GP!] NOSUCHGROUP"));
  // Too long for a data event: an empty event still goes out.
  const std::string big(14001, 'b');
  EXPECT_TRUE(SendText(node, big, node.GetID(), 0, nullptr));
  EXPECT_TRUE(log.Saw("[!P-DTE-DTE!] invalid data"));
  EXPECT_TRUE(node.WaitFor(std::string(), 2000));
  EXPECT_EQ(node.Received().back().size(), 0u);
  const std::string largest(14000, 'L');
  EXPECT_TRUE(SendText(node, largest, node.GetID(), 0, nullptr));
  EXPECT_TRUE(node.WaitFor(largest));
}

// Sends to another group read that group's table as it is at each send: a
// node that joins later is reached, one that left is not, and a group whose
// table appears only later is found then.
TEST_F(NodeNetworkTest, SendsToAnotherGroupSeeItsCurrentNodes) {
  ASSERT_TRUE(node.Start("GRPHOME", kModuleNode, &kOptions));
  EXPECT_TRUE(SendText(node, "early", 0, 0, "GRPAWAY"));  // no table yet
  TestNode first;
  ASSERT_TRUE(first.Start("GRPAWAY", kPeerModule, &kOptions));
  EXPECT_TRUE(SendText(node, "one", 0, 0, "GRPAWAY"));
  EXPECT_TRUE(first.WaitFor("one"));
  TestNode second;  // one node per module and process: another module
  ASSERT_TRUE(second.Start("GRPAWAY", kPeerModule + 1, &kOptions));
  EXPECT_TRUE(SendText(node, "two", 0, 0, "GRPAWAY"));
  EXPECT_TRUE(first.WaitFor("two"));
  EXPECT_TRUE(second.WaitFor("two"));
  first.Stop();
  EXPECT_TRUE(SendText(node, "three", 0, 0, "GRPAWAY"));
  EXPECT_TRUE(second.WaitFor("three"));
  EXPECT_EQ(first.Received(), (std::vector<std::string>{"one", "two"}));
  second.Stop();
}

// Peer: holds the node table lock of group args[0] and never gives it back.
VISTRA_PEER(lock_holder) {
  CNodeDataManager table;
  if (!table.Init(args.at(0).c_str(), 1000)) return 10;
  if (WaitForSingleObject(table.LockHandle(), 1000) != WAIT_OBJECT_0) return 11;
  testsupport::WriteFile(testsupport::TempDir() / "locked", "1");
  for (;;) Sleep(1000);
}

TEST_F(NodeNetworkTest, KilledLockHolderDoesNotWedgeOthers) {
  CNodeDataManager table;
  ASSERT_TRUE(table.Init("GRPK", 300));
  peer = testsupport::StartPeer("lock_holder", {"GRPK"});
  ASSERT_TRUE(nodetest::WaitFor(
      [] { return std::filesystem::exists(testsupport::TempDir() / "locked"); }, 10000));
  TerminateProcess(peer.hProcess, 9);
  testsupport::WaitPeer(peer, 5000);

  DWORD id = 77;
  EXPECT_FALSE(table.Insert(1, GetCurrentProcessId(), 77, &id));
  EXPECT_TRUE(log.Saw("[!P-NDM-ID!] time out"));
  const DWORD start = GetTickCount();
  EXPECT_TRUE(table.Insert(1, GetCurrentProcessId(), 77, &id));
  EXPECT_LT(GetTickCount() - start, 300u);
}

// Peer: registers a node in args[0] and waits to be killed.
VISTRA_PEER(idle_node) {
  TestNode node;
  if (!node.Start(args.at(0).c_str(), kPeerModule, &kOptions)) return 10;
  testsupport::WriteFile(testsupport::TempDir() / "registered", "1");
  for (;;) Sleep(1000);
}

TEST_F(NodeNetworkTest, FullTableCleansRecordsOfKilledProcesses) {
  // Held from the start: a table nobody holds any more is gone.
  CNodeDataManager table;
  ASSERT_TRUE(table.Init("GRPF", 1000));
  peer = testsupport::StartPeer("idle_node", {"GRPF"});
  ASSERT_TRUE(nodetest::WaitFor(
      [] { return std::filesystem::exists(testsupport::TempDir() / "registered"); }, 10000));
  const DWORD deadProcess = peer.dwProcessId;
  TerminateProcess(peer.hProcess, 9);
  testsupport::WaitPeer(peer, 5000);

  // Ids far from any window handle, so no record is taken over by id.
  for (DWORD module = 1; module < kNodeRecordCount; ++module) {
    DWORD id = 0x7F000000 + module;
    ASSERT_TRUE(table.Insert(module, GetCurrentProcessId(), id, &id));
  }
  DWORD id = 0x7F001000;
  ASSERT_TRUE(table.Insert(999, GetCurrentProcessId(), id, &id));
  const auto* shared = static_cast<const NodeTable*>(table.Data());
  for (const NodeRecord& record : shared->records) EXPECT_NE(record.processId, deadProcess);
  EXPECT_TRUE(log.Saw("clean,"));
}

}  // namespace
