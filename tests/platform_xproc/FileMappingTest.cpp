// Named file mappings shared between real processes: creation status, zero
// fill, atomic creation under a race, Windows-like lifetime, access rights.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr DWORD kTableSize = 4096;

// A mapping handle and its view, released in reverse order.
struct Table {
  HANDLE mapping = nullptr;
  unsigned char* view = nullptr;
  DWORD status = 0;

  static Table Create(const char* name, DWORD size = kTableSize) {
    Table table;
    SetLastError(12345);
    table.mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
    table.status = GetLastError();
    if (table.mapping) {
      table.view =
          static_cast<unsigned char*>(MapViewOfFile(table.mapping, FILE_MAP_WRITE, 0, 0, 0));
    }
    return table;
  }
  void Release() {
    if (view) UnmapViewOfFile(view);
    if (mapping) CloseHandle(mapping);
    view = nullptr;
    mapping = nullptr;
  }
};

std::uint32_t Word(const unsigned char* view, size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, view + offset, sizeof value);
  return value;
}

std::atomic_ref<std::uint32_t> Counter(unsigned char* view) {
  return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(view));
}

bool AllZero(const unsigned char* view, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (view[i] != 0) return false;
  }
  return true;
}

// Writes args[1] at offset 8 of mapping args[0], flags it at offset 0, then waits until the parent
// writes 0xFEED at offset 4; returns the creation status it saw.
VISTRA_PEER(table_writer) {
  Table table = Table::Create(args[0].c_str());
  if (!table.view) return 99;
  std::memcpy(table.view + 8, args[1].c_str(), args[1].size() + 1);
  Counter(table.view).store(1);
  for (int i = 0; i < 1000 && Word(table.view, 4096 - 4) != 0xFEED; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool sawParent = Word(table.view, 4096 - 4) == 0xFEED;
  table.Release();
  return sawParent ? static_cast<int>(table.status) : 98;
}

TEST(FileMapping, TwoProcessesShareOneTable) {
  Table mine = Table::Create("GROUP 1@TABLE");
  ASSERT_NE(mine.view, nullptr);
  EXPECT_EQ(mine.status, 0u);
  EXPECT_TRUE(AllZero(mine.view, kTableSize));
  EXPECT_EQ(GetFileMappingSize(mine.mapping), kTableSize);

  const fs::path file = fs::path(RuntimeDirectory()) / "map" / "GROUP%201@TABLE";
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  auto peer = testsupport::StartPeer("table_writer", {"GROUP 1@TABLE", "from peer"});
  ASSERT_NE(peer.hProcess, nullptr);
  for (int i = 0; i < 1000 && Counter(mine.view).load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_STREQ(reinterpret_cast<char*>(mine.view + 8), "from peer");
  const std::uint32_t feed = 0xFEED;
  std::memcpy(mine.view + 4096 - 4, &feed, sizeof feed);
  EXPECT_EQ(testsupport::WaitPeer(peer), 183);  // the peer opened our table
  mine.Release();
}

// Each racer creates the table, counts itself in, and holds the table until
// the parent releases everyone.
VISTRA_PEER(creation_racer) {
  HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, "race-go");
  HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, "race-release");
  if (!go || !release || WaitForSingleObject(go, 10000) != WAIT_OBJECT_0) return 97;
  Table table = Table::Create("race-table", 1 << 20);
  if (!table.view) return 99;
  Counter(table.view).fetch_add(1);
  WaitForSingleObject(release, 10000);
  table.Release();
  CloseHandle(go);
  CloseHandle(release);
  return static_cast<int>(table.status);
}

