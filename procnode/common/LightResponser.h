// A node's receiver and housekeeper: handles node events, delivers
// application data to the node, runs the heartbeat, protect, active-group
// and node-clean timers, and protects proteges (restarts them when they die).
//
// Threads: Init/Start/Stop from the node's owner thread; every handler and
// timer runs on the receiver thread, which alone touches the protege set and
// the activity state. The node, node information and tables are the proxy's;
// the proxy outlives this object's thread (Stop joins it).
#pragma once

#include <mutex>
#include <set>

#include "NodeEvents.h"
#include "common/ActivityProtect.h"
#include "ipc/MsgWnd/MessageWndSender.h"
#include "ipc/channel/IPCReceiver.h"
#include "ipc/channel/IPCSender.h"
#include "netstatus/activity/HeartbeatActivity.h"

class CNodeDataManager;
class CProcNode;
class CRobustGroupDataManager;

enum LightResponserTimer : UINT {
  kTimerHeartbeat = 1001,
  kTimerProtect = 1002,
  kTimerActiveGroup = 1003,
  kTimerNodeClean = 1004,
};

class CLightResponser : public CIPCReceiverDefaultImp {
 public:
  static constexpr UINT kActiveGroupPeriodMs = 60000;
  static constexpr UINT kNodeCleanPeriodMs = 600000;

  ~CLightResponser() override;

  bool Init(CProcNode* node, NodeInformation* information, CNodeDataManager* nodeTable,
            CRobustGroupDataManager* groupTable);
  bool Start(const ProcNodeOptions* options, DWORD* port);
  bool Stop();

  // Guards the table objects (not their shared contents, which the tables'
  // own locks guard) between the owner thread, which moves them to another
  // group, and the receiver thread, which reads them in handlers.
  std::recursive_mutex& TablesLock() { return m_tablesLock; }

  LRESULT OnReciveData(const std::uint8_t* data, DWORD length, DWORD port) override;
  LRESULT OnRequest(const std::uint8_t* data, DWORD length) override;
  LRESULT OnTimer(UINT timerId) override;

 private:
  LRESULT _OnRequestProtectedProcess(const std::uint8_t* data, DWORD length);
  LRESULT _OnReceiveProtectedProcess(const std::uint8_t* data, DWORD length);
  LRESULT _OnReceiveHeartBeat(const std::uint8_t* data, DWORD length);
  LRESULT _OnUserReceive(const std::uint8_t* data, DWORD length);
  LRESULT _OnTimerHeartBeat();
  LRESULT _OnTimerProtect();
  LRESULT _OnTimerActiveGroup();
  LRESULT _OnTimerNodeClean();

  NodeInformation* m_pInformation = nullptr;
  CNodeDataManager* m_pNodeTable = nullptr;
  CRobustGroupDataManager* m_pGroupTable = nullptr;
  CProcNode* m_pNode = nullptr;
  CIPCChannelSenderT<CMessageWndSender> m_sender;
  DWORD m_heartbeatTarget = 0;
  std::set<DWORD> m_proteges;
  UINT m_heartbeatSendInterval = 100;
  UINT m_heartbeatCheckInterval = 500;
  CHeartbeatActivity m_heartbeat;
  CActivityProtect m_protect;
  DWORD m_port = 0;
  std::recursive_mutex m_tablesLock;
};
