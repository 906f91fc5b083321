#include "ModuleStandIn.h"

#include <cstring>

#include "PluginApp.h"
#include "PluginExternal.h"
#include "TestSupport.h"

namespace plugintest {

MessageFrame FrameOf(const Bytes& payload) {
  MessageFrame frame{};
  std::memcpy(&frame, payload.data(), std::min(payload.size(), sizeof frame));
  return frame;
}

ModuleStandIn::~ModuleStandIn() {
  if (m_plugin.hProcess) WaitPluginExit(Millis(0));
  Stop();
}

bool ModuleStandIn::StartNode() {
  const ProcNodeOptions options{2, 5, 500, 100, 1000};
  return Start(Group().c_str(), 1603, &options);
}

// The module's group: the one of its own parent process, as the real module
// computes it.
std::string ModuleStandIn::Group() const {
  return PluginApp::GroupName(PluginApp::ParentProcessId(GetCurrentProcessId()));
}

bool ModuleStandIn::LaunchPlugin(const std::string& hook) {
  SetEnvironmentVariableA("VISTRA_PLUGIN_TEST_HOOK", hook.empty() ? nullptr : hook.c_str());
  const std::u16string path =
      testsupport::Utf16((testsupport::OutDir() / "zellplugin.exe").string());
  const std::vector<std::u16string> arguments{u"-Rpt=https://report.example.com/x", u"-AppId=7",
                                              u"-AppVer=1.2.3", u"-Unknown=1"};
  const bool started = CreateProcessFromArgvW(path.c_str(), arguments, nullptr, &m_plugin);
  SetEnvironmentVariableA("VISTRA_PLUGIN_TEST_HOOK", nullptr);
  return started;
}

int ModuleStandIn::WaitPluginExit(Millis timeout) {
  if (!m_plugin.hProcess) return -1;
  return testsupport::WaitPeer(m_plugin, static_cast<DWORD>(timeout.count()));
}

void ModuleStandIn::OnReceiveMessage(const void* data, DWORD size) {
  if (!data || size == 0) return;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.emplace_back(bytes, bytes + size);
  }
  m_arrived.notify_all();
}

std::optional<Bytes> ModuleStandIn::Next(Millis timeout) {
  std::unique_lock<std::mutex> hold(m_lock);
  if (!m_arrived.wait_for(hold, timeout, [this] { return !m_queue.empty(); })) return std::nullopt;
  Bytes payload = std::move(m_queue.front());
  m_queue.pop_front();
  return payload;
}

std::optional<Bytes> ModuleStandIn::NextOf(UINT command, bool response, Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto payload = Next(left);
    if (!payload) return std::nullopt;
    const MessageFrame frame = FrameOf(*payload);
    if (frame.command == command && (frame.isResponse != 0) == response) return payload;
  }
}

bool ModuleStandIn::Handshake(Millis timeout) {
  auto startup = NextOf(PluginExternal::kStartupEvent, false, timeout);
  PluginExternal::StartupEvent event;
  if (!startup || !event.Parse(startup->data(), static_cast<UINT>(startup->size()))) return false;
  m_pluginNodeId = event.GetSourceNodeId();
  m_pluginGroup = event.GetGroupName();

  PluginExternal::AttachReq attach(kNewRequest);
  attach.SetGroupName(Group());
  MessageRsp answer;
  if (!SendMessageTo(&attach, m_pluginNodeId, 107, m_pluginGroup.c_str())) return false;
  auto payload = NextOf(PluginExternal::kAttach, true, Millis(2000));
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
    auto payload = NextOf(request.GetCommand(), true, left);
    if (!payload) return false;
    if (FrameOf(*payload).sequence != request.GetSequence()) continue;
    return response.Parse(payload->data(), static_cast<UINT>(payload->size()));
  }
}

}  // namespace plugintest
