// The module object handed to the host by CreateObject.
#pragma once

#include "RemoteControlProxy.h"
#include "WebUI.h"

// The icon resource the window base applies to windows that name none.
extern int g_defaultWindowIconId;

class CVistra : public CWebUI {
 public:
  CVistra();
  IRemoteControlProxy* GetRemoteControlProxy() override { return &m_remoteProxy; }

 private:
  CActiveXRemoteProxy m_remoteProxy;
};
