// WM_COPYDATA between real processes: the test binary re-launched as peers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CopyDataPacket.h"
#include "TestSupport.h"
#include "Win32.h"

namespace {

using Clock = std::chrono::steady_clock;

// dwData of the requests the echo peer understands.
constexpr ULONG_PTR kSum = 1;       // answer: sum of the bytes + wParam
constexpr ULONG_PTR kCallBack = 2;  // send the bytes to window wParam, answer its result * 10
constexpr ULONG_PTR kQuit = 3;      // end the peer's loop
constexpr ULONG_PTR kSlow = 4;      // sleep wParam ms, answer 9

// Creates a message-only window of the Message class and, when given a procedure, installs it as
// the window procedure. A null window is returned as is, for the caller to check.
HWND CreateMessageWindow(WNDPROC procedure) {
  HWND window = CreateWindowExW(0, u"Message", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  if (window && procedure) {
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
  }
  return window;
}

// Formats the handle's 32-bit value as eight hex digits. The same text names the endpoint file and
// is passed to peers on their command line; nine bytes hold the digits and the terminator.
std::string HexHandle(HWND window) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(HandleToValue(window)));
  return text;
}

HWND ParseHandle(const std::string& hex) {
  return ValueToHandle(static_cast<DWORD>(std::stoul(hex, nullptr, 16)));
}

// The window's endpoint is expected in a wnd folder under the runtime directory, under the name
// given by HexHandle.
std::filesystem::path EndpointPath(HWND window) {
  return std::filesystem::path(RuntimeDirectory()) / "wnd" / HexHandle(window);
}

// Writing to a .tmp file and renaming it over the target means AwaitHandle in the other process
// sees either no file or the whole handle.
void PublishHandle(const std::string& file, HWND window) {
  testsupport::WriteFile(file + ".tmp", HexHandle(window));
  std::filesystem::rename(file + ".tmp", file);
}

// Polls every 10 ms for up to 1000 tries, about ten seconds, and returns null if the file never
// appears.
HWND AwaitHandle(const std::filesystem::path& file) {
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(file)) return ParseHandle(testsupport::ReadFile(file));
    Sleep(10);
  }
  return nullptr;
}

// Adds the bytes as unsigned values into an LRESULT, so the sum can go well past 255; a zero
// cbData gives 0.
LRESULT SumOf(const COPYDATASTRUCT* data) {
  const auto* bytes = static_cast<const BYTE*>(data->lpData);
  return std::accumulate(bytes, bytes + data->cbData, LRESULT{0});
}

// The vector is taken by value, so lpData points at storage that outlives the send. Returns the
// receiver's result, or -1 when the send failed or timed out; ok reports which, when given.
LRESULT Send(HWND window, ULONG_PTR request, WPARAM wParam, std::vector<BYTE> bytes,
             UINT timeout = 5000, UINT flags = SMTO_NORMAL, bool* ok = nullptr) {
  COPYDATASTRUCT data{request, static_cast<DWORD>(bytes.size()), bytes.data()};
  DWORD_PTR result = 0;
  const LRESULT sent = SendMessageTimeoutW(
      window, WM_COPYDATA, wParam, reinterpret_cast<LPARAM>(&data), flags, timeout, &result);
  if (ok) *ok = sent != 0;
  return sent ? static_cast<LRESULT>(result) : -1;
}

// Serves the requests named by the constants above. Any other dwData answers -2, which a sender
// can tell apart from a failed send (-1).
LRESULT CALLBACK EchoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COPYDATA) return DefWindowProcW(window, message, wParam, lParam);
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  switch (data->dwData) {
    case kSum:
      return SumOf(data) + static_cast<LRESULT>(wParam);
    case kCallBack: {
      const auto* bytes = static_cast<const BYTE*>(data->lpData);
      // Sends a kSum back to the window whose handle value arrives in wParam while the caller's
      // send is still pending, so the result proves a nested exchange worked. A failed inner send
      // propagates as -1.
      const LRESULT back = Send(reinterpret_cast<HWND>(wParam), kSum, 0,
                                std::vector<BYTE>(bytes, bytes + data->cbData));
      return back < 0 ? -1 : back * 10;
    }
    case kQuit:
      // WM_QUIT is only posted, so 5 still reaches the sender before the loop ends.
      PostQuitMessage(0);
      return 5;
    case kSlow:
      Sleep(static_cast<DWORD>(wParam));
      return 9;
    default:
      return -2;
  }
}

