// The node table: registration, takeover, cleaning, restart records, merge.
#include <gtest/gtest.h>

#include <cstring>

#include "NodeTestUtil.h"
#include "common/NodeDataManager.h"

namespace {

using nodetest::kDeadProcessId;

// The test's own process id, used wherever a record's owner has to count as alive.
const DWORD kSelf = GetCurrentProcessId();

class NodeTableTest : public testing::Test {
 protected:
  // Each test starts attached to group GRPA's table; if Init fails, the test stops before table is
  // used.
  void SetUp() override { ASSERT_TRUE(table.Init("GRPA", 500)); }

  // Raw view of the shared table, so tests can read records or plant states directly without going
  // through the manager.
  NodeTable& Shared() { return *static_cast<NodeTable*>(table.Data()); }
  // A record counts as live when its nodeId is non-zero.
  int CountLive() {
    int live = 0;
    for (const NodeRecord& record : Shared().records) live += record.nodeId != 0;
    return live;
  }

  CNodeDataManager table;
  nodetest::LogCapture log;
};

TEST_F(NodeTableTest, FreshTableHasTheHeader) {
  const auto* bytes = static_cast<const unsigned char*>(table.Data());
  // A fresh table starts with the bytes "DNPP", version 0x00020001 and tableSize 4096, and has no
  // live record.
  EXPECT_EQ(std::memcmp(bytes, "DNPP", 4), 0);
  EXPECT_EQ(Shared().version, 0x00020001u);
  EXPECT_EQ(Shared().tableSize, 4096u);
  EXPECT_EQ(CountLive(), 0);
}

TEST_F(NodeTableTest, SameModuleAndProcessReusesItsSlot) {
  DWORD id = 100;
  ASSERT_TRUE(table.Insert(7, kSelf, 100, &id));
  DWORD again = 101;
  // The second insert for module 7 from the same process finds the existing live record and stores
  // the new port 101 there, so one live record remains.
  ASSERT_TRUE(table.Insert(7, kSelf, 101, &again));
  EXPECT_EQ(again, 101u);
  EXPECT_EQ(CountLive(), 1);
  EXPECT_EQ(Shared().records[0].port, 101u);
  EXPECT_TRUE(log.Saw("[!P-NDM-ID] find alive,7"));
  EXPECT_TRUE(log.Saw("[!P-NDM-ID] insert find alive"));
}

TEST_F(NodeTableTest, NodeIdHeldByAnotherProcessIsTakenOver) {
  DWORD first = 1;
  DWORD other = 2;
  ASSERT_TRUE(table.Insert(5, kSelf, 1, &first));
  // Record 1 (module 6, id 2) is owned by a process that cannot exist. Asking for id 2 for module
  // 9 takes that record over, so its module becomes 9, its owner becomes this process, and the
  // live count stays 2.
  ASSERT_TRUE(table.Insert(6, kDeadProcessId, 2, &other));
  DWORD taken = 2;
  ASSERT_TRUE(table.Insert(9, kSelf, 3, &taken));
  EXPECT_EQ(CountLive(), 2);
  EXPECT_EQ(Shared().records[1].module, 9u);
  EXPECT_EQ(Shared().records[1].processId, kSelf);
  EXPECT_TRUE(log.Saw("[!P-NDM-ID] find exist 2"));
}

TEST_F(NodeTableTest, FullTableCleansDeadProcessesBeforeGivingUp) {
  // Fills all kNodeRecordCount records with live modules 1..N and ids 1001..1000+N, so cleaning
  // frees nothing and the next insert fails.
  for (DWORD module = 1; module <= kNodeRecordCount; ++module) {
    DWORD id = 1000 + module;
    ASSERT_TRUE(table.Insert(module, kSelf, id, &id));
  }
  DWORD extra = 5000;
  EXPECT_FALSE(table.Insert(999, kSelf, 5000, &extra));
  EXPECT_TRUE(log.Saw("[!P-NDM-ID] cannot find"));

  // One record of a dead process makes room after the clean.
  Shared().records[17].processId = kDeadProcessId;
  // Record 17 held module 18 with id 1018. Once its owner is dead, the clean frees it and logs
  // "clean,1018", and module 999 lands in that slot.
  ASSERT_TRUE(table.Insert(999, kSelf, 5000, &extra));
  EXPECT_EQ(Shared().records[17].module, 999u);
  EXPECT_TRUE(log.Saw("clean,1018"));
}

TEST_F(NodeTableTest, CleanKeepsRestartingRecordsOfDeadProcesses) {
  DWORD dead = 11;
  DWORD restarting = 12;
  DWORD alive = 13;
  ASSERT_TRUE(table.Insert(1, kDeadProcessId, 11, &dead));
  // kDeadProcessId - 1 is also beyond any real pid. Record 1 is then marked restarting, so Clean
  // keeps it while clearing the dead registered record 0; record 2 stays because its process is
  // alive.
  ASSERT_TRUE(table.Insert(2, kDeadProcessId - 1, 12, &restarting));
  ASSERT_TRUE(table.Insert(3, kSelf, 13, &alive));
  Shared().records[1].state = kNodeRestarting;
  ASSERT_TRUE(table.Clean());
  EXPECT_EQ(Shared().records[0].nodeId, 0u);
  EXPECT_EQ(Shared().records[1].nodeId, 12u);
  EXPECT_EQ(Shared().records[2].nodeId, 13u);
}

TEST_F(NodeTableTest, RestartedProcessGetsItsOldIdBack) {
  DWORD id = 300;
  ASSERT_TRUE(table.Insert(107, kDeadProcessId, 300, &id));
  DWORD old = kDeadProcessId;
  // The old process's record is first marked restarting and then repointed to this process. The
  // next insert for module 107 finds it, returns the old id 300 through newId, and stores the new
  // port 400 with the state back at registered.
  ASSERT_TRUE(table.UpdateData(NodeVisitors::MarkRestartingVisitor, &old));
  NodeVisitors::Repoint repoint{kDeadProcessId, kSelf};
  ASSERT_TRUE(table.UpdateData(NodeVisitors::RepointVisitor, &repoint));

  DWORD newId = 400;  // the new process's port
  ASSERT_TRUE(table.Insert(107, kSelf, 400, &newId));
  EXPECT_EQ(newId, 300u);
  EXPECT_EQ(Shared().records[0].port, 400u);
  EXPECT_EQ(Shared().records[0].state, kNodeRegistered);
  EXPECT_EQ(CountLive(), 1);
}

TEST_F(NodeTableTest, RemoveFreesTheRecord) {
  DWORD id = 21;
  ASSERT_TRUE(table.Insert(1, kSelf, 21, &id));
  // Removing id 21 zeroes its whole record. Removing an id that is not in the table still returns
  // true.
  ASSERT_TRUE(table.Remove(21));
  ASSERT_TRUE(table.Remove(12345));
  const NodeRecord zero = {};
  EXPECT_EQ(std::memcmp(&Shared().records[0], &zero, sizeof zero), 0);
}

TEST_F(NodeTableTest, EnumVisitsEverySlotUnlessStopped) {
  int visits = 0;
  ASSERT_TRUE(table.EnumData(
      [](const NodeRecord*, void* context) {
        ++*static_cast<int*>(context);
        return true;
      },
      &visits));
  // When the callback keeps returning true, EnumData calls it once per slot: 203 calls.
  EXPECT_EQ(visits, 203);
  visits = 0;
  ASSERT_TRUE(table.EnumData(
      [](const NodeRecord*, void* context) { return ++*static_cast<int*>(context) < 5; }, &visits));
  EXPECT_EQ(visits, 5);
  EXPECT_FALSE(table.EnumData(nullptr, nullptr));
}

TEST_F(NodeTableTest, CollectPortsByIdModuleOrAll) {
  DWORD a = 31, b = 32, c = 33;
  ASSERT_TRUE(table.Insert(1603, kSelf, 31, &a));
  ASSERT_TRUE(table.Insert(107, kSelf, 32, &b));
  ASSERT_TRUE(table.Insert(107, kDeadProcessId, 33, &c));
  struct Case {
    DWORD nodeId, module;
    std::vector<DWORD> ports;
  };
  // A nodeId selects only that record and a module selects every record of the module, including
  // one whose owner is dead. Zero for both selects all records, and module 55 matches none.
  const Case cases[] = {{32, 0, {32}}, {0, 107, {32, 33}}, {0, 0, {31, 32, 33}}, {0, 55, {}}};
  for (const Case& test : cases) {
    NodeVisitors::CollectPorts collect;
    collect.nodeId = test.nodeId;
    collect.module = test.module;
    table.EnumData(NodeVisitors::CollectPortsVisitor, &collect);
    EXPECT_EQ(collect.ports, test.ports) << test.nodeId << "/" << test.module;
  }
}

TEST_F(NodeTableTest, MovingToAnotherGroupMergesBothTables) {
  DWORD mine = 41;
  ASSERT_TRUE(table.Insert(1, kSelf, 41, &mine));
  CNodeDataManager other;
  ASSERT_TRUE(other.Init("GRPB", 500));
  DWORD theirs = 42;
  ASSERT_TRUE(other.Insert(2, kSelf, 42, &theirs));

  // Re-initialising the same manager on GRPB merges its GRPA record 41 into GRPB, so this manager
  // finds both 41 and 42.
  ASSERT_TRUE(table.Init("GRPB", 500));
  NodeVisitors::FindById find;
  EXPECT_TRUE(NodeVisitors::FindNode(table, 41, &find));
  EXPECT_TRUE(NodeVisitors::FindNode(table, 42, &find));
  // The other holder of the group sees the moved record too.
  EXPECT_TRUE(NodeVisitors::FindNode(other, 41, &find));
}

TEST_F(NodeTableTest, MergeRefusesBadSnapshots) {
  NodeTable snapshot = {};
  // A zero-filled snapshot of full size fails the header check, while a 100-byte size is refused
  // as invalid data.
  EXPECT_FALSE(table._Merge(&snapshot, sizeof snapshot));
  EXPECT_TRUE(log.Saw("[!P-NDM-MD] check failed"));
  EXPECT_FALSE(table._Merge(&snapshot, 100));
  EXPECT_TRUE(log.Saw("[!P-NDM-MD] Invalid Data"));
}

TEST_F(NodeTableTest, ForeignHeaderIsRefused) {
  // Once the shared version is changed, both a new Init and a read-only Open of GRPA refuse the
  // table.
  Shared().version = 0x00010000;
  CNodeDataManager attacher;
  EXPECT_FALSE(attacher.Init("GRPA", 500));
  CNodeDataManager reader;
  EXPECT_FALSE(reader.Open("GRPA"));
}

}  // namespace
