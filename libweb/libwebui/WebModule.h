// The module's node in the node network (module code 1603). It joins the
// group of the host's process family, turns received payloads into message
// objects on the network's receiving thread and posts them to the module's
// message window (6026), where the UI thread handles them.
// Process-wide singleton: created by Start, destroyed by Stop.
#pragma once

#include <string>

#include "DefaultNodeImpl.h"
#include "ModuleResponseWaiter.h"
#include "MultiSingleton.h"

class CWebModule : public CProcNode, public CMultiSingleton<CWebModule> {
 public:
  static constexpr UINT kModuleCode = 1603;
  static constexpr UINT kPluginModuleCode = 107;

  bool Starup(HWND messageWindow);
  BOOL PostMessageW(UINT message, WPARAM wParam);
  ModuleResponseWaiter& Waiter() { return m_waiter; }

  // "GROUP%010u" of the parent process id; empty when it cannot be found.
  static std::string GroupName();

 protected:
  // Receiving thread.
  void OnReceiveMessage(const void* data, UINT size) override;

 private:
  friend class CMultiSingleton<CWebModule>;
  CWebModule() = default;

  HWND m_messageWindow = nullptr;
  ModuleResponseWaiter m_waiter;
};
