// The shared table base: create-or-attach, hooks, moves and the lock.
#include <gtest/gtest.h>

#include <cstring>

#include "NodeTestUtil.h"
#include "SharedDataUtil.h"

namespace {

// Exercises CSharedManagerBase through TestTable, which maps a 64-byte view named
// "<instance>@DATA" guarded by "<instance>@LOCK" and passes two hooks that count their calls in
// g_hooks. The first mapper of an instance runs the init hook, which stamps "TBL". Later attachers
// run only the check hook, whose result a test can force to false. Mapping a different instance
// hands the old view to _Merge, which records the call. SetUp resets g_hooks because the counts
// are global.
constexpr DWORD kSize = 64;

// The counts are global because the hooks are plain function pointers with no context. checkResult
// lets a test make the check hook refuse the table.
struct HookCounts {
  int init = 0;
  int check = 0;
  bool checkResult = true;
};
HookCounts g_hooks;

// Copies four bytes, "TBL" and its terminator, so Data() can be read as a C string.
void CountingInit(void* view) {
  ++g_hooks.init;
  std::memcpy(view, "TBL", 4);
}
bool CountingCheck(const void*) {
  ++g_hooks.check;
  return g_hooks.checkResult;
}

class TestTable : public CSharedManagerBase {
 public:
  // Called when the table moves to another instance. It records the old snapshot's first byte and
  // accepts only a full 64-byte snapshot.
  bool _Merge(const void* snapshot, DWORD size) override {
    ++merges;
    mergedFirstByte = static_cast<const unsigned char*>(snapshot)[0];
    return size == kSize;
  }
  // timeout bounds the wait for the LOCK object; both counting hooks are always passed.
  bool Init(const char* instance, DWORD timeout = 200) {
    return _Init(instance, timeout, "LOCK", "DATA", kSize, CountingInit, CountingCheck);
  }
  int merges = 0;
  unsigned char mergedFirstByte = 0;
};

class SharedTableTest : public testing::Test {
 protected:
  void SetUp() override { g_hooks = HookCounts(); }
  nodetest::LogCapture log;
};

TEST_F(SharedTableTest, CreatorInitialisesAndAttacherOnlyChecks) {
  TestTable creator;
  TestTable attacher;
  ASSERT_TRUE(creator.Init("inst"));
  EXPECT_EQ(g_hooks.init, 1);
  EXPECT_EQ(g_hooks.check, 0);
  ASSERT_TRUE(attacher.Init("inst"));
  EXPECT_EQ(g_hooks.init, 1);
  EXPECT_EQ(g_hooks.check, 1);
  EXPECT_TRUE(attacher.IsInitialized());
  EXPECT_STREQ(static_cast<const char*>(attacher.Data()), "TBL");
}

TEST_F(SharedTableTest, FailedCheckRefusesTheTable) {
  TestTable creator;
  TestTable attacher;
  ASSERT_TRUE(creator.Init("inst"));
  g_hooks.checkResult = false;
  EXPECT_FALSE(attacher.Init("inst"));
  // A failed check leaves the view unmapped rather than half attached.
  EXPECT_FALSE(attacher.IsMapped());
  EXPECT_TRUE(log.Saw("[!P-SMB-I!] check failed"));
}

TEST_F(SharedTableTest, SameInstanceNameNeitherRemapsNorMerges) {
  TestTable table;
  ASSERT_TRUE(table.Init("inst"));
  void* view = table.Data();
  // A second Init with the same name is a no-op: the view stays the same, and neither init nor
  // merge runs.
  ASSERT_TRUE(table.Init("inst"));
  EXPECT_EQ(table.Data(), view);
  EXPECT_EQ(table.merges, 0);
  EXPECT_EQ(g_hooks.init, 1);
}

TEST_F(SharedTableTest, MoveToAnotherInstanceMergesTheOldContents) {
  TestTable table;
  ASSERT_TRUE(table.Init("one"));
  static_cast<unsigned char*>(table.Data())[0] = 0x5A;
  ASSERT_TRUE(table.Init("two"));
  EXPECT_EQ(table.Name(), "two");
  EXPECT_EQ(table.merges, 1);
  EXPECT_EQ(table.mergedFirstByte, 0x5A);
}

TEST_F(SharedTableTest, ClearForgetsTheInstanceSoItCanBeMappedAgain) {
  TestTable table;
  ASSERT_TRUE(table.Init("inst"));
  // _Clear forgets the name and resets the timeout to INFINITE. The next Init of the same name
  // therefore maps afresh instead of counting as a repeat, and nothing is merged.
  table._Clear();
  EXPECT_FALSE(table.IsMapped());
  EXPECT_EQ(table.Timeout(), INFINITE);
  ASSERT_TRUE(table.Init("inst"));
  EXPECT_TRUE(table.IsMapped());
  EXPECT_EQ(table.merges, 0);
}

TEST_F(SharedTableTest, ZeroSizeIsInvalidData) {
  CSharedDataBase data;
  // A zero size and a null name both return 13, the code the table then logs for size 0.
  EXPECT_EQ(data.Init("zero", 0), 13u);
  EXPECT_EQ(data.Init(nullptr, 8), 13u);
  TestTable table;
  // This overload takes the full data and lock names directly instead of an instance plus
  // suffixes.
  EXPECT_FALSE(table._Init("zero@DATA", "zero@LOCK", 0, 100, nullptr, nullptr));
  EXPECT_TRUE(log.Saw("[!P-SMB-I!] failed,code = 13"));
}

TEST_F(SharedTableTest, ExistingMappingSmallerThanTheTableIsRefused) {
  HANDLE small =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, "inst@DATA");
  ASSERT_NE(small, nullptr);
  TestTable table;
  EXPECT_FALSE(table.Init("inst"));
  EXPECT_FALSE(table.IsMapped());
  CloseHandle(small);
}

