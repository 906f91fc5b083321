// The module's side of the plugin protocol, for tests and benchmarks: a node
// of module code 1603 in "GROUP%010u" of this process (the plugin's parent),
// that launches the built plugin and talks to it.
//
// Received payloads are queued by the receiver thread; the calling thread
// takes them with time-outs. While it waits it keeps serving its own window
// messages (host windows of a test need their display input and painting).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DefaultNodeImpl.h"
#include "INMessage.h"
#include "Win32.h"

namespace plugintest {

using Bytes = std::vector<std::uint8_t>;
using Millis = std::chrono::milliseconds;

MessageFrame FrameOf(const Bytes& payload);

// How to start the plugin: its environment beyond the inherited one.
struct PluginLaunch {
  std::string hook;                // $VISTRA_PLUGIN_TEST_HOOK; empty: none
  std::string engine = "builtin";  // $VISTRA_PLUGIN_ENGINE; empty: chosen by the display
  bool display = false;            // false: $DISPLAY is unset for the plugin
  std::string displayName;         // with 'display': this $DISPLAY instead of ours
  std::string webkitTuning;        // $VISTRA_PLUGIN_WEBKIT
  // $XDG_DATA_HOME and $XDG_CACHE_HOME of the plugin; empty: inherited.
  std::filesystem::path userFolders;
  // $HOME of the plugin, with the XDG folder variables unset; empty: inherited.
  std::filesystem::path home;
};

class ModuleStandIn : public CProcNode {
 public:
  // 'plugin': the built zellplugin executable.
  explicit ModuleStandIn(std::filesystem::path plugin) : m_pluginPath(std::move(plugin)) {}
  ~ModuleStandIn() override;

  bool StartNode();
  std::string Group() const;

  bool LaunchPlugin(const PluginLaunch& launch);
  // The built-in engine without a display, with the given test hook.
  bool LaunchPlugin(const std::string& hook = {});
  DWORD PluginProcessId() const { return m_plugin.dwProcessId; }
  // Waits for the plugin to end; its exit code, or -1 on time-out (it is then
  // killed). The plugin is forgotten afterwards (PluginProcessId() is 0).
  int WaitPluginExit(Millis timeout);

  // The next payload (any) within the time-out, in arrival order.
  std::optional<Bytes> Next(Millis timeout);
  // The next payload with this command and response flag, skipping others.
  std::optional<Bytes> NextOf(UINT command, bool response, Millis timeout);

  // Waits for the StartupEvent and answers with the AttachReq handshake.
  // False when either step failed.
  bool Handshake(Millis timeout = Millis(5000));
  DWORD PluginNodeId() const { return m_pluginNodeId; }

  // Sends 'request' to the plugin node and waits for the matching answer,
  // parsed into 'response'. False on time-out or a refused payload.
  bool Call(INMessage& request, INMessage& response, Millis timeout = Millis(3000));
  bool Send(INMessage& request);

  // Serves this thread's window messages until 'done' holds or the time-out.
  // 'done' is asked after messages and every 'poll' (without one, what it
  // reads may change on another thread only together with a message posted
  // to this thread).
  static bool PumpUntil(const std::function<bool()>& done, Millis timeout,
                        std::optional<Millis> poll = std::nullopt);

  void OnReceiveMessage(const void* data, DWORD size) override;

 private:
  std::filesystem::path m_pluginPath;
  std::mutex m_lock;
  DWORD m_ownerThread = 0;  // takes the payloads; woken by a thread message
  std::deque<Bytes> m_queue;
  PROCESS_INFORMATION m_plugin{};
  DWORD m_pluginNodeId = 0;
  std::string m_pluginGroup;
};

}  // namespace plugintest