// An opener must never see a table that is not yet sized (or lose writes
// made before sizing finished): exactly one racer creates, all share it.
TEST(FileMapping, RacingCreatorsGetOneObject) {
  constexpr int kRacers = 4;
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, "race-go");
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "race-release");
  ASSERT_TRUE(go && release);
  std::vector<PROCESS_INFORMATION> racers;
  for (int i = 0; i < kRacers; ++i) racers.push_back(testsupport::StartPeer("creation_racer"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  SetEvent(go);

  std::uint32_t counted = 0;
  for (int i = 0; i < 1000 && counted < kRacers; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, TRUE, "race-table");
    if (!mapping) continue;
    EXPECT_EQ(GetFileMappingSize(mapping), SIZE_T{1} << 20);
    auto* view = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    if (view) counted = Counter(view).load();
    if (view) UnmapViewOfFile(view);
    CloseHandle(mapping);
  }
  EXPECT_EQ(counted, static_cast<std::uint32_t>(kRacers));
  SetEvent(release);
  int created = 0, opened = 0;
  for (auto& racer : racers) {
    const int status = testsupport::WaitPeer(racer);
    created += status == 0;
    opened += status == 183;
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(opened, kRacers - 1);
  CloseHandle(go);
  CloseHandle(release);
}

TEST(FileMapping, SecondCreateOpensExistingAndIgnoresSize) {
  Table first = Table::Create("twice", 8192);
  ASSERT_NE(first.view, nullptr);
  first.view[100] = 7;
  Table second = Table::Create("twice", 64);
  ASSERT_NE(second.view, nullptr);
  EXPECT_EQ(second.status, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(GetFileMappingSize(second.mapping), 8192u);
  EXPECT_EQ(second.view[100], 7);
  second.view[200] = 9;
  EXPECT_EQ(first.view[200], 9);
  second.Release();
  first.Release();
}

TEST(FileMapping, ObjectLivesWhileAHandleOrViewRemains) {
  Table table = Table::Create("lifetime");
  ASSERT_NE(table.view, nullptr);
  table.view[0] = 1;
  // The view alone keeps it, as on Windows.
  CloseHandle(table.mapping);
  table.mapping = nullptr;
  HANDLE again = OpenFileMappingA(FILE_MAP_READ, FALSE, "lifetime");
  ASSERT_NE(again, nullptr);
  CloseHandle(again);
  UnmapViewOfFile(table.view);
  table.view = nullptr;

  // The last holder is gone: so is the object.
  SetLastError(0);
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "lifetime"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  Table fresh = Table::Create("lifetime");
  EXPECT_EQ(fresh.status, 0u);
  ASSERT_NE(fresh.view, nullptr);
  EXPECT_EQ(fresh.view[0], 0);
  fresh.Release();
}

VISTRA_PEER(table_holder_killed) {
  Table table = Table::Create("left-behind");
  if (!table.view) return 99;
  std::memset(table.view, 0xAB, kTableSize);
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, "holder-ready");
  SetEvent(ready);
  std::this_thread::sleep_for(std::chrono::seconds(30));
  return 0;
}

// A killed last holder leaves its file behind; the object must still count
// as gone, or the next group would inherit a stale table and lock.
TEST(FileMapping, ObjectOfKilledLastHolderIsGone) {
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, "holder-ready");
  auto peer = testsupport::StartPeer("table_holder_killed");
  ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(TerminateProcess(peer.hProcess, 1));
  ASSERT_EQ(WaitForSingleObject(peer.hProcess, 10000), WAIT_OBJECT_0);
  testsupport::WaitPeer(peer);

  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "left-behind"), nullptr);
  Table fresh = Table::Create("left-behind");
  EXPECT_EQ(fresh.status, 0u);
  ASSERT_NE(fresh.view, nullptr);
  EXPECT_TRUE(AllZero(fresh.view, kTableSize));
  fresh.Release();
  CloseHandle(ready);
}

VISTRA_PEER(exit_at_once) { return 0; }

// A creator killed between making its temporary file and linking it leaves
// "~<pid>.<n>" behind; the next creation in that folder removes the files
// of creators that are gone and keeps those of live ones.
TEST(FileMapping, NextCreationRemovesTemporariesOfDeadCreators) {
  auto gone = testsupport::StartPeer("exit_at_once");
  const std::string deadPid = std::to_string(gone.dwProcessId);
  ASSERT_EQ(testsupport::WaitPeer(gone), 0);
  const std::string livePid = std::to_string(GetCurrentProcessId());
  const fs::path runtime = RuntimeDirectory();

  const auto create = [](const std::string& kind, const char* name) {
    return kind == "map" ? CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              kTableSize, name)
                         : CreateEventA(nullptr, FALSE, TRUE, name);
  };
  for (const std::string kind : {"map", "evt"}) {
    SCOPED_TRACE(kind);
    HANDLE first = create(kind, "before-crash");  // makes the folder
    ASSERT_NE(first, nullptr);
    const fs::path folder = runtime / kind;
    const std::vector<fs::path> dead = {folder / ("~" + deadPid + ".0"),
                                        folder / ("~" + deadPid + ".17")};
    const std::vector<fs::path> kept = {folder / ("~" + livePid + ".3"), folder / "~notes",
                                        folder / ("~" + deadPid + ".x")};
    for (const auto& file : dead) testsupport::WriteFile(file, "half made");
    for (const auto& file : kept) testsupport::WriteFile(file, "not ours to judge");

    HANDLE next = create(kind, "after-crash");
    ASSERT_NE(next, nullptr);
    for (const auto& file : dead) EXPECT_FALSE(fs::exists(file)) << file;
    for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
    CloseHandle(next);
    CloseHandle(first);
  }
}

