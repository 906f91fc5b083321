/*
 * Runs one node's membership in the shared tables. InitializeProxy hands the node, its record and
 * its tables to the responser. RegisterNode starts the responser to get a port, then joins the
 * group, and RevokeNode stops it and leaves. The responser's recursive tables lock guards the
 * tables; sends look up target ports under it and send outside it. User data lives in a per-group
 * table, so those calls fail until a group is set.
 */
#include "ProcNodeProxyImpl.h"

#include <cstring>

#include "DefaultNodeImpl.h"
#include "INMessage.h"
#include "ProcessUtil.h"
#include "SharedDataUtil.h"
#include "Tracer.h"

namespace {

// enum_data callback: appends each group record's name to the vector in context and returns true
// for every record.
bool CollectGroupName(const GroupRecord* record, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(GroupRecordName(*record));
  return true;
}

}  // namespace

CProcNodeProxyImpl::~CProcNodeProxyImpl() {
  // The receiver thread reads the tables below; it must end first.
  m_responser.Stop();
}

// The responser gets pointers to m_information and the tables, so what its handlers read is
// whatever this object later writes there.
bool CProcNodeProxyImpl::InitializeProxy(CProcNode* node) {
  if (node == nullptr) {
    LOG_ERROR("[!PP-PNPI-IP!] Invalid Data,%08x", PointerBits(node));
    return false;
  }
  return m_responser.Init(node, &m_information, &m_nodeTable, &m_groupTable);
}

// Without options m_timeout keeps its value (1000 at first). The node id starts as the port: port
// 5123 gives id 5123. It is stored before SetGroup, so _SetGroup sees a non-zero id and enters the
// record.
bool CProcNodeProxyImpl::RegisterNode(const char* group, DWORD module, DWORD processId,
                                      const ProcNodeOptions* options) {
  if (module == 0 || processId == 0) {
    LOG_ERROR("[!PP-PNPI-RGN!] Invalid Data,%u,%u", module, processId);
    return false;
  }
  LOG_WARN("[!PP-PNPI-RGN!] module = %u,pid = %u\n", module, processId);
  if (options != nullptr) {
    m_timeout = options->waitForObjectTimeout;
    LOG_INFO("%d %d %d", static_cast<int>(options->heartbeatSendInterval),
             static_cast<int>(options->heartbeatCheckInterval),
             static_cast<int>(options->waitForObjectTimeout));
  }
  {
    std::lock_guard<std::recursive_mutex> tables(m_responser.TablesLock());
    m_groupTable.init(m_timeout);
  }
  DWORD port = 0;
  if (!m_responser.Start(options, &port)) return false;
  LOG_WARN("[!PP-PNPI-RGN!] module = %u,pid = %u,port = %u\n", module, processId, port);
  {
    std::lock_guard<std::recursive_mutex> tables(m_responser.TablesLock());
    m_information = NodeInformation{port, module, processId, port};
  }
  if (group != nullptr) SetGroup(group);
  return true;
}

// The responser is stopped before the tables are cleared under the lock; zeroing m_information
// then makes sends fail and GetNodeID return 0.
bool CProcNodeProxyImpl::RevokeNode() {
  LOG_WARN("[!PP-PNPI-RVN!]\n");
  m_responser.Stop();
  std::lock_guard<std::recursive_mutex> tables(m_responser.TablesLock());
  _ResetGroup();
  m_information = NodeInformation{};
  return true;
}

// Only a registered node may name a protector; the event carries its own id, attribute[0] as the
// protector and its own process id.
bool CProcNodeProxyImpl::SetNodeAttribute(const DWORD* attribute) {
  if (attribute == nullptr || m_information.nodeId == 0) {
    LOG_WARN("[!PP-PNPI-SNA!] Invalid Data,%08x,%u,%u", PointerBits(attribute),
             m_information.nodeId, m_information.processId);
    return false;
  }
  const ProtectedProcessEvent event{{kEventProtectedProcess, kEventReserved},
                                    m_information.nodeId,
                                    attribute[0],
                                    m_information.processId};
  return m_responser.PostMessage(new MessageRequestData(&event, sizeof event));
}

// *processId is zeroed first, so every later failure leaves 0; the lookup runs under the lock and
// the liveness check after it.
bool CProcNodeProxyImpl::GetNodeProcessData(DWORD nodeId, DWORD* processId) {
  LOG_INFO("[!PP-PNPI-GNPD!] id = %u\n", nodeId);
  if (processId == nullptr || nodeId == 0) {
    LOG_WARN("[!PP-PNPI-GNPD!] Invalid Data,%08x,%u", PointerBits(processId), nodeId);
    return false;
  }
  *processId = 0;
  NodeVisitors::FindById node;
  {
    std::lock_guard<std::recursive_mutex> tables(m_responser.TablesLock());
    if (!m_nodeTable.IsInitialized()) {
      LOG_WARN("[!PP-PNPI-GNPD!] Data Close");
      return false;
    }
    NodeVisitors::FindNode(m_nodeTable, nodeId, &node);
  }
  LOG_INFO("[!PP-PNPI-GNPD!] id = %u,pid = %u\n", nodeId, node.processId);
  if (node.processId == 0) return false;
  if (!CProcessUtil::IsProcessAlive3(node.processId)) {
    LOG_WARN("[!PP-PNPI-GNPD!] data failed,id = %u,pid = %u\n", nodeId, node.processId);
    return false;
  }
  *processId = node.processId;
  return true;
}

