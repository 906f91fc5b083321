// The module's side of the plugin protocol, for tests: a node of module code
// 1603 in "GROUP%010u" of this test process (the plugin's parent), that
// launches the built plugin and talks to it.
//
// Received payloads are queued by the receiver thread; the test thread takes
// them with time-outs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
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

class ModuleStandIn : public CProcNode {
 public:
  ModuleStandIn() = default;
  ~ModuleStandIn() override;

  bool StartNode();
  std::string Group() const;

  // Starts the plugin with the given test hook (empty: none).
  bool LaunchPlugin(const std::string& hook = {});
  DWORD PluginProcessId() const { return m_plugin.dwProcessId; }
  // Waits for the plugin to end; its exit code, or -1 on time-out (it is then killed).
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

  void OnReceiveMessage(const void* data, DWORD size) override;

 private:
  std::mutex m_lock;
  std::condition_variable m_arrived;
  std::deque<Bytes> m_queue;
  PROCESS_INFORMATION m_plugin{};
  DWORD m_pluginNodeId = 0;
  std::string m_pluginGroup;
};

}  // namespace plugintest