// args: file to publish the window handle in.
VISTRA_PEER(copydata_echo) {
  HWND window = CreateMessageWindow(EchoProc);
  if (!window) return 2;
  PublishHandle(args.at(0), window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  // The window is destroyed before the peer exits; the first test then expects its endpoint file
  // to be gone.
  DestroyWindow(window);
  return 0;
}

// args: file to publish the handle in. Serves until killed.
VISTRA_PEER(copydata_idle_window) {
  // Unlike the echo peer, it never destroys its window. The test kills it, so the endpoint is left
  // behind.
  HWND window = CreateMessageWindow(EchoProc);
  if (!window) return 2;
  PublishHandle(args.at(0), window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

// args: hex handle. Connects (IsWindow keeps the connection) and never sends.
VISTRA_PEER(copydata_idle_connector) {
  // Code 2 means the handle named no live window. The sleep holds the process, and so its
  // connection, for a minute unless it is killed.
  if (!IsWindow(ParseHandle(args.at(0)))) return 2;
  Sleep(60000);
  return 0;
}

// args: hex handle, request, wParam, byte count, expected result.
VISTRA_PEER(copydata_sender) {
  // Byte i is i*7 truncated to a byte. The dead-sender test sums the same pattern to build its
  // expected result.
  std::vector<BYTE> bytes(std::stoul(args.at(3)));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7);
  bool ok = false;
  const LRESULT result = Send(ParseHandle(args.at(0)), std::stoul(args.at(1)),
                              std::stoul(args.at(2)), bytes, 5000, SMTO_NORMAL, &ok);
  // Exit codes: 3 when the send failed, 4 when the answer differed from the expected value, 0 on a
  // match.
  if (!ok) return 3;
  return result == std::stol(args.at(4)) ? 0 : 4;
}

// Pumps this thread's windows until the peer ends; returns its exit code.
int PumpUntilExit(PROCESS_INFORMATION& peer, DWORD milliseconds = 10000) {
  // Each pass waits at most 10 ms, so the peer's exit is noticed promptly while messages for this
  // thread's windows are still dispatched.
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (Clock::now() < deadline && WaitForSingleObject(peer.hProcess, 0) != WAIT_OBJECT_0) {
    WaitMessageTimeout(10);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  return testsupport::WaitPeer(peer, 0);
}

// Byte i is seed + 13*i, wrapping at 256, so different sizes and seeds give different contents.
std::vector<BYTE> Pattern(size_t size, BYTE seed) {
  std::vector<BYTE> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(seed + i * 13);
  return bytes;
}

LRESULT Sum(const std::vector<BYTE>& bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), LRESULT{0});
}

// Answers kSum with the byte sum plus 1000 plus wParam. The 1000 marks answers that came from this
// process's window rather than the echo peer's.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data->dwData == kSum) return SumOf(data) + 1000 + static_cast<LRESULT>(wParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(WindowEndpoint, CopyDataCrossesBothWaysWithItsResult) {
  HWND mine = CreateMessageWindow(ParentProc);
  ASSERT_NE(nullptr, mine);
  const auto file = testsupport::TempDir() / "echo.handle";
  auto peer = testsupport::StartPeer("copydata_echo", {file.string()});
  ASSERT_NE(nullptr, peer.hProcess);
  HWND echo = AwaitHandle(file);
  ASSERT_NE(nullptr, echo);

  EXPECT_TRUE(IsWindow(echo));
  DWORD processId = 0;
  GetWindowThreadProcessId(echo, &processId);
  EXPECT_EQ(peer.dwProcessId, processId);

  // Several exchanges on the kept connection, sizes around the node packet.
  for (size_t size : {size_t{14013}, size_t{0}, size_t{1}, size_t{14999}, size_t{14013}}) {
    // Each size seeds the pattern with its own low byte, and the echo adds wParam 5 to the sum.
    const auto bytes = Pattern(size, static_cast<BYTE>(size));
    EXPECT_EQ(Sum(bytes) + 5, Send(echo, kSum, 5, bytes)) << size;
  }
  // A payload one byte over kMaxCopyDataBytes is refused on the sending side: Send returns -1 and
  // the last error is ERROR_INVALID_PARAMETER.
  EXPECT_EQ(-1, Send(echo, kSum, 0, std::vector<BYTE>(platform_internal::kMaxCopyDataBytes + 1)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(PostMessageW(echo, WM_USER, 0, 0)) << "only sent WM_COPYDATA crosses";

  // The peer sends back to us while we wait for its answer: served in the wait.
  const auto bytes = Pattern(300, 3);
  // The echo forwards the 300 bytes to mine, ParentProc answers sum + 1000, and the echo
  // multiplies that by 10.
  EXPECT_EQ((Sum(bytes) + 1000) * 10,
            Send(echo, kCallBack, static_cast<WPARAM>(HandleToValue(mine)), bytes));

  const auto endpoint = EndpointPath(echo);
  EXPECT_TRUE(std::filesystem::exists(endpoint));
  // kQuit answers 5 before the peer's loop ends, and the peer then exits with 0.
  EXPECT_EQ(5, Send(echo, kQuit, 0, {}));
  EXPECT_EQ(0, testsupport::WaitPeer(peer));
  EXPECT_FALSE(std::filesystem::exists(endpoint)) << "the endpoint goes with the window";
  EXPECT_FALSE(IsWindow(echo));
  DestroyWindow(mine);
}

TEST(WindowEndpoint, SilentReceiverTimesOutAndTheNextSendGetsItsOwnAnswer) {
  const auto file = testsupport::TempDir() / "slow.handle";
  auto peer = testsupport::StartPeer("copydata_echo", {file.string()});
  HWND echo = AwaitHandle(file);
  ASSERT_NE(nullptr, echo);

  // Both plain and SMTO_BLOCK sends must give up at the 150 ms timeout while the peer sleeps 600
  // ms; hence the elapsed bounds.
  for (UINT flags : {SMTO_NORMAL, SMTO_BLOCK}) {
    const auto start = Clock::now();
    bool ok = true;
    SetLastError(0);
    Send(echo, kSlow, 600, Pattern(100, 1), 150, flags, &ok);
    const auto elapsed = Clock::now() - start;
    EXPECT_FALSE(ok);
    EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError());
    EXPECT_GE(elapsed, std::chrono::milliseconds(150));
    EXPECT_LT(elapsed, std::chrono::milliseconds(600));

    // The late answer (9) must not be taken for this one.
    const auto bytes = Pattern(50, 2);
    // The 5000 ms timeout lets this send wait out the rest of the peer's 600 ms sleep before its
    // own answer arrives.
    EXPECT_EQ(Sum(bytes) + 1, Send(echo, kSum, 1, bytes, 5000, flags));
  }
  Send(echo, kQuit, 0, {});
  EXPECT_EQ(0, testsupport::WaitPeer(peer));
}

TEST(WindowEndpoint, KilledReceiverFailsAtOnceAndItsEndpointIsCleaned) {
  const auto file = testsupport::TempDir() / "killed.handle";
  auto peer = testsupport::StartPeer("copydata_idle_window", {file.string()});
  HWND window = AwaitHandle(file);
  ASSERT_NE(nullptr, window);
  ASSERT_TRUE(IsWindow(window));  // leaves a kept connection behind
  // Killing the peer with code 9 leaves its window undestroyed and its endpoint file in place.
  TerminateProcess(peer.hProcess, 9);
  testsupport::WaitPeer(peer);

  const auto start = Clock::now();
  SetLastError(0);
  // The send must fail within a second with ERROR_INVALID_WINDOW_HANDLE instead of waiting out its
  // 5000 ms timeout.
  EXPECT_EQ(-1, Send(window, kSum, 0, Pattern(10, 0), 5000));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_FALSE(IsWindow(window));

  // The next process that creates a window clears the dead endpoint.
  const auto endpoint = EndpointPath(window);
  EXPECT_TRUE(std::filesystem::exists(endpoint));
  const auto next = testsupport::TempDir() / "next.handle";
  auto successor = testsupport::StartPeer("copydata_echo", {next.string()});
  HWND fresh = AwaitHandle(next);
  ASSERT_NE(nullptr, fresh);
  // The successor publishes its handle only after creating its window, so by then the dead
  // endpoint must be gone.
  EXPECT_FALSE(std::filesystem::exists(endpoint));
  Send(fresh, kQuit, 0, {});
  EXPECT_EQ(0, testsupport::WaitPeer(successor));
}

// Set before the dying sender starts and cleared by KillingProc, so a null value afterwards shows
// the packet reached this window.
PROCESS_INFORMATION* senderToKill = nullptr;
// Kills the sender and waits up to 5 s for it to end before answering, so the reply goes to a
// process that no longer exists. Other messages fall through to ParentProc.
LRESULT CALLBACK KillingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA && senderToKill) {
    // The sender dies while its exchange is in our hands.
    TerminateProcess(senderToKill->hProcess, 9);
    WaitForSingleObject(senderToKill->hProcess, 5000);
    senderToKill = nullptr;
    return 1;
  }
  return ParentProc(window, message, wParam, lParam);
}