// SetSource changes the caller's message itself, stamping this node's id and module before its
// bytes go out.
bool CProcNodeProxyImpl::SendData(INMessage* message, DWORD nodeId, DWORD module,
                                  const char* group) {
  LOG_INFO("[!PP-PNPI-SD!] id = %u,module = %u\n", nodeId, module);
  if (message == nullptr) {
    LOG_ERROR("[!PP-PNPI-SD!] Invalid Data,%08x\n", PointerBits(message));
    return false;
  }
  if (message->GetData() == nullptr || message->GetSize() == 0) {
    LOG_ERROR("[!PP-PNPI-SD!] Invalid Data,%08x,%u\n", PointerBits(message->GetData()),
              message->GetSize());
    return false;
  }
  if (m_information.nodeId == 0 || m_information.module == 0) {
    LOG_ERROR("[!PP-PNPI-SD!] get base data failed,%u,%u\n", m_information.nodeId,
              m_information.module);
    return false;
  }
  LOG_INFO("[!PP-PNPI-SD!] command: %u, sequence: %u, is response: %s", message->GetCommand(),
           message->GetSequence(), message->IsResponse() ? "true" : "false");
  message->SetSource(m_information.nodeId, m_information.module);
  return _SendEvent(message->GetData(), message->GetSize(), nodeId, module, group);
}

bool CProcNodeProxyImpl::SendBytes(const void* data, DWORD size, DWORD nodeId, DWORD module,
                                   const char* group) {
  LOG_INFO("[!PP-PNPI-SD!] id = %u,module = %u\n", nodeId, module);
  if (data == nullptr || size == 0) {
    LOG_ERROR("[!PP-PNPI-SD!] Invalid Data,%08x,%u\n", PointerBits(data), size);
    return false;
  }
  if (m_information.nodeId == 0 || m_information.module == 0) {
    LOG_ERROR("[!PP-PNPI-SD!] get base data failed,%u,%u\n", m_information.nodeId,
              m_information.module);
    return false;
  }
  return _SendEvent(data, size, nodeId, module, group);
}

bool CProcNodeProxyImpl::_SendEvent(const void* data, DWORD size, DWORD nodeId, DWORD module,
                                    const char* group) {
  std::vector<DWORD> ports;
  {
    std::lock_guard<std::recursive_mutex> tables(m_responser.TablesLock());
    _GetPorts(nodeId, module, group, &ports);
  }
  const DataTransmitionEvent event(data, size);
  // Sent outside the table lock: a port may be this node's own receiver.
  for (DWORD port : ports) m_sender.SendDataByPortSync(&event, sizeof event, port);
  return true;
}

// A non-empty group selects that group's nodes. Otherwise a non-zero nodeId selects that node's
// port in this node's own group table. Otherwise every group named in the group table is searched
// with nodeId 0 and the module. An empty string counts as no group.
void CProcNodeProxyImpl::_GetPorts(DWORD nodeId, DWORD module, const char* group,
                                   std::vector<DWORD>* ports) {
  ports->clear();
  if (group != nullptr && group[0] != '\0') {
    _GetGroupPorts(nodeId, module, group, ports);
    return;
  }
  if (nodeId != 0) {
    NodeVisitors::FindById node;
    if (m_nodeTable.IsMapped()) NodeVisitors::FindNode(m_nodeTable, nodeId, &node);
    ports->push_back(node.port);
    return;
  }
  // Names are gathered first; the groups' tables are opened only after enum_data returns.
  std::vector<std::string> groups;
  m_groupTable.enum_data(CollectGroupName, &groups);
  for (const std::string& name : groups) _GetGroupPorts(0, module, name.c_str(), ports);
}

// Keeps up to kMaxGroupViews views, most recently used first. A hit is spliced to the front, so
// its pointer stays valid. A miss opens the table and, when 4 are kept, drops the oldest. With
// A,B,C,D, a send to E leaves E,A,B,C. A table that fails to open is not cached.
const CNodeDataManager* CProcNodeProxyImpl::_GroupTableView(const std::string& group) {
  for (auto it = m_groupViews.begin(); it != m_groupViews.end(); ++it) {
    if (it->first != group) continue;
    m_groupViews.splice(m_groupViews.begin(), m_groupViews, it);
    return m_groupViews.front().second.get();
  }
  auto table = std::make_unique<CNodeDataManager>();
  if (!table->Open(group.c_str())) return nullptr;
  if (m_groupViews.size() >= kMaxGroupViews) m_groupViews.pop_back();
  m_groupViews.emplace_front(group, std::move(table));
  return m_groupViews.front().second.get();
}

