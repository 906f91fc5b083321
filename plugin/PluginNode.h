// The plugin's node in the node network (module code 107).
//
// Received payloads become message objects on the receiver thread and are
// posted to the main window as kMessageReceived (lParam: an INMessage*
// whose ownership passes to the main thread). Everything else - sending,
// the module's route - runs on the main thread.
//
// Routing: answers go to the node that sent the request; events go to the
// attached module node in the group its AttachReq named, and before any
// attach to the module code 1603 of the plugin's own group.
#pragma once

#include <string>

#include "DefaultNodeImpl.h"
#include "MessageOutlet.h"
#include "Win32.h"

class PluginNode : public CProcNode, public IMessageOutlet {
 public:
  static constexpr DWORD kModuleCode = 107;
  static constexpr DWORD kHostModuleCode = 1603;
  static constexpr UINT kMessageReceived = WM_USER + 0x101;

  // 'mainWindow' receives kMessageReceived; 'group' is the plugin's own group.
  PluginNode(HWND mainWindow, std::string group);
  ~PluginNode() override = default;

  bool Start();
  // The startup event to the module nodes of each group named (empty ones skipped).
  void SendStartup(const std::string& familyGroup);

  void OnReceiveMessage(const void* data, DWORD size) override;

  void OnAttached(DWORD moduleNodeId, const std::string& moduleGroup) override;
  bool SendReply(const INMessage& request, INMessage& response, UINT truncate) override;
  bool SendEvent(INMessage& event) override;

  const std::string& Group() const { return m_group; }

 private:
  const std::string& GroupOfNode(DWORD nodeId) const;

  HWND m_mainWindow;
  std::string m_group;
  DWORD m_moduleNodeId = 0;
  std::string m_moduleGroup;
};