TEST(WindowEndpoint, DeadSendersAndIdleConnectionsDoNotStopServing) {
  HWND mine = CreateMessageWindow(KillingProc);
  ASSERT_NE(nullptr, mine);
  const std::string hex = HexHandle(mine);

  auto idle = testsupport::StartPeer("copydata_idle_connector", {hex});
  // Arguments: request 1 (kSum), wParam 0, 10 bytes, expected 0. The expected value never matters
  // because the sender is killed.
  auto dying = testsupport::StartPeer("copydata_sender", {hex, "1", "0", "10", "0"});
  senderToKill = &dying;
  PumpUntilExit(dying);
  EXPECT_EQ(nullptr, senderToKill) << "the dying sender's packet arrived";

  // Mirrors copydata_sender: 14013 bytes of i*7, summed by ParentProc, plus 1000, plus wParam 4.
  const LRESULT expected = [] {
    LRESULT sum = 0;
    for (size_t i = 0; i < 14013; ++i) sum += static_cast<BYTE>(i * 7);
    return sum + 1000 + 4;
  }();
  auto good =
      testsupport::StartPeer("copydata_sender", {hex, "1", "4", "14013", std::to_string(expected)});
  // Exit 0 means the answer matched, so neither the idle connection nor the killed sender stopped
  // this window from serving.
  EXPECT_EQ(0, PumpUntilExit(good));

  TerminateProcess(idle.hProcess, 9);
  testsupport::WaitPeer(idle);
  DestroyWindow(mine);
}

