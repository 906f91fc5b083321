/*
 * Watches protege processes by node id and restarts a dead protege's executable. SetProtect maps a
 * node id to its process id and caches that process's full executable path with a restart count of
 * zero. DoRestratProtect checks the node in the shared node table, marks its records restarting,
 * bumps the count and calls _OnRestartProcess. That call ends the old process if it still runs
 * that path, launches a new one and re-points the restarting records to the new process id. Init
 * must succeed with a non-null table before either call.
 */
#include "common/ActivityProtect.h"

#include <vector>

#include "ProcessUtil.h"
#include "SharedDataUtil.h"
#include "Tracer.h"
#include "common/NodeDataManager.h"

bool CActivityProtect::Init(CNodeDataManager* nodeTable) {
  m_pNodeTable = nodeTable;
  return nodeTable != nullptr;
}

// The node mapping is overwritten on every call, but a process id already in m_processes keeps its
// entry, so its restart count carries over.
bool CActivityProtect::SetProtect(DWORD nodeId, DWORD processId) {
  m_proteges[nodeId] = processId;
  if (m_processes.count(processId) != 0) return true;
  WCHAR path[MAX_PATH] = {};
  if (!CProcessUtil::GetProcessFullNameFromPID(processId, path, MAX_PATH)) {
    LOG_WARN("[!P-AP-SP!] Get Process Name Failed");
    return false;
  }
  m_processes[processId] = ProtectedProcess{0, path};
  return true;
}

bool CActivityProtect::DoRestratProtect(DWORD nodeId) {
  if (m_proteges.count(nodeId) == 0 || m_pNodeTable == nullptr) {
    LOG_ERROR("[!P-AP-DRP!] Invalid Data,%u,%08x", nodeId, PointerBits(m_pNodeTable));
    return false;
  }
  NodeVisitors::FindById node;
  // A node that is gone or not registered is nothing to restart, so this is reported as success
  // rather than as an error.
  if (!NodeVisitors::FindNode(*m_pNodeTable, nodeId, &node) || node.state != kNodeRegistered) {
    LOG_INFO("[!P-AP-DRP!] %u", nodeId);
    return true;
  }
  auto entry = m_processes.find(node.processId);
  if (entry == m_processes.end()) {
    LOG_ERROR("[!P-AP-DRP!] Find Failed,%u,%u", nodeId, node.processId);
    return false;
  }
  // Once a lineage reaches kRestartLimit (5) restarts it is left dead, and the call still returns
  // true.
  if (entry->second.restartCount >= kRestartLimit) return true;
  TLOGW(kTraceWarning, u"[!P-AP-DRP!] %u,Restart ID = %u,PID = %u,Name = %s\n",
        entry->second.restartCount, nodeId, node.processId, entry->second.path.c_str());
  DWORD processId = node.processId;
  // Marking the records kNodeRestarting first keeps _clean_data from wiping them once the old
  // process dies, and lets RepointVisitor find them afterwards.
  m_pNodeTable->UpdateData(NodeVisitors::MarkRestartingVisitor, &processId);
  // The count rises before the launch, so a failed launch still uses up one of the five restarts.
  ++entry->second.restartCount;
  return _OnRestartProcess(node.processId, entry->second.path);
}

bool CActivityProtect::_OnRestartProcess(DWORD oldProcessId, const std::u16string& path) {
  if (oldProcessId == 0 || path.empty()) {
    LOG_ERROR("[!P-AP-ORP!] Invalid Data,%08x,%u", PointerBits(path.c_str()), oldProcessId);
    return false;
  }
  // Only a process that still runs the protected executable is ended: the
  // old id may already belong to someone else.
  CProcessUtil::KillProcessIfRunning(oldProcessId, path.c_str());
  PROCESS_INFORMATION started = {};
  DWORD newProcessId = 0;
  if (CreateProcessFromArgvW(path.c_str(), {}, nullptr, &started)) {
    newProcessId = started.dwProcessId;
    if (started.hProcess != nullptr) CloseHandle(started.hProcess);
    if (started.hThread != nullptr) CloseHandle(started.hThread);
  } else {
    LOG_ERROR("[!P-AP-ORP!] create process failed,code = %u\n", GetLastError());
  }
  TLOGW(kTraceError, u"[!P-AP-ORP!] name = %s,old = %u,new = %u\n", path.c_str(), oldProcessId,
        newProcessId);
  // Without a ready table the new process still runs, but its records keep the old process id and
  // no lineage entry is made for it.
  if (!m_pNodeTable->IsInitialized()) {
    LOG_WARN("[!P-AP-ORP!] Data NOT Ready");
    return true;
  }
  NodeVisitors::Repoint repoint{oldProcessId, newProcessId};
  m_pNodeTable->UpdateData(NodeVisitors::RepointVisitor, &repoint);
  // Copying the whole entry carries restartCount to the new process id, so the limit applies
  // across the chain: after pids A→B→C the count in C's entry is 2.
  m_processes[newProcessId] = m_processes[oldProcessId];
  return true;
}
