/*
 * Connects the plugin to the node network. Start joins the plugin's group, and SendStartup then
 * announces the process to the host module code in each group given. OnReceiveMessage runs on the
 * receiver thread: it builds the message object and hands the pointer to the main window.
 * OnAttached records the module node and its group. GroupOfNode, SendReply and SendEvent read that
 * record, so before an attach, events go by module code to the plugin's own group.
 */
#include "PluginNode.h"

#include <vector>

#include "PluginExternal.h"
#include "PluginMessageFactory.h"
#include "Tracer.h"

PluginNode::PluginNode(HWND mainWindow, std::string group)
    : m_mainWindow(mainWindow), m_group(std::move(group)) {}

bool PluginNode::Start() {
  const ProcNodeOptions options{2, 5, 500, 100, 1000};
  // The group and the option values are passed as given. On failure, nothing is sent and the
  // caller gets false.
  if (!CProcNode::Start(m_group.c_str(), kModuleCode, &options)) {
    LOG_FAULT("[!PL-PN-S!] node start failed,group = %s", m_group.c_str());
    return false;
  }
  LOG_WARN("PN -- s -- node %u group %s", GetID(), m_group.c_str());
  return true;
}

void PluginNode::SendStartup(const std::string& familyGroup) {
  PluginExternal::StartupEvent event(kNewRequest);
  event.SetGroupName(m_group);
  event.SetProcessId(GetCurrentProcessId());
  // Target node id 0 with a module code addresses the module code within the group instead of one
  // node.
  SendMessageTo(&event, 0, kHostModuleCode, m_group.c_str());
  // A module node may also live in our parent's group (a module that
  // launched us from its own process family root).
  if (!familyGroup.empty() && familyGroup != m_group) {
    SendMessageTo(&event, 0, kHostModuleCode, familyGroup.c_str());
  }
  LOG_WARN("PN -- ss -- startup event sent, group %s family %s", m_group.c_str(),
           familyGroup.c_str());
}

void PluginNode::OnReceiveMessage(const void* data, DWORD size) {
  if (!data || size == 0) return;
  const MessageFrame frame = ReadFrame(data, size);
  // Frames whose source is this node are dropped before any object is built.
  if (frame.sourceNodeId == GetID()) return;  // our own broadcast
  std::unique_ptr<INMessage> message = PluginMessageFactory::CreateMessage(data, size);
  if (!message) return;
  // When the post fails, 'message' still owns the object and frees it on return. Only a successful
  // post hands the pointer to the main thread, which must delete it.
  if (!PostMessageW(m_mainWindow, kMessageReceived, 0, reinterpret_cast<LPARAM>(message.get()))) {
    LOG_ERROR("[!PL-PN-ORM!] post failed,command = %u,code = %u", frame.command, GetLastError());
    return;
  }
  message.release();  // the main thread owns it now
}

void PluginNode::OnAttached(DWORD moduleNodeId, const std::string& moduleGroup) {
  m_moduleNodeId = moduleNodeId;
  // An attach without a group name means the module lives in the plugin's own group.
  m_moduleGroup = moduleGroup.empty() ? m_group : moduleGroup;
}

const std::string& PluginNode::GroupOfNode(DWORD nodeId) const {
  // Only the attached module node maps to the module's group. Every other node, and node id 0,
  // maps to the plugin's own group.
  return nodeId != 0 && nodeId == m_moduleNodeId ? m_moduleGroup : m_group;
}

bool PluginNode::SendReply(const INMessage& request, INMessage& response, UINT truncate) {
  const DWORD target = request.GetSourceNodeId();
  const std::string& group = GroupOfNode(target);
  // truncate 0 is the normal path: the whole message is sent as is.
  if (truncate == 0) return SendMessageTo(&response, target, 0, group.c_str());

  // A deliberately short answer: the frame stamped as SendMessageTo would.
  response.SetSource(GetID(), kModuleCode);
  const auto* bytes = static_cast<const std::uint8_t*>(response.GetData());
  // The answer is shortened by 'truncate' bytes. A 100-byte response with truncate 1 sends 99
  // bytes, and a truncate at or above the size sends 0 bytes.
  const UINT size = response.GetSize() > truncate ? response.GetSize() - truncate : 0;
  std::vector<std::uint8_t> image(bytes, bytes + size);
  return SendBytesTo(image.data(), size, target, 0, group.c_str());
}

bool PluginNode::SendEvent(INMessage& event) {
  // Once a module node is attached, events go to that node alone. Before that, they go to every
  // host module node of the plugin's own group.
  if (m_moduleNodeId != 0) {
    return SendMessageTo(&event, m_moduleNodeId, 0, m_moduleGroup.c_str());
  }
  return SendMessageTo(&event, 0, kHostModuleCode, m_group.c_str());
}
