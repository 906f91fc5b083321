/*
 * Routes one node's incoming events and timer ticks. Init stores the proxy's node, information and
 * tables. Start opens the message-window receiver, uses the window handle's value as the listen
 * port, and starts the active-group and node-clean timers. Protection is a two-sided handshake.
 * The protege's own node gets a request, starts heartbeats to the protector and forwards the
 * event. The protector's node checks the event against the node table, adds the protege to its set
 * and starts the protect timer. That timer restarts proteges that neither send heartbeats nor have
 * a live process. Handlers that use the tables hold m_tablesLock.
 */
#include "common/LightResponser.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "DefaultNodeImpl.h"
#include "ProcessUtil.h"
#include "SharedDataUtil.h"
#include "Tracer.h"
#include "common/GroupDataManager.h"
#include "common/NodeDataManager.h"

namespace {

// Reading through memcpy avoids an unaligned read of the first four bytes; callers check the
// length covers the header first.
std::uint32_t EventCode(const std::uint8_t* data) {
  std::uint32_t code;
  std::memcpy(&code, data, sizeof code);
  return code;
}

template <typename Event>
Event ReadEvent(const std::uint8_t* data) {
  Event event;
  std::memcpy(&event, data, sizeof event);
  return event;
}

}  // namespace

CLightResponser::~CLightResponser() { Stop(); }

bool CLightResponser::Init(CProcNode* node, NodeInformation* information,
                           CNodeDataManager* nodeTable, CRobustGroupDataManager* groupTable) {
  if (node == nullptr || information == nullptr || nodeTable == nullptr || groupTable == nullptr) {
    LOG_ERROR("[!PP-LR-I!] Invaild Data,%08x,%08x,%08x,%08x", PointerBits(node),
              PointerBits(information), PointerBits(nodeTable), PointerBits(groupTable));
    return false;
  }
  m_pNode = node;
  m_pInformation = information;
  m_pNodeTable = nodeTable;
  m_pGroupTable = groupTable;
  // Assigning a fresh object drops heartbeat state left from any earlier Init.
  m_heartbeat = CHeartbeatActivity();
  return m_protect.Init(nodeTable);
}

bool CLightResponser::Start(const ProcNodeOptions* options, DWORD* port) {
  // With no options the defaults stay: heartbeats every 100 ms and protect checks every 500 ms.
  if (options != nullptr) {
    m_heartbeatSendInterval = options->heartbeatSendInterval;
    m_heartbeatCheckInterval = options->heartbeatCheckInterval;
  }
  if (!CMessageWndReceiver::Start()) {
    LOG_ERROR("[!PP-LR-S!] Start Failed.\n");
    return false;
  }
  const DWORD own = HandleToValue(Window());
  // A zero handle value would be no usable port, so Start fails before listening.
  if (own == 0) {
    LOG_ERROR("[!PP-LR-S!] Get Port Failed.\n");
    return false;
  }
  if (!AddListenPort(own)) {
    LOG_ERROR("[!PP-LR-S!] Listen Port Failed.\n");
    return false;
  }
  m_port = own;
  if (port != nullptr) *port = own;
  // The heartbeat and protect timers are not started here; the protection handlers start them on
  // demand.
  StartTimer(kTimerActiveGroup, kActiveGroupPeriodMs);
  StartTimer(kTimerNodeClean, kNodeCleanPeriodMs);
  return true;
}

bool CLightResponser::Stop() {
  // m_port is nonzero only after a full Start, so timers and the port are released once, while the
  // receiver itself is always stopped.
  if (m_port != 0) {
    StopTimer(kTimerNodeClean);
    StopTimer(kTimerActiveGroup);
    StopTimer(kTimerHeartbeat);
    StopTimer(kTimerProtect);
    RemoveListenPort(m_port);
    m_port = 0;
  }
  CMessageWndReceiver::Stop();
  return true;
}