// Zero ports are skipped and logged with their index; the result is false only when no view is
// available.
bool CProcNodeProxyImpl::_GetGroupPorts(DWORD nodeId, DWORD module, const char* group,
                                        std::vector<DWORD>* ports) {
  LOG_INFO("name = %s", group);
  const CNodeDataManager* table = _GroupTableView(group);
  if (table == nullptr) {
    LOG_INFO("[!PP-PNPI-GP!] %s\n", group);
    return false;
  }
  NodeVisitors::CollectPorts collect;
  collect.nodeId = nodeId;
  collect.module = module;
  table->EnumData(NodeVisitors::CollectPortsVisitor, &collect);
  for (size_t index = 0; index < collect.ports.size(); ++index) {
    if (collect.ports[index] != 0) {
      ports->push_back(collect.ports[index]);
    } else {
      LOG_WARN("[!PP-PNPI-GP!] %s,%u\n", group, static_cast<unsigned>(index));
    }
  }
  return true;
}

// User data needs a group: _SetGroup initialises m_userTable under the group's name.
bool CProcNodeProxyImpl::InsertUserData(const char* key, const void* data, DWORD size) {
  LOG_INFO("[!PP-PNPI-IUD!] key = %s\n", key == nullptr ? "" : key);
  std::lock_guard<std::recursive_mutex> tables(m_responser.TablesLock());
  if (key == nullptr || data == nullptr || size == 0 || m_group.empty()) return false;
  return m_userTable.Insert(key, data, size);
}

bool CProcNodeProxyImpl::RemoveUserData(const char* key) {
  LOG_INFO("[!PP-PNPI-RUD!] key = %s\n", key == nullptr ? "" : key);
  std::lock_guard<std::recursive_mutex> tables(m_responser.TablesLock());
  if (key == nullptr || m_group.empty()) return false;
  return m_userTable.Remove(key);
}

// The first read, with no buffer, learns the stored length; the copy happens only if *size is
// large enough. *size ends as that length, so with 40 stored bytes, *size 16 gives false and *size
// 40, then *size 64 gives true.
bool CProcNodeProxyImpl::FindUserData(const char* key, void* buffer, DWORD* size) {
  LOG_INFO("[!PP-PNPI-FUD!] key = %s\n", key == nullptr ? "" : key);
  std::lock_guard<std::recursive_mutex> tables(m_responser.TablesLock());
  if (key == nullptr || size == nullptr || m_group.empty()) return false;
  DWORD length = 0;
  m_userTable.Find(key, nullptr, &length);
  if (length == 0) {
    LOG_WARN("[!PP-PNPI-FUD!] Find Failed,Key = %s", key);
    *size = 0;
    return false;
  }
  bool found = false;
  if (buffer != nullptr && *size >= length) {
    DWORD fetched = *size;
    found = m_userTable.Find(key, buffer, &fetched) && fetched == length;
  }
  *size = length;
  return found;
}

DWORD CProcNodeProxyImpl::GetNodeID() { return m_information.nodeId; }

// An empty name is accepted, but it leaves m_group empty, so user-data calls and GetGroup keep
// failing.
bool CProcNodeProxyImpl::SetGroup(const char* name) {
  if (name == nullptr) return false;
  std::lock_guard<std::recursive_mutex> tables(m_responser.TablesLock());
  _SetGroup(name);
  return true;
}

// *size always becomes the name's length: for group "abc" and *size 2 the result is false with
// *size 3, and nothing is copied.
bool CProcNodeProxyImpl::GetGroup(char* buffer, DWORD* size) {
  if (size == nullptr || m_group.empty()) return false;
  const DWORD length = static_cast<DWORD>(m_group.size());
  const bool fits = buffer != nullptr && *size >= length;
  if (fits) std::memcpy(buffer, m_group.data(), length);
  *size = length;
  return fits;
}

// A previous group's entry in the group table is reset first. Then the node and user tables are
// initialised under the new name with m_timeout. Insert may write back a different id, which
// becomes this node's id.
bool CProcNodeProxyImpl::_SetGroup(const char* name) {
  LOG_WARN("[!PP-PNPI-SG!] %s", name);
  if (!m_group.empty()) m_groupTable.reset();
  m_groupTable.set(name);
  m_nodeTable.Init(name, m_timeout);
  m_userTable.Init(name, m_timeout);
  m_group = name;
  LOG_INFO("[!PP-PNPI-SG!] %u,%u,%u,%u", m_information.nodeId, m_information.module,
           m_information.processId, m_information.port);
  // Not registered yet: RegisterNode enters the record once it has a port.
  if (m_information.nodeId == 0) return true;
  DWORD nodeId = m_information.nodeId;
  m_nodeTable.Insert(m_information.module, m_information.processId, m_information.port, &nodeId);
  m_information.nodeId = nodeId;
  return true;
}

// Views are dropped even without a group; otherwise this node's record is removed before the node
// table is cleared, then the user table, the group entry and m_group.
bool CProcNodeProxyImpl::_ResetGroup() {
  m_groupViews.clear();
  if (m_group.empty()) return true;
  m_nodeTable.Remove(m_information.nodeId);
  m_nodeTable.Clear();
  m_userTable.Clear();
  m_groupTable.reset();
  m_group.clear();
  return true;
}