// Counts every WM_COPYDATA that reaches the window procedure; packets refused before delivery
// never count.
std::atomic<int> foreignPackets{0};
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) ++foreignPackets;
  return ParentProc(window, message, wParam, lParam);
}

// args: hex handle. Runs as another user; succeeds (0) when it reached the
// endpoint and the receiver refused it.
VISTRA_PEER(copydata_foreign_sender) {
  const HWND window = ParseHandle(args.at(0));
  if (!IsWindow(window)) return 2;  // never got as far as the receiver
  bool ok = true;
  Send(window, kSum, 0, Pattern(10, 0), 3000, SMTO_NORMAL, &ok);
  // Exit 0 only when the send failed. 1 means the receiver answered, and 2 means IsWindow already
  // failed.
  return ok ? 1 : 0;
}

bool RunningAsRoot() {
  std::istringstream status(testsupport::ReadFile("/proc/self/status"));
  for (std::string line; std::getline(status, line);) {
    // Takes the first number after Uid:, the real uid. stoi skips the leading whitespace and stops
    // at the whitespace before the next id.
    if (line.rfind("Uid:", 0) == 0) return std::stoi(line.substr(4)) == 0;
  }
  return false;
}

// The shared objects this process loaded from outside the system's folders:
// the build's own libraries.
std::vector<std::filesystem::path> BuildLibraries() {
  std::istringstream maps(testsupport::ReadFile("/proc/self/maps"));
  std::set<std::filesystem::path> found;
  for (std::string line; std::getline(maps, line);) {
    // Each maps line is read from its first slash on as a path; lines with no path are skipped.
    // The set keeps a library mapped several times only once.
    const size_t start = line.find('/');
    if (start == std::string::npos) continue;
    const std::filesystem::path path = line.substr(start);
    const std::string name = path.filename().string();
    if (name.find(".so") == std::string::npos || !std::filesystem::exists(path)) continue;
    // Paths under /usr/ or starting with /lib count as system libraries and are left out.
    if (line.compare(start, 5, "/usr/") == 0 || line.compare(start, 4, "/lib") == 0) continue;
    found.insert(path);
  }
  return {found.begin(), found.end()};
}

