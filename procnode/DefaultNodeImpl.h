// CProcNode: the public face of the node network. A process that takes part
// derives from it, starts it with a group, a module code and options, sends
// messages by node id, module code and/or group, shares keyed user data with
// its group and receives data through OnReceiveMessage.
//
// Threads: operations from the owner's thread (one thread at a time).
// OnReceiveMessage runs on the node's receiver thread; a derived node hands
// work to its own threads as it needs. Owns its proxy.
// A derived node calls Stop() before its own part is destroyed (in its
// destructor at the latest): the receiver thread may deliver data until then.
#pragma once

#include "NodeEvents.h"
#include "Win32.h"

class IProcNodeProxy;
class INMessage;

class CProcNode {
 public:
  CProcNode();
  virtual ~CProcNode();
  // Application data addressed to this node (receiver thread).
  virtual void OnReceiveMessage(const void* data, DWORD size) = 0;

  CProcNode(const CProcNode&) = delete;
  CProcNode& operator=(const CProcNode&) = delete;

  bool Start(const char* group, DWORD module, const ProcNodeOptions* options);
  bool Stop();
  // attribute[0]: the node id of the protector that is to watch this node.
  bool SetNodeAttribute(const DWORD* attribute);
  bool GetNodeProcessInfo(DWORD nodeId, DWORD* processId);
  DWORD GetID();
  // Writes this node's id and module into the message's source fields.
  bool SendMessageTo(INMessage* message, DWORD nodeId, DWORD module, const char* group);
  // Raw bytes, routed as SendMessageTo routes a message.
  bool SendBytesTo(const void* data, DWORD size, DWORD nodeId, DWORD module, const char* group);
  bool SetUserData(const char* key, const void* data, DWORD size);
  bool RemoveUserData(const char* key);
  bool GetUserData(const char* key, void* buffer, DWORD* size);
  bool SetGroup(const char* name);
  // Copies the group name without a terminating zero; *size = its length.
  bool GetGroup(char* buffer, DWORD* size);

 private:
  IProcNodeProxy* m_pProxy = nullptr;
};