LRESULT CLightResponser::OnReciveData(const std::uint8_t* data, DWORD length, DWORD) {
  if (data == nullptr || length < sizeof(NodeEventHeader)) {
    LOG_ERROR("[!PP-LR-ORD!] Invalid Data,%08x,%u", PointerBits(data), length);
    return 0;
  }
  // Known events return 1 and unknown ones 0; the header-length check above makes reading the code
  // safe for any event.
  switch (EventCode(data)) {
    case kEventProtectedProcess:
      _OnReceiveProtectedProcess(data, length);
      return 1;
    case kEventHeartbeat:
      _OnReceiveHeartBeat(data, length);
      return 1;
    case kEventDataTransmition:
      _OnUserReceive(data, length);
      return 1;
    default:
      LOG_ERROR("[!PP-LR-ORD!] Unknown ID = %u\n", EventCode(data));
      return 0;
  }
}

LRESULT CLightResponser::OnRequest(const std::uint8_t* data, DWORD length) {
  if (data == nullptr || length < sizeof(NodeEventHeader)) {
    LOG_ERROR("[!PP-LR-OR!] Invalid Data,%08x,%u", PointerBits(data), length);
    return 0;
  }
  if (EventCode(data) == kEventProtectedProcess) {
    // A handled request still returns 0, the same as an unknown one.
    _OnRequestProtectedProcess(data, length);
    return 0;
  }
  LOG_ERROR("[!PP-LR-OR!] Unknown ID = %u\n", EventCode(data));
  return 0;
}

LRESULT CLightResponser::OnTimer(UINT timerId) {
  switch (timerId) {
    case kTimerHeartbeat:
      return _OnTimerHeartBeat();
    case kTimerProtect:
      return _OnTimerProtect();
    case kTimerActiveGroup:
      return _OnTimerActiveGroup();
    case kTimerNodeClean:
      return _OnTimerNodeClean();
    default:
      LOG_ERROR("[!PP-LR-OT!] Unknown ID = %u\n", timerId);
      return 0;
  }
}

LRESULT CLightResponser::_OnRequestProtectedProcess(const std::uint8_t* data, DWORD length) {
  std::lock_guard<std::recursive_mutex> tables(m_tablesLock);
  // Runs in the protege's node and accepts only an event naming this node and this process.
  if (length != sizeof(ProtectedProcessEvent) || m_pNodeTable == nullptr) {
    LOG_ERROR("[!PP-LR-ORQPP!] Invalid data,%08x,%u,%08x", PointerBits(data), length,
              PointerBits(m_pNodeTable));
    return 0;
  }
  if (!m_pNodeTable->IsInitialized()) {
    LOG_WARN("[!PP-LR-ORQRPR!] Data NOT Ready");
    return 1;
  }
  const auto event = ReadEvent<ProtectedProcessEvent>(data);
  if (event.protegeId != m_pInformation->nodeId ||
      event.protegeProcessId != GetCurrentProcessId()) {
    LOG_ERROR("[!PP-LR-ORQPP!] %u,%u,%u,%u", event.protegeId, m_pInformation->nodeId,
              event.protegeProcessId, GetCurrentProcessId());
    return 0;
  }
  // The timer starts only for the first target; later requests just switch the target and keep the
  // running timer.
  if (m_heartbeatTarget == 0) StartTimer(kTimerHeartbeat, m_heartbeatSendInterval);
  m_heartbeatTarget = event.protectorId;
  NodeVisitors::FindById protector;
  NodeVisitors::FindNode(*m_pNodeTable, event.protectorId, &protector);
  // The same event is forwarded to the protector's port, where _OnReceiveProtectedProcess handles
  // it.
  m_sender.SendDataByPort(&event, sizeof event, protector.port);
  return 1;
}

