// The user-data table: replace, find, room, removal, malformed tables, merge.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NodeTestUtil.h"
#include "common/UserDataManager.h"

namespace {

// Tests CUserDataManager, a kUserTableSize-byte shared table of key-value items for a named group.
// As the tests lay it out, items start at offset 20. Each item begins with two 4-byte fields, the
// item length and then the key length, and the key follows at offset 8. PutItem and Bytes let
// tests write raw headers, FindText reads values as text, and WalkUserItems parses items back. A
// malformed item must make Find, Remove and Insert all fail, and moving to another group merges
// items into that group's table.
std::uint8_t* Bytes(CUserDataManager& table) { return static_cast<std::uint8_t*>(table.Data()); }

// Writes only the two length fields and leaves the bytes after them as they are.
void PutItem(std::uint8_t* at, std::uint32_t length, std::uint32_t keyLength) {
  std::memcpy(at, &length, 4);
  std::memcpy(at + 4, &keyLength, 4);
}

// Returns "<absent>" when Find fails, so expectations compare plain strings.
std::string FindText(CUserDataManager& table, const char* key) {
  char buffer[256] = {};
  DWORD size = sizeof buffer;
  if (!table.Find(key, buffer, &size)) return "<absent>";
  return std::string(buffer, size);
}

class UserTableTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(table.Init("GRPU", 500)); }
  CUserDataManager table;
  nodetest::LogCapture log;
};

TEST_F(UserTableTest, InsertingAKeyTwiceKeepsOneItemAtTheEnd) {
  ASSERT_TRUE(table.Insert("a", "one", 3));
  ASSERT_TRUE(table.Insert("b", "two", 3));
  // Replacing "a" drops its old item and appends the new one, so "a" becomes the second item.
  ASSERT_TRUE(table.Insert("a", "three", 5));
  std::vector<UserItemView> items;
  ASSERT_TRUE(WalkUserItems(Bytes(table), kUserTableSize, 0, &items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(Bytes(table)[items[1].offset + 8], 'a');
  EXPECT_EQ(FindText(table, "a"), "three");
  EXPECT_EQ(FindText(table, "b"), "two");
  EXPECT_EQ(FindText(table, "A"), "<absent>");
}

TEST_F(UserTableTest, TooSmallBufferReportsTheSizeAndCopiesNothing) {
  ASSERT_TRUE(table.Insert("key", "12345", 5));
  // The caller offers 4 bytes for a 5-byte value. Find still succeeds, sets size to 5 and leaves
  // the buffer untouched. A null buffer with size 0 is how the length is queried.
  char buffer[5] = {'x', 'x', 'x', 'x', 'x'};
  DWORD size = 4;
  EXPECT_TRUE(table.Find("key", buffer, &size));
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::string(buffer, 5), "xxxxx");
  size = 0;
  EXPECT_TRUE(table.Find("key", nullptr, &size));
  EXPECT_EQ(size, 5u);
}

TEST_F(UserTableTest, InsertNeedsRoomForATerminatorAfterIt) {
  // Empty table: terminator at 20..28; an item of key 1 + data d needs
  // 28 + (9 + d) + 9 <= 32768.
  const DWORD fits = kUserTableSize - 28 - 9 - 9;
  std::vector<char> data(fits + 1, 'd');
  EXPECT_FALSE(table.Insert("k", data.data(), fits + 1));
  EXPECT_TRUE(log.Saw("[!P-UDM-ID!] check failed"));
  ASSERT_TRUE(table.Insert("k", data.data(), fits));
  DWORD size = 0;
  EXPECT_TRUE(table.Find("k", nullptr, &size));
  EXPECT_EQ(size, fits);
}

TEST_F(UserTableTest, RemovingAnAbsentKeyLeavesTheContents) {
  ASSERT_TRUE(table.Insert("x", "1", 1));
  const std::vector<std::uint8_t> before(Bytes(table), Bytes(table) + kUserTableSize);
  // Removing a missing key counts as success and changes no byte of the table.
  EXPECT_TRUE(table.Remove("nope"));
  EXPECT_EQ(std::memcmp(before.data(), Bytes(table), kUserTableSize), 0);
  EXPECT_TRUE(table.Remove("x"));
  EXPECT_EQ(FindText(table, "x"), "<absent>");
}

TEST_F(UserTableTest, RefusesBadArguments) {
  // An empty key, a null value and a zero length are each refused.
  EXPECT_FALSE(table.Insert("", "1", 1));
  EXPECT_FALSE(table.Insert("k", nullptr, 1));
  EXPECT_FALSE(table.Insert("k", "1", 0));
  EXPECT_TRUE(log.Saw("[!P-UDM-ID!] Invalid Data"));
}

TEST_F(UserTableTest, MalformedItemsAreRefusedEverywhere) {
  struct Case {
    const char* what;
    std::uint32_t offset, length, keyLength;
  };
  const Case cases[] = {
      {"key not shorter than item", 20, 4, 4},
      {"item runs past the end", 20, kUserTableSize, 1},
      {"length wraps", 20, 0xFFFFFFF8u, 1},
      {"header in the last 8 bytes", kUserTableSize - 8, 0, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // InitHook returns the table to its empty form before each case is built.
    CUserDataManager::InitHook(table.Data());
    if (test.offset != 20) {
      // Fill up to the last bytes with one item, then a stray header.
      PutItem(Bytes(table) + 20, test.offset - 28, 1);
    }
    PutItem(Bytes(table) + test.offset, test.length, test.keyLength);
    // The stray header is filled with 0xAB, so those last 8 bytes hold non-zero junk rather than
    // an end marker.
    if (test.offset != 20) std::memset(Bytes(table) + test.offset, 0xAB, 8);
    log.Reset();
    DWORD size = 0;
    // All three operations must refuse each broken table.
    EXPECT_FALSE(table.Find("k", nullptr, &size));
    EXPECT_TRUE(log.Saw("[!P-UDM-FD!] check failed"));
    EXPECT_FALSE(table.Remove("k"));
    EXPECT_FALSE(table.Insert("k", "v", 1));
  }
}

TEST_F(UserTableTest, MovingToAnotherGroupCarriesItemsOver) {
  ASSERT_TRUE(table.Insert("shared", "old", 3));
  ASSERT_TRUE(table.Insert("mine", "m", 1));
  CUserDataManager other;
  ASSERT_TRUE(other.Init("GRPV", 500));
  ASSERT_TRUE(other.Insert("shared", "new", 3));
  ASSERT_TRUE(other.Insert("theirs", "t", 1));

  // Moving onto GRPV merges this table's items into GRPV's. The moving side wins on the shared key
  // ("old" replaces "new"), and keys found on only one side are kept.
  ASSERT_TRUE(table.Init("GRPV", 500));
  EXPECT_EQ(FindText(other, "shared"), "old");
  EXPECT_EQ(FindText(other, "mine"), "m");
  EXPECT_EQ(FindText(other, "theirs"), "t");
}

TEST_F(UserTableTest, MergeRefusesMalformedSnapshots) {
  std::vector<std::uint8_t> snapshot(kUserTableSize, 0);
  CUserDataManager::InitHook(snapshot.data());
  // An item whose key length 5 exceeds its item length 3 makes the snapshot malformed.
  PutItem(snapshot.data() + 20, 3, 5);
  EXPECT_FALSE(table._Merge(snapshot.data(), kUserTableSize));
  EXPECT_TRUE(log.Saw("[!P-UDM-MD] check failed"));
  // A snapshot of 100 bytes instead of the table size is refused as well.
  EXPECT_FALSE(table._Merge(snapshot.data(), 100));
}

}  // namespace
