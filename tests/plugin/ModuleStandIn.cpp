/*
 * Plays the module's side of the plugin protocol. StartNode records the calling thread as the
 * owner. Payloads arriving on the receiver thread through OnReceiveMessage are queued under
 * m_lock, and the owner is woken with a thread message while Next and NextOf pump its window
 * messages until the queue has something. The order of use is StartNode, LaunchPlugin, Handshake
 * (which learns the plugin's node id and group), then Call or Send. LaunchPlugin changes this
 * process's environment only while the child is created.
 */
#include "ModuleStandIn.h"

#include <cstring>

#include "PluginApp.h"
#include "PluginExternal.h"
#include "TextConvert.h"

namespace plugintest {

// Copies at most sizeof(MessageFrame) bytes; for a payload shorter than the frame, the remaining
// fields stay zero.
MessageFrame FrameOf(const Bytes& payload) {
  MessageFrame frame{};
  std::memcpy(&frame, payload.data(), std::min(payload.size(), sizeof frame));
  return frame;
}

ModuleStandIn::~ModuleStandIn() {
  // A plugin still running is given no time: a 0 ms wait times out, so it is terminated and its
  // handle closed before the node stops.
  if (m_plugin.hProcess) WaitPluginExit(Millis(0));
  Stop();
}

bool ModuleStandIn::StartNode() {
  m_ownerThread = GetCurrentThreadId();
  const ProcNodeOptions options{2, 5, 500, 100, 1000};
  return Start(Group().c_str(), 1603, &options);
}

// The module's group: the one of its own parent process, as the real module
// computes it.
std::string ModuleStandIn::Group() const {
  return PluginApp::GroupName(PluginApp::ParentProcessId(GetCurrentProcessId()));
}

namespace {

// Sets variables for the next child and puts the old values back afterwards.
class ScopedEnvironment {
 public:
  void Set(const char* name, const std::string* value) {
    char buffer[4096] = {};
    // GetEnvironmentVariableA returns 0 for an unset variable, and the required size (at least
    // sizeof buffer) for a value that does not fit; wasSet holds only for a length strictly
    // between.
    const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    m_saved.push_back({name, length > 0 && length < sizeof buffer,
                       std::string(buffer, length < sizeof buffer ? length : 0)});
    SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
  }
  ~ScopedEnvironment() {
    // Restores in reverse order, so a variable set twice in one scope (the XDG ones when both
    // userFolders and home are given) ends with the value it had before the scope.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      SetEnvironmentVariableA(it->name, it->wasSet ? it->value.c_str() : nullptr);
    }
  }

 private:
  struct Saved {
    // Kept as a pointer, so callers pass names that outlive the object; string literals and
    // constants do.
    const char* name;
    bool wasSet;
    std::string value;
  };
  std::vector<Saved> m_saved;
};

// An empty setting means the variable is removed for the child rather than set to "".
const std::string* OrNull(const std::string& value) { return value.empty() ? nullptr : &value; }

}  // namespace

bool ModuleStandIn::LaunchPlugin(const std::string& hook) {
  PluginLaunch launch;
  launch.hook = hook;
  return LaunchPlugin(launch);
}

bool ModuleStandIn::LaunchPlugin(const PluginLaunch& launch) {
  ScopedEnvironment environment;
  environment.Set("VISTRA_PLUGIN_TEST_HOOK", OrNull(launch.hook));
  environment.Set(PluginApp::kEngineVariable, OrNull(launch.engine));
  environment.Set(PluginApp::kWebKitVariable, OrNull(launch.webkitTuning));
  // Without a display, DISPLAY is removed; with one but no name, our own DISPLAY is inherited
  // unchanged.
  if (!launch.display) environment.Set("DISPLAY", nullptr);
  if (launch.display && !launch.displayName.empty())
    environment.Set("DISPLAY", &launch.displayName);
  if (!launch.userFolders.empty()) {
    const std::string data = (launch.userFolders / "data").string();
    const std::string cache = (launch.userFolders / "cache").string();
    environment.Set("XDG_DATA_HOME", &data);
    environment.Set("XDG_CACHE_HOME", &cache);
  }
  // Handled after userFolders, so 'home' wins: the XDG variables set just above are unset again.
  if (!launch.home.empty()) {
    const std::string home = launch.home.string();
    environment.Set("HOME", &home);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
      environment.Set(name, nullptr);
    }
  }
  const std::u16string path = Utf8ToUtf16(m_pluginPath.string());
  const std::vector<std::u16string> arguments{u"-Rpt=https://report.example.com/x", u"-AppId=7",
                                              u"-AppVer=1.2.3", u"-Unknown=1"};
  // The child is created while the changed variables are in place; they are put back when
  // 'environment' goes out of scope on return.
  return CreateProcessFromArgvW(path.c_str(), arguments, nullptr, &m_plugin);
}

