// Processes started from an argument vector, waited on, terminated, found in
// snapshots and named by their executable.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Builds the string from the length GetModuleFileNameW returns rather than from a terminator;
// peers are this same executable relaunched, so the result also serves as the expected path and
// file name of every started peer.
std::u16string SelfPath() {
  WCHAR self[4096] = {};
  const DWORD length = GetModuleFileNameW(nullptr, self, 4096);
  return std::u16string(self, length);
}

// The exit code is the first argument parsed as an integer, so "42" comes back as 42 through
// GetExitCodeProcess.
VISTRA_PEER(exit_with) { return std::stoi(args[0]); }

// Stays alive for 30 seconds, long enough for a test to inspect, snapshot or terminate it before
// it ends on its own.
VISTRA_PEER(sleep_long) {
  std::this_thread::sleep_for(std::chrono::seconds(30));
  return 0;
}

// Exits 0 only when it got exactly these arguments, unsplit and unexpanded,
// in the directory it was given.
VISTRA_PEER(check_args) {
  // The same five strings the launching test passes; the empty string and the shell characters
  // would be dropped, split or expanded if a shell or a joined command line stood in between.
  const std::vector<std::string> wanted{"a b", "$(echo x)", ";", "", "-Rpt=http://example.com/r"};
  // The last argument is the expected working directory, so it is left out of the comparison;
  // wrong arguments give 1 and a wrong directory gives 2, letting the parent tell the two failures
  // apart.
  if (std::vector<std::string>(args.begin(), args.end() - 1) != wanted) return 1;
  return fs::current_path() == fs::path(args.back()) ? 0 : 2;
}