TEST(FileMapping, AccessAndArgumentsAreChecked) {
  Table table = Table::Create("access");
  ASSERT_NE(table.view, nullptr);

  HANDLE readOnly = OpenFileMappingW(FILE_MAP_READ, TRUE, u"access");
  ASSERT_NE(readOnly, nullptr);
  SetLastError(0);
  EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // A view longer than the object would fault when touched.
  EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_READ, 0, 0, kTableSize + 1), nullptr);
  void* view = MapViewOfFile(readOnly, FILE_MAP_READ, 0, 0, kTableSize);
  EXPECT_NE(view, nullptr);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
  CloseHandle(readOnly);

  SetLastError(0);
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, TRUE, "no-such-table"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Names are encoded, never used as paths.
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, TRUE, "../map/access"), nullptr);
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, "size0"),
            nullptr);
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, ".."),
            nullptr);
  EXPECT_EQ(MapViewOfFile(nullptr, FILE_MAP_READ, 0, 0, 0), nullptr);
  EXPECT_EQ(GetFileMappingSize(reinterpret_cast<HANDLE>(0x4444)), 0u);
  table.Release();
}

TEST(FileMapping, UnnamedMappingViewsShareMemory) {
  HANDLE mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, nullptr);
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  auto* a = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* b = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 100));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  a[99] = 5;
  EXPECT_EQ(b[99], 5);
  UnmapViewOfFile(a);
  UnmapViewOfFile(b);
  CloseHandle(mapping);
}

}  // namespace

TEST(FileMapping, ReadCopiesWithoutAViewAndStopsAtTheEnd) {
  HANDLE writer =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 10000, "read-test");
  ASSERT_NE(nullptr, writer);
  auto* view = static_cast<BYTE*>(MapViewOfFile(writer, FILE_MAP_WRITE, 0, 0, 0));
  for (int i = 0; i < 10000; ++i) view[i] = static_cast<BYTE>(i * 3);
  HANDLE reader = OpenFileMappingA(FILE_MAP_READ, FALSE, "read-test");
  std::vector<BYTE> copy(100);
  ASSERT_TRUE(ReadFileMapping(reader, 9900, copy.data(), copy.size()));
  EXPECT_EQ(0, std::memcmp(view + 9900, copy.data(), copy.size()));
  EXPECT_FALSE(ReadFileMapping(reader, 9901, copy.data(), copy.size()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_HANDLE_EOF), GetLastError());
  EXPECT_FALSE(ReadFileMapping(reader, ~0ull, copy.data(), 1));
  EXPECT_FALSE(ReadFileMapping(nullptr, 0, copy.data(), 1));
  UnmapViewOfFile(view);
  CloseHandle(reader);
  CloseHandle(writer);
}

// A large read-only view, unmapped, serves the next view of the same object
// (no page is faulted in again) and shows what the writer writes meanwhile;
// it holds neither the name nor an object made later under that name.
TEST(FileMapping, AnUnmappedLargeReadViewServesOnlyItsOwnObjectAgain) {
  constexpr DWORD kSize = 4u << 20;
  const auto create = [] {
    return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, "kept");
  };
  HANDLE writer = create();
  ASSERT_NE(nullptr, writer);
  auto* written = static_cast<BYTE*>(MapViewOfFile(writer, FILE_MAP_WRITE, 0, 0, 0));
  written[kSize - 1] = 1;
  const auto readOnce = [](const BYTE** address) {
    HANDLE reader = OpenFileMappingA(FILE_MAP_READ, FALSE, "kept");
    if (!reader) return -1;
    const auto* view = static_cast<const BYTE*>(MapViewOfFile(reader, FILE_MAP_READ, 0, 0, 0));
    CloseHandle(reader);
    if (!view) return -1;
    *address = view;
    const int last = view[kSize - 1];
    UnmapViewOfFile(view);
    return last;
  };
  const BYTE* first = nullptr;
  const BYTE* second = nullptr;
  EXPECT_EQ(1, readOnce(&first));
  // A view of something else in between would take the freed place, were it free.
  HANDLE other =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, nullptr);
  void* otherView = MapViewOfFile(other, FILE_MAP_WRITE, 0, 0, 0);
  written[kSize - 1] = 2;
  EXPECT_EQ(2, readOnce(&second));
  EXPECT_EQ(first, second);
  UnmapViewOfFile(otherView);
  CloseHandle(other);

  // The writer lets go: the name goes with it, though the memory is kept.
  UnmapViewOfFile(written);
  CloseHandle(writer);
  SetLastError(0);
  EXPECT_EQ(nullptr, OpenFileMappingA(FILE_MAP_READ, FALSE, "kept"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  writer = create();
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
  written = static_cast<BYTE*>(MapViewOfFile(writer, FILE_MAP_WRITE, 0, 0, 0));
  written[kSize - 1] = 3;
  EXPECT_EQ(3, readOnce(&second));
  UnmapViewOfFile(written);
  CloseHandle(writer);
}
