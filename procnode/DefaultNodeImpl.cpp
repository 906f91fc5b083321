/*
 * Forwards each node operation to a CProcNodeProxyImpl that the node creates and owns, so a
 * derived node only has to implement OnReceiveMessage. Every call returns false, or id 0 from
 * GetID, when there is no proxy; otherwise it returns the proxy's result unchanged. The
 * constructor also calls CProcessEnv::Instance() and seeds rand.
 */
#include "DefaultNodeImpl.h"

#include <cstdlib>
#include <ctime>

#include "ProcNodeProxyImpl.h"
#include "utility/ProcessEnv.h"

CProcNode::CProcNode() {
  CProcessEnv::Instance();
  // The seed is (thread id + process id) times the current time in unsigned arithmetic, so large
  // products wrap; ids 8 and 12 at time 1000 give seed 20000.
  std::srand(static_cast<unsigned>((GetCurrentThreadId() + GetCurrentProcessId()) *
                                   static_cast<unsigned>(std::time(nullptr))));
  // The responser is only started by Start, through RegisterNode, so the proxy can keep this
  // before the derived part is built.
  m_pProxy = new CProcNodeProxyImpl();
  m_pProxy->InitializeProxy(this);
}

CProcNode::~CProcNode() { delete m_pProxy; }

// RegisterNode refuses module 0; the current process id is always the one registered.
bool CProcNode::Start(const char* group, DWORD module, const ProcNodeOptions* options) {
  return m_pProxy != nullptr &&
         m_pProxy->RegisterNode(group, module, GetCurrentProcessId(), options);
}

bool CProcNode::Stop() { return m_pProxy != nullptr && m_pProxy->RevokeNode(); }

bool CProcNode::SetNodeAttribute(const DWORD* attribute) {
  return m_pProxy != nullptr && m_pProxy->SetNodeAttribute(attribute);
}

bool CProcNode::GetNodeProcessInfo(DWORD nodeId, DWORD* processId) {
  return m_pProxy != nullptr && m_pProxy->GetNodeProcessData(nodeId, processId);
}

DWORD CProcNode::GetID() { return m_pProxy != nullptr ? m_pProxy->GetNodeID() : 0; }

bool CProcNode::SendMessageTo(INMessage* message, DWORD nodeId, DWORD module, const char* group) {
  return m_pProxy != nullptr && m_pProxy->SendData(message, nodeId, module, group);
}

bool CProcNode::SendBytesTo(const void* data, DWORD size, DWORD nodeId, DWORD module,
                            const char* group) {
  return m_pProxy != nullptr && m_pProxy->SendBytes(data, size, nodeId, module, group);
}

bool CProcNode::SetUserData(const char* key, const void* data, DWORD size) {
  return m_pProxy != nullptr && m_pProxy->InsertUserData(key, data, size);
}

bool CProcNode::RemoveUserData(const char* key) {
  return m_pProxy != nullptr && m_pProxy->RemoveUserData(key);
}

bool CProcNode::GetUserData(const char* key, void* buffer, DWORD* size) {
  return m_pProxy != nullptr && m_pProxy->FindUserData(key, buffer, size);
}

bool CProcNode::SetGroup(const char* name) {
  return m_pProxy != nullptr && m_pProxy->SetGroup(name);
}

bool CProcNode::GetGroup(char* buffer, DWORD* size) {
  return m_pProxy != nullptr && m_pProxy->GetGroup(buffer, size);
}
