// The node's machinery behind CProcNode: its receiver and light responser,
// its record in the group's node table, the group's user-data table and the
// group table.
//
// Threads: every operation from the node's owner thread (or any one thread
// at a time); the receiver thread runs the responser's handlers. Owns the
// tables and the responser; the node given to InitializeProxy must outlive it.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NodeEvents.h"
#include "common/GroupDataManager.h"
#include "common/LightResponser.h"
#include "common/NodeDataManager.h"
#include "common/UserDataManager.h"
#include "ipc/MsgWnd/MessageWndSender.h"
#include "ipc/channel/IPCSender.h"

class CProcNode;
class INMessage;

class IProcNodeProxy {
 public:
  virtual ~IProcNodeProxy() = default;
  virtual bool InitializeProxy(CProcNode* node) = 0;
  virtual bool RegisterNode(const char* group, DWORD module, DWORD processId,
                            const ProcNodeOptions* options) = 0;
  virtual bool RevokeNode() = 0;
  // attribute[0]: the protector's node id.
  virtual bool SetNodeAttribute(const DWORD* attribute) = 0;
  virtual bool GetNodeProcessData(DWORD nodeId, DWORD* processId) = 0;
  virtual bool SendData(INMessage* message, DWORD nodeId, DWORD module, const char* group) = 0;
  virtual bool InsertUserData(const char* key, const void* data, DWORD size) = 0;
  virtual bool RemoveUserData(const char* key) = 0;
  virtual bool FindUserData(const char* key, void* buffer, DWORD* size) = 0;
  virtual DWORD GetNodeID() = 0;
  virtual bool SetGroup(const char* name) = 0;
  virtual bool GetGroup(char* buffer, DWORD* size) = 0;
  // Raw bytes as one data event, routed like SendData (tools and peers that
  // do not speak the message frame).
  virtual bool SendBytes(const void* data, DWORD size, DWORD nodeId, DWORD module,
                         const char* group) = 0;
};

class CProcNodeProxyImpl : public IProcNodeProxy {
 public:
  ~CProcNodeProxyImpl() override;

  bool InitializeProxy(CProcNode* node) override;
  bool RegisterNode(const char* group, DWORD module, DWORD processId,
                    const ProcNodeOptions* options) override;
  bool RevokeNode() override;
  bool SetNodeAttribute(const DWORD* attribute) override;
  bool GetNodeProcessData(DWORD nodeId, DWORD* processId) override;
  bool SendData(INMessage* message, DWORD nodeId, DWORD module, const char* group) override;
  bool InsertUserData(const char* key, const void* data, DWORD size) override;
  bool RemoveUserData(const char* key) override;
  bool FindUserData(const char* key, void* buffer, DWORD* size) override;
  DWORD GetNodeID() override;
  bool SetGroup(const char* name) override;
  bool GetGroup(char* buffer, DWORD* size) override;
  bool SendBytes(const void* data, DWORD size, DWORD nodeId, DWORD module,
                 const char* group) override;

 private:
  bool _SetGroup(const char* name);
  bool _ResetGroup();
  void _GetPorts(DWORD nodeId, DWORD module, const char* group, std::vector<DWORD>* ports);
  bool _GetGroupPorts(DWORD nodeId, DWORD module, const char* group, std::vector<DWORD>* ports);
  // A read-only view of 'group's node table, kept from one send to the next:
  // answering a node of another group must not open and map its table every
  // time. Null when the group has no table. Caller holds the tables lock.
  const CNodeDataManager* _GroupTableView(const std::string& group);
  bool _SendEvent(const void* data, DWORD size, DWORD nodeId, DWORD module, const char* group);

  CLightResponser m_responser;
  CIPCChannelSenderT<CMessageWndSender> m_sender;
  NodeInformation m_information = {};
  DWORD m_timeout = 1000;
  std::string m_group;
  CNodeDataManager m_nodeTable;
  CUserDataManager m_userTable;
  CRobustGroupDataManager m_groupTable;
  // Views of the groups this node sent to lately, newest first; dropped when
  // the node stops. Guarded by the tables lock.
  std::list<std::pair<std::string, std::unique_ptr<CNodeDataManager>>> m_groupViews;
  static constexpr size_t kMaxGroupViews = 4;
};