LRESULT CLightResponser::_OnReceiveProtectedProcess(const std::uint8_t* data, DWORD length) {
  std::lock_guard<std::recursive_mutex> tables(m_tablesLock);
  if (length != sizeof(ProtectedProcessEvent)) {
    LOG_ERROR("[!PP-LR-ORCPP!] Invalid data,%08x,%u\n", PointerBits(data), length);
    return 0;
  }
  const auto event = ReadEvent<ProtectedProcessEvent>(data);
  // Runs in the protector's node; events addressed to another protector are dropped.
  if (event.protectorId != m_pInformation->nodeId) {
    LOG_ERROR("[!PP-LR-ORCPP!] %u,%u\n", event.protectorId, m_pInformation->nodeId);
    return 0;
  }
  // Restarting runs whatever executable the protege's process runs, so the
  // claim must match the protege's own registration in our group.
  NodeVisitors::FindById protege;
  if (!NodeVisitors::FindNode(*m_pNodeTable, event.protegeId, &protege) ||
      protege.processId != event.protegeProcessId) {
    LOG_ERROR("[!PP-LR-ORCPP!] not registered,%u,%u\n", event.protegeId, event.protegeProcessId);
    return 0;
  }
  // The protect timer starts only when the set goes from empty to non-empty.
  if (m_proteges.empty()) StartTimer(kTimerProtect, m_heartbeatCheckInterval);
  m_proteges.insert(event.protegeId);
  m_protect.SetProtect(event.protegeId, event.protegeProcessId);
  return 1;
}

// No lock is taken: the heartbeat state is touched only on the receiver thread.
LRESULT CLightResponser::_OnReceiveHeartBeat(const std::uint8_t* data, DWORD length) {
  if (length != sizeof(HeartbeatEvent)) {
    LOG_WARN("[!PP-LR-ORHB!] Invalid Data,%08x,%u\n", PointerBits(data), length);
    return 0;
  }
  const auto event = ReadEvent<HeartbeatEvent>(data);
  LOG_DEBUG("[!PP-LR-ORHB!] %u", event.senderId);
  m_heartbeat.DoActivityRecv(event.senderId);
  return 1;
}

LRESULT CLightResponser::_OnUserReceive(const std::uint8_t* data, DWORD length) {
  // The length word comes from the peer: it must fit the data field.
  std::uint32_t dataLength = 0;
  if (length == sizeof(DataTransmitionEvent)) {
    std::memcpy(&dataLength, data + offsetof(DataTransmitionEvent, length), sizeof dataLength);
  }
  // For a full-size event, any dataLength from 0 up to kDataTransmitionMaxLength is passed
  // through.
  if (length != sizeof(DataTransmitionEvent) || m_pNode == nullptr ||
      dataLength > kDataTransmitionMaxLength) {
    LOG_ERROR("[!PP-HR-OUR!] Invalid Data,%08x,%08x,%u", PointerBits(data), PointerBits(m_pNode),
              length);
    return 0;
  }
  m_pNode->OnReceiveMessage(data + offsetof(DataTransmitionEvent, data), dataLength);
  return 1;
}

LRESULT CLightResponser::_OnTimerHeartBeat() {
  std::lock_guard<std::recursive_mutex> tables(m_tablesLock);
  if (m_pInformation == nullptr || m_pNodeTable == nullptr) {
    LOG_ERROR("[!PP-LR-OTHB!] Invalid Data,%08x,%08x", PointerBits(m_pInformation),
              PointerBits(m_pNodeTable));
    return 1;
  }
  if (!m_pNodeTable->IsInitialized()) {
    LOG_WARN("[!PP-LR-OTHB!] Data NOT Ready");
    return 1;
  }
  NodeVisitors::FindById target;
  NodeVisitors::FindNode(*m_pNodeTable, m_heartbeatTarget, &target);
  // A target missing from the table comes back with zero port and process id. Sending then stops
  // and the target is cleared, so a later request restarts the timer.
  if (target.port == 0 && target.processId == 0) {
    LOG_WARN("[!PP-LR-OTHB!] GetData Failed,%u,%u", target.port, target.processId);
    m_heartbeatTarget = 0;
    StopTimer(kTimerHeartbeat);
    return 1;
  }
  const HeartbeatEvent event{{kEventHeartbeat, kEventReserved}, m_pInformation->nodeId};
  m_sender.SendDataByPort(&event, sizeof event, target.port);
  // Logging the send lets DoJudge tell whether the protector side heard anything back.
  m_heartbeat.DoActivitySend(m_heartbeatTarget);
  return 1;
}