// Whether another user may pass through every folder above 'path'.
bool OthersCanReach(const std::filesystem::path& path) {
  // Walks from the parent up to, but not including, the root, and requires execute for others on
  // each folder. Neither the root nor the path itself is checked.
  for (auto folder = path.parent_path(); folder != folder.root_path();
       folder = folder.parent_path()) {
    const auto perms = std::filesystem::status(folder).permissions();
    if ((perms & std::filesystem::perms::others_exec) == std::filesystem::perms::none) {
      return false;
    }
  }
  return true;
}

// This test binary and the build's libraries it needs, copied into a folder
// another user can read: the checkout itself may be closed to others (a
// clone in root's home). Returns the copied binary, or empty.
std::filesystem::path CopyForAnotherUser() {
  namespace fs = std::filesystem;
  const fs::path folder = testsupport::TempDir() / "other-user-bin";
  fs::create_directories(folder);
  // Our own test folders may have been made under a strict umask.
  for (const fs::path& ours : {testsupport::TempDir().parent_path(), testsupport::TempDir()}) {
    // Adds execute for group and others to the temp folder and its parent, so the other user can
    // pass through them.
    fs::permissions(ours, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  }
  const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(folder, readable);
  WCHAR self[4096] = {};
  GetModuleFileNameW(nullptr, self, 4096);
  std::vector<fs::path> files = BuildLibraries();
  files.push_back(testsupport::Utf8(self));
  for (const fs::path& file : files) {
    const fs::path copy = folder / file.filename();
    std::error_code error;
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing, error);
    // Any failed copy gives an empty path, which the test asserts against.
    if (error) return {};
    fs::permissions(copy, readable);
  }
  return folder / fs::path(testsupport::Utf8(self)).filename();
}

// True only when the tool starts and the wait on it yields 0.
bool RunTool(const std::u16string& tool, const std::vector<std::u16string>& arguments) {
  PROCESS_INFORMATION info{};
  if (!CreateProcessFromArgvW(tool.c_str(), arguments, nullptr, &info)) return false;
  return testsupport::WaitPeer(info) == 0;
}

