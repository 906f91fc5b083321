// Restarts a protege's executable when its process died, at most
// kRestartLimit times per lineage, and re-points its node-table records to
// the new process so that it gets its old node id back.
//
// Threads: the owning node's receiver thread only.
#pragma once

#include <map>
#include <string>

#include "Win32.h"

class CNodeDataManager;

class CActivityProtect {
 public:
  static constexpr DWORD kRestartLimit = 5;

  struct ProtectedProcess {
    DWORD restartCount = 0;
    std::u16string path;
  };

  bool Init(CNodeDataManager* nodeTable);
  bool SetProtect(DWORD nodeId, DWORD processId);
  bool DoRestratProtect(DWORD nodeId);

  const std::map<DWORD, ProtectedProcess>& ProtectedProcesses() const { return m_processes; }

 private:
  bool _OnRestartProcess(DWORD oldProcessId, const std::u16string& path);

  CNodeDataManager* m_pNodeTable = nullptr;
  std::map<DWORD, ProtectedProcess> m_processes;  // process id -> lineage
  std::map<DWORD, DWORD> m_proteges;              // node id -> process id
};