LRESULT CLightResponser::_OnTimerProtect() {
  std::lock_guard<std::recursive_mutex> tables(m_tablesLock);
  if (m_pNodeTable == nullptr) {
    LOG_WARN("[!PP-LR-OTP!] Invalid Data,%08x", 0u);
    return 1;
  }
  if (!m_pNodeTable->IsInitialized()) {
    LOG_WARN("[!PP-LR-OTP!] Data NOT Ready");
    return 1;
  }
  LOG_DEBUG("[!PP-LR-OTP!] bsize = %u", static_cast<unsigned>(m_proteges.size()));
  std::vector<NodeRecord> registered;
  // Only registered records count, so proteges already marked restarting or cleaned out drop from
  // the set here.
  m_pNodeTable->EnumData(NodeVisitors::CollectRegisteredVisitor, &registered);
  std::sort(registered.begin(), registered.end(),
            [](const NodeRecord& a, const NodeRecord& b) { return a.nodeId < b.nodeId; });
  std::vector<DWORD> ids;
  std::vector<DWORD> processIds;
  // After sorting, the first record of a repeated node id is kept along with its process id. For
  // example, set {3,5,9} with registered records 5, 9, 9 gives ids [5,9], and 3 is dropped.
  for (const NodeRecord& record : registered) {
    if (record.nodeId != 0 && m_proteges.count(record.nodeId) != 0 &&
        (ids.empty() || ids.back() != record.nodeId)) {
      ids.push_back(record.nodeId);
      processIds.push_back(record.processId);
    }
  }
  m_proteges = std::set<DWORD>(ids.begin(), ids.end());
  LOG_DEBUG("[!PP-LR-OTP!] esize = %u", static_cast<unsigned>(m_proteges.size()));
  if (ids.empty()) {
    StopTimer(kTimerProtect);
    LOG_WARN("[!PP-LR-OTP!] %u", 0u);
    return 1;
  }
  std::vector<BYTE> alive(ids.size());
  m_heartbeat.DoJudge(ids.data(), alive.data(), static_cast<DWORD>(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) {
    // A restart needs both signs of death: no recent heartbeat and no live process.
    if (alive[i] != 0 || CProcessUtil::IsProcessAlive3(processIds[i])) continue;
    m_protect.DoRestratProtect(ids[i]);
    // The restarted protege leaves the set; its new process must send a new protection request to
    // be watched again.
    m_proteges.erase(ids[i]);
  }
  if (m_proteges.empty()) StopTimer(kTimerProtect);
  return 1;
}

LRESULT CLightResponser::_OnTimerActiveGroup() {
  std::lock_guard<std::recursive_mutex> tables(m_tablesLock);
  if (m_pGroupTable == nullptr) {
    LOG_WARN("[!PP-LR-OTAG!] Invalid Data,%08x", 0u);
    return 1;
  }
  // Run every 60 s, this keeps the group's lastActive well inside the 300-second idle window that
  // enum_data logs.
  m_pGroupTable->active();
  return 1;
}

LRESULT CLightResponser::_OnTimerNodeClean() {
  std::lock_guard<std::recursive_mutex> tables(m_tablesLock);
  if (m_pNodeTable == nullptr) {
    LOG_WARN("[!PP-LR-OTNC!] Invalid Data,%08x", 0u);
    return 1;
  }
  // Every 10 minutes, records of dead processes are dropped, except those marked restarting.
  m_pNodeTable->Clean();
  return 1;
}