TEST(WindowEndpoint, ConnectionsFromAnotherUserAreRefused) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to run a peer as uid 65534";
  // The copied binary and the foreign runtime folder both lie under the temp folder, so every
  // folder above it must let others pass.
  if (!OthersCanReach(testsupport::TempDir())) {
    GTEST_SKIP() << "the temp folder " << testsupport::TempDir()
                 << " lies in a folder closed to other users; set TMPDIR elsewhere";
  }
  const std::filesystem::path peerBinary = CopyForAnotherUser();
  ASSERT_FALSE(peerBinary.empty());

  HWND mine = CreateMessageWindow(CountingProc);
  ASSERT_NE(nullptr, mine);
  // The other user gets a runtime directory of its own whose endpoint entry
  // is a link to ours (made writable for the test), so only the receiver's
  // own check stands between it and our window.
  const auto foreign = testsupport::TempDir() / "foreign";
  std::filesystem::create_directories(foreign / "wnd");
  std::filesystem::permissions(foreign, std::filesystem::perms::owner_all);
  std::filesystem::permissions(foreign / "wnd", std::filesystem::perms::owner_all);
  // Because this is a hard link, the mode change on the next line also applies to our endpoint,
  // since both names share one file.
  std::filesystem::create_hard_link(EndpointPath(mine), foreign / "wnd" / HexHandle(mine));
  std::filesystem::permissions(foreign / "wnd" / HexHandle(mine), std::filesystem::perms::all);
  ASSERT_TRUE(
      RunTool(u"/usr/bin/chown", {u"-R", u"65534:65534", testsupport::Utf16(foreign.string())}));

  char saved[4096] = {};
  GetEnvironmentVariableA("VISTRA_RUNTIME_DIR", saved, sizeof saved);
  // Changed only around the launch and restored right after, so this process keeps its own runtime
  // directory.
  SetEnvironmentVariableA("VISTRA_RUNTIME_DIR", foreign.c_str());
  PROCESS_INFORMATION peer{};
  // setpriv switches to uid and gid 65534 with no supplementary groups, then runs the copied
  // binary as the foreign sender peer.
  const bool started =
      CreateProcessFromArgvW(u"/usr/bin/setpriv",
                             {u"--reuid=65534", u"--regid=65534", u"--clear-groups",
                              testsupport::Utf16(peerBinary.string()), u"--vistra-peer",
                              u"copydata_foreign_sender", testsupport::Utf16(HexHandle(mine))},
                             nullptr, &peer);
  SetEnvironmentVariableA("VISTRA_RUNTIME_DIR", saved);
  ASSERT_TRUE(started);
  EXPECT_EQ(0, PumpUntilExit(peer));
  // The peer's exit 0 shows its send was attempted and failed, and the zero count shows nothing
  // reached CountingProc.
  EXPECT_EQ(0, foreignPackets.load());

  // Our own user is still served through the same endpoint.
  EXPECT_EQ(Sum(Pattern(10, 0)) + 1000, Send(mine, kSum, 0, Pattern(10, 0)));
  EXPECT_EQ(1, foreignPackets.load());
  DestroyWindow(mine);
}

TEST(WindowEndpoint, PacketParserRefusesMalformedPackets) {
  using platform_internal::CopyDataPacketHeader;
  // Builds a header followed by actual bytes of 0xAB. The header fields are message, a pad that
  // must be zero, wParam 7, dwData 9 and the claimed cbData.
  auto packet = [](std::uint32_t message, std::uint32_t zero, std::uint32_t cbData, size_t actual) {
    std::vector<BYTE> bytes(sizeof(CopyDataPacketHeader) + actual, 0xAB);
    const CopyDataPacketHeader header{message, zero, 7, 9, cbData};
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    bool truncated;
    bool valid;
  };
  // A packet is valid only for WM_COPYDATA with a zero pad and a cbData that equals the bytes that
  // follow and does not exceed kMaxCopyDataBytes. 27 bytes are too short for a header, and the
  // truncated flag fails even a well-formed packet.
  const Case cases[] = {
      {"well formed", packet(WM_COPYDATA, 0, 5, 5), false, true},
      {"no data", packet(WM_COPYDATA, 0, 0, 0), false, true},
      {"other message", packet(WM_USER, 0, 5, 5), false, false},
      {"non-zero pad", packet(WM_COPYDATA, 1, 5, 5), false, false},
      {"length claims more", packet(WM_COPYDATA, 0, 6, 5), false, false},
      {"length claims less", packet(WM_COPYDATA, 0, 4, 5), false, false},
      {"short header", std::vector<BYTE>(27, 0), false, false},
      {"truncated", packet(WM_COPYDATA, 0, 5, 5), true, false},
      {"oversized",
       packet(WM_COPYDATA, 0, platform_internal::kMaxCopyDataBytes + 1,
              platform_internal::kMaxCopyDataBytes + 1),
       false, false},
  };
  for (const auto& c : cases) {
    CopyDataPacketHeader header{};
    const BYTE* data = nullptr;
    EXPECT_EQ(c.valid, platform_internal::ParseCopyDataPacket(c.bytes.data(), c.bytes.size(),
                                                              c.truncated, header, data))
        << c.name;
    if (c.valid) {
      EXPECT_EQ(7u, header.wParam);
      EXPECT_EQ(9u, header.dwData);
      // data points just past the 28-byte header when the packet carries bytes, and is null for an
      // empty payload.
      EXPECT_EQ(header.cbData ? c.bytes.data() + 28 : nullptr, data);
    }
  }
}

}  // namespace