TEST(Process, WaitReturnsWhenChildExitsWithItsCode) {
  auto child = testsupport::StartPeer("exit_with", {"42"});
  ASSERT_NE(child.hProcess, nullptr);
  EXPECT_EQ(GetProcessId(child.hProcess), child.dwProcessId);
  EXPECT_EQ(WaitForSingleObject(child.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(child.hProcess, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(WaitForSingleObject(child.hProcess, 0), WAIT_OBJECT_0);  // stays signalled
  CloseHandle(child.hProcess);
}

TEST(Process, RunningChildIsStillActiveUntilTerminated) {
  auto child = testsupport::StartPeer("sleep_long");
  ASSERT_NE(child.hProcess, nullptr);
  // A 50 ms wait on a child that sleeps 30 s must time out, and its exit code reads STILL_ACTIVE
  // while it runs.
  EXPECT_EQ(WaitForSingleObject(child.hProcess, 50), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(child.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  // A second handle, opened by id, sees the same process and its exit code.
  HANDLE byId = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, child.dwProcessId);
  ASSERT_NE(byId, nullptr);
  EXPECT_EQ(WaitForSingleObject(byId, 0), WAIT_TIMEOUT);
  // Killing through the second handle with code 7 must signal both handles and make both report 7,
  // showing they refer to one process.
  EXPECT_TRUE(TerminateProcess(byId, 7));
  EXPECT_EQ(WaitForSingleObject(child.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(byId, 10000), WAIT_OBJECT_0);
  for (HANDLE h : {child.hProcess, byId}) {
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(h);
  }
}

TEST(Process, ArgumentsReachTheChildAsGiven) {
  const fs::path directory = testsupport::TempDir() / "child cwd";
  fs::create_directories(directory);
  // The peer flag and peer name come first so the relaunched executable runs check_args; the
  // vector is handed over as is, with no quoting applied.
  std::vector<std::u16string> args{u"--vistra-peer", u"check_args"};
  for (const char* arg : {"a b", "$(echo x)", ";", "", "-Rpt=http://example.com/r"}) {
    args.push_back(testsupport::Utf16(arg));
  }
  // The directory goes both as the last argument and as the working directory, so the child can
  // compare the two.
  args.push_back(testsupport::Utf16(directory.string()));
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessFromArgvW(SelfPath().c_str(), args,
                                     testsupport::Utf16(directory.string()).c_str(), &info));
  EXPECT_EQ(testsupport::WaitPeer(info), 0);
}

TEST(Process, WindowsExecutableNamesAndFailures) {
  PROCESS_INFORMATION info{};
  // A ".exe" suffix and backslash separators must still reach /bin/true and /bin/false; their exit
  // codes 0 and 1 show which program actually ran.
  ASSERT_TRUE(CreateProcessFromArgvW(u"/bin/true.exe", {}, nullptr, &info));
  EXPECT_EQ(testsupport::WaitPeer(info), 0);
  ASSERT_TRUE(CreateProcessFromArgvW(u"\\bin\\false", {}, nullptr, &info));
  EXPECT_EQ(testsupport::WaitPeer(info), 1);

  SetLastError(0);
  EXPECT_FALSE(CreateProcessFromArgvW(u"/no/such/zellplugin.exe", {}, nullptr, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  SetLastError(0);
  // An id far above any running process must fail with ERROR_INVALID_PARAMETER instead of yielding
  // a handle.
  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0x7FFFFFF0u), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Process, SnapshotAndPathNameAStartedChild) {
  auto child = testsupport::StartPeer("sleep_long");
  ASSERT_NE(child.hProcess, nullptr);
  const std::u16string self = SelfPath();
  const std::u16string selfName = fs::path(self).filename().u16string();

  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false, foundSelf = false;
  // The child must be listed with this process as its parent and this executable's file name, and
  // this process must appear too.
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == child.dwProcessId) {
      found = true;
      EXPECT_EQ(entry.th32ParentProcessID, GetCurrentProcessId());
      EXPECT_EQ(std::u16string(entry.szExeFile), selfName);
      EXPECT_GE(entry.cntThreads, 1u);
    }
    foundSelf |= entry.th32ProcessID == GetCurrentProcessId();
  }
  // The loop stops when Process32NextW fails; the last error must then be ERROR_NO_MORE_FILES,
  // marking the end of the list rather than a failure.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(found);
  EXPECT_TRUE(foundSelf);
  entry.dwSize = 0;  // callers must say how big their entry is
  EXPECT_FALSE(Process32FirstW(snapshot, &entry));
  CloseHandle(snapshot);

  WCHAR path[4096] = {};
  const DWORD length = GetModuleFileNameExW(child.hProcess, nullptr, path, 4096);
  EXPECT_EQ(std::u16string(path, length), self);
  WCHAR small[4] = {};
  // With room for 4 units, 3 characters are copied, the fourth is the terminator, and the count
  // returned is 3.
  EXPECT_EQ(GetModuleFileNameExW(child.hProcess, nullptr, small, 4), 3u);  // truncated
  EXPECT_EQ(small[3], u'\0');
  testsupport::WaitPeer(child, 0);
}

// A child nobody waits for is still reaped, so no zombie stays behind.
TEST(Process, ChildrenAreReapedWithoutAWait) {
  PROCESS_INFORMATION info{};
  // The handle is closed with no wait; the loop then polls /proc/<pid> for up to 5 s (500 × 10
  // ms), which disappears only once the process has been reaped.
  ASSERT_TRUE(CreateProcessFromArgvW(u"/bin/true", {}, nullptr, &info));
  const fs::path proc = fs::path("/proc") / std::to_string(info.dwProcessId);
  CloseHandle(info.hProcess);
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    gone = !fs::exists(proc);
  }
  EXPECT_TRUE(gone);
}

// Starts /bin/sleep as its own child, publishes its pid in "grandchild-pid",
// and returns the exit code it sees for it.
VISTRA_PEER(grandparent) {
  // The test creates this name first, so here it is opened; the first DWORD of the view is the
  // slot the test polls.
  HANDLE mapping =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "grandchild-pid");
  auto* slot =
      mapping ? static_cast<DWORD*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
  PROCESS_INFORMATION sleeper{};
  if (!slot || !CreateProcessFromArgvW(u"/bin/sleep", {u"30"}, nullptr, &sleeper)) return 99;
  // The atomic store publishes the pid; 0 means not yet published, since the mapping starts
  // zero-filled.
  std::atomic_ref<DWORD>(*slot).store(sleeper.dwProcessId);
  const DWORD waited = WaitForSingleObject(sleeper.hProcess, 20000);
  DWORD code = 0;
  GetExitCodeProcess(sleeper.hProcess, &code);
  // Returns 98 if the sleeper has not ended within 20 s, otherwise the exit code it saw, which the
  // test checks as this peer's own exit code.
  return waited == WAIT_OBJECT_0 ? static_cast<int>(code) : 98;
}

// A process that is not our child: waited on and killed through its pidfd;
// its exit status belongs to its own parent.
TEST(Process, OtherProcessesCanBeWaitedOnAndTerminated) {
  HANDLE mapping =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "grandchild-pid");
  ASSERT_NE(mapping, nullptr);
  auto* slot = static_cast<DWORD*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  auto parent = testsupport::StartPeer("grandparent");
  DWORD pid = 0;
  // Polls for up to 10 s (1000 × 10 ms) until the grandparent publishes a nonzero pid.
  for (int i = 0; i < 1000 && (pid = std::atomic_ref<DWORD>(*slot).load()) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(pid, 0u);

  HANDLE other = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(WaitForSingleObject(other, 50), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(other, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  WCHAR path[4096] = {};
  const DWORD length = GetModuleFileNameExW(other, nullptr, path, 4096);
  // The file name "sleep" confirms the handle refers to the grandchild and not to the grandparent
  // peer.
  EXPECT_EQ(fs::path(std::u16string(path, length)).filename(), "sleep");

  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD parentId = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == pid) parentId = entry.th32ParentProcessID;
  }
  CloseHandle(snapshot);
  // The snapshot must name the grandparent peer as parent, so this process really holds a handle
  // to a process that is not its child.
  EXPECT_EQ(parentId, parent.dwProcessId);

  EXPECT_TRUE(TerminateProcess(other, 5));
  EXPECT_EQ(WaitForSingleObject(other, 10000), WAIT_OBJECT_0);
  // After the kill no exit code is available to this non-parent: the call fails with
  // ERROR_NOT_SUPPORTED.
  EXPECT_FALSE(GetExitCodeProcess(other, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(GetModuleFileNameExW(other, nullptr, path, 4096), 0u);  // it has ended
  CloseHandle(other);
  // Its parent sees it killed by signal 9 (128 + 9): the code 5 is reported
  // only by a process that terminates a child of its own.
  EXPECT_EQ(testsupport::WaitPeer(parent), 137);
  UnmapViewOfFile(slot);
  CloseHandle(mapping);
}

TEST(Process, ThreadIdsAreTheKernelsAndGuidsAreRandomVersion4) {
  // The main thread's kernel id is the process id; other threads differ.
  EXPECT_EQ(GetCurrentThreadId(), GetCurrentProcessId());
  DWORD other = 0;
  // The id is read on a separate thread and written before join returns, so reading it afterwards
  // needs no further synchronisation.
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, GetCurrentThreadId());

  GUID a{}, b{};
  EXPECT_EQ(CoCreateGuid(&a), 0);
  EXPECT_EQ(CoCreateGuid(&b), 0);
  // Two calls in a row must give different bytes, as random generation makes a repeat practically
  // impossible.
  EXPECT_NE(std::memcmp(&a, &b, sizeof a), 0);
  for (const GUID& guid : {a, b}) {
    EXPECT_EQ(guid.Data3 >> 12, 4);         // version 4: random
    EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);  // RFC 4122 variant
  }
}

}  // namespace
