// The group table: one slot per group, replacement of the least active,
// names, and segments that fail their check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NodeTestUtil.h"
#include "common/GroupDataManager.h"

namespace {

// Collects every group name in the order enum_data reports them. The vector reaches the
// capture-less callback through the context pointer, and the callback always returns true so
// enumeration runs to the end.
std::vector<std::string> ListGroups(const CRobustGroupDataManager& groups) {
  std::vector<std::string> names;
  groups.enum_data(
      [](const GroupRecord* record, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(GroupRecordName(*record));
        return true;
      },
      &names);
  return names;
}

// Each test owns a LogCapture, so log.Saw only matches lines logged after the fixture was
// constructed.
class GroupTableTest : public testing::Test {
 protected:
  nodetest::LogCapture log;
};

TEST_F(GroupTableTest, SameGroupFromTwoHoldersSharesOneSlot) {
  CRobustGroupDataManager first;
  CRobustGroupDataManager second;
  ASSERT_TRUE(first.init(500));
  ASSERT_TRUE(second.init(500));
  first.set("GROUP0000000042");
  second.set("GROUP0000000042");
  EXPECT_EQ(first.CurrentSegment(), 0);
  // Both holders set the same name and report the same slot in segment 0, so the group is stored
  // once rather than once per holder; the listing also shows it only once.
  EXPECT_EQ(first.Segment(0).CurrentSlot(), second.Segment(0).CurrentSlot());
  EXPECT_EQ(ListGroups(first), std::vector<std::string>{"GROUP0000000042"});
  EXPECT_TRUE(first.active());
}

TEST_F(GroupTableTest, NameLengthLimit) {
  CGroupDataManager segment;
  ASSERT_TRUE(segment.init(500, 0));
  // Fifteen characters is the longest accepted name. Sixteen is refused and logged with the name,
  // and a null name is refused as well.
  EXPECT_TRUE(segment.set("ABCDEFGHIJKLMNO"));    // 15
  EXPECT_FALSE(segment.set("ABCDEFGHIJKLMNOP"));  // 16
  EXPECT_TRUE(log.Saw("[!P-GDM-S] Invalid Data,ABCDEFGHIJKLMNOP"));
  EXPECT_FALSE(segment.set(nullptr));
}

TEST_F(GroupTableTest, PrefixOfAnotherGroupIsADifferentGroup) {
  CGroupDataManager segment;
  ASSERT_TRUE(segment.init(500, 0));
  ASSERT_TRUE(segment.set("GRP12"));
  // Keep the slot of "GRP12" to show that "GRP1" is not matched to it as a prefix and gets its own
  // slot.
  const int longer = segment.CurrentSlot();
  ASSERT_TRUE(segment.set("GRP1"));
  EXPECT_NE(segment.CurrentSlot(), longer);
}

TEST_F(GroupTableTest, FullSegmentReplacesTheLeastRecentlyActive) {
  CGroupDataManager segment;
  ASSERT_TRUE(segment.init(500, 0));
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(segment.set(("G" + std::to_string(i)).c_str()));
  // Writing lastActive through the shared view makes slot 123 the oldest (10 against 1000 for
  // every other slot), so the slot picked for replacement is known in advance.
  auto* shared = static_cast<GroupSegment*>(segment.Data());
  for (auto& record : shared->records) record.lastActive = 1000;
  shared->records[123].lastActive = 10;

  ASSERT_TRUE(segment.set("NEWCOMER"));
  EXPECT_EQ(segment.CurrentSlot(), 123);
  // The replaced name left nothing behind.
  EXPECT_EQ(GroupRecordName(shared->records[123]), "NEWCOMER");
  EXPECT_TRUE(log.Saw("[!P-GDM-S!] full,123"));
}

TEST_F(GroupTableTest, SegmentWithWrongCountIsSkipped) {
  const std::string name = std::string(kGroupDataName) + "-00";
  // Pre-creates segment "-00" with a valid magic and version but a recordCount of 299. The robust
  // manager must then reject segment 0 at init and place the group in segment 1.
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      kGroupSegmentSize, name.c_str());
  ASSERT_NE(mapping, nullptr);
  auto* bad = static_cast<GroupSegment*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(bad, nullptr);
  bad->magic = kGroupTableMagic;
  bad->version = kGroupTableVersion;
  bad->recordCount = 299;

  CRobustGroupDataManager groups;
  ASSERT_TRUE(groups.init(500));
  EXPECT_TRUE(log.Saw("[!P-RGDM-I] Init Failed,0"));
  groups.set("GRPX");
  EXPECT_EQ(groups.CurrentSegment(), 1);
  EXPECT_EQ(ListGroups(groups), std::vector<std::string>{"GRPX"});
  // The rejected segment is left untouched: its first record still has an empty name.
  EXPECT_EQ(bad->records[0].name[0], '\0');
  UnmapViewOfFile(bad);
  CloseHandle(mapping);
}

TEST_F(GroupTableTest, NoUsableSegmentLeavesNoGroup) {
  CRobustGroupDataManager groups;
  // With no init there is no usable segment, so set stores nothing, CurrentSegment stays -1 and
  // the manager reports itself inactive.
  groups.set("GRPX");
  EXPECT_EQ(groups.CurrentSegment(), -1);
  EXPECT_FALSE(groups.active());
  EXPECT_TRUE(log.Saw("[!P-RGDM-A] Invalid Data"));
}

}  // namespace