int ModuleStandIn::WaitPluginExit(Millis timeout) {
  if (!m_plugin.hProcess) return -1;
  int code = -1;
  // On time-out the plugin is killed and given up to 5 s to end, and code stays -1; it also stays
  // -1 when the exit code cannot be read.
  if (WaitForSingleObject(m_plugin.hProcess, static_cast<DWORD>(timeout.count())) ==
      WAIT_OBJECT_0) {
    DWORD exitCode = 0;
    if (GetExitCodeProcess(m_plugin.hProcess, &exitCode)) code = static_cast<int>(exitCode);
  } else {
    TerminateProcess(m_plugin.hProcess, 1);
    WaitForSingleObject(m_plugin.hProcess, 5000);
  }
  CloseHandle(m_plugin.hProcess);
  m_plugin = PROCESS_INFORMATION{};
  return code;
}

bool ModuleStandIn::PumpUntil(const std::function<bool()>& done, Millis timeout,
                              std::optional<Millis> poll) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    MSG message{};
    // Drains every pending message first, so whatever made 'done' true is dispatched before 'done'
    // is asked.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    const auto left =
        std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Sleeps until a message arrives or the shorter of the time left and 'poll' passes; with 3000
    // ms left and a 100 ms poll it waits at most 100 ms.
    WaitMessageTimeout(static_cast<DWORD>(poll ? std::min(left, *poll).count() : left.count()));
  }
}

void ModuleStandIn::OnReceiveMessage(const void* data, DWORD size) {
  // Null or empty payloads are dropped and wake nobody.
  if (!data || size == 0) return;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.emplace_back(bytes, bytes + size);
  }
  // WM_NULL does nothing when dispatched; it only ends the owner's WaitMessageTimeout in
  // PumpUntil, whose next 'done' check sees the queued payload.
  PostThreadMessageW(m_ownerThread, WM_NULL, 0, 0);
}

std::optional<Bytes> ModuleStandIn::Next(Millis timeout) {
  const bool arrived = PumpUntil(
      [this] {
        std::lock_guard<std::mutex> hold(m_lock);
        return !m_queue.empty();
      },
      timeout);
  if (!arrived) return std::nullopt;
  // The queue was seen non-empty under the lock; it is locked again to take its oldest payload.
  std::lock_guard<std::mutex> hold(m_lock);
  Bytes payload = std::move(m_queue.front());
  m_queue.pop_front();
  return payload;
}

std::optional<Bytes> ModuleStandIn::NextOf(UINT command, bool response, Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
    // Each round hands Next only the time still left, so skipped payloads do not lengthen the
    // overall time-out.
    if (left.count() <= 0) return std::nullopt;
    auto payload = Next(left);
    if (!payload) return std::nullopt;
    const MessageFrame frame = FrameOf(*payload);
    // A payload that does not match is discarded, not put back in the queue.
    if (frame.command == command && (frame.isResponse != 0) == response) return payload;
  }
}

bool ModuleStandIn::Handshake(Millis timeout) {
  auto startup = NextOf(PluginExternal::kStartupEvent, false, timeout);
  PluginExternal::StartupEvent event;
  // The startup event names the node and group the plugin listens on; every later message is
  // addressed with them.
  if (!startup || !event.Parse(startup->data(), static_cast<UINT>(startup->size()))) return false;
  m_pluginNodeId = event.GetSourceNodeId();
  m_pluginGroup = event.GetGroupName();

  PluginExternal::AttachReq attach(kNewRequest);
  attach.SetGroupName(Group());
  MessageRsp answer;
  if (!SendMessageTo(&attach, m_pluginNodeId, 107, m_pluginGroup.c_str())) return false;
  auto payload = NextOf(PluginExternal::kAttach, true, Millis(2000));
  // The attach answer has its own fixed 2 s bound, apart from 'timeout'; it counts only when it
  // echoes the request's sequence and reports result 0.
  return payload && answer.Parse(payload->data(), static_cast<UINT>(payload->size())) &&
         answer.GetSequence() == attach.GetSequence() && answer.GetResult() == 0;
}

bool ModuleStandIn::Send(INMessage& request) {
  return SendMessageTo(&request, m_pluginNodeId, 0, nullptr);
}

bool ModuleStandIn::Call(INMessage& request, INMessage& response, Millis timeout) {
  if (!Send(request)) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
    // Once the deadline has passed, 'left' is zero or less, NextOf returns nothing and Call fails.
    auto payload = NextOf(request.GetCommand(), true, left);
    if (!payload) return false;
    // An answer to the same command for another request (another sequence) is skipped, and waiting
    // goes on.
    if (FrameOf(*payload).sequence != request.GetSequence()) continue;
    return response.Parse(payload->data(), static_cast<UINT>(payload->size()));
  }
}

}  // namespace plugintest