TEST_F(SharedTableTest, StuckLockTimesOutOnceThenIsBroken) {
  TestTable creator;
  ASSERT_TRUE(creator.Init("inst"));
  // Hold the lock as a process that died while owning it would.
  HANDLE lock = CreateEventA(nullptr, FALSE, TRUE, "inst@LOCK");
  ASSERT_EQ(WaitForSingleObject(lock, 0), WAIT_OBJECT_0);

  TestTable attacher;
  const DWORD start = GetTickCount();
  // Init still returns true after the 150 ms wait; the view is mapped but the table stays
  // uninitialised.
  EXPECT_TRUE(attacher.Init("inst", 150));
  // 140 rather than 150 leaves room for the coarse resolution of GetTickCount.
  EXPECT_GE(GetTickCount() - start, 140u);
  EXPECT_FALSE(attacher.IsInitialized());
  EXPECT_TRUE(attacher.IsMapped());
  EXPECT_TRUE(log.Saw("[!P-SMB-I!] time out"));
  // The timed-out guard released it: the next waiter gets it at once.
  EXPECT_EQ(WaitForSingleObject(lock, 0), WAIT_OBJECT_0);
  SetEvent(lock);
  CloseHandle(lock);
}

TEST_F(SharedTableTest, OpenIsReadOnlyAndChecked) {
  TestTable reader;
  // _Open only attaches to an existing object, and there is none named "none".
  EXPECT_FALSE(reader._Open("none", "DATA", kSize, CountingCheck));
  TestTable creator;
  ASSERT_TRUE(creator.Init("inst"));
  ASSERT_TRUE(reader._Open("inst", "DATA", kSize, CountingCheck));
  EXPECT_STREQ(static_cast<const char*>(reader.Data()), "TBL");
  // A table larger than the object is never read.
  TestTable tooLarge;
  // Asking for 128 bytes of a 64-byte object fails, and the failure is logged under the Open tag.
  EXPECT_FALSE(tooLarge._Open("inst", "DATA", kSize * 2, CountingCheck));
  EXPECT_TRUE(log.Saw("[!P-SMB-O!] check failed"));
}

}  // namespace
