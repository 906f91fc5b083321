// Judges proteges alive or dead from the heartbeats received between checks.
//
// Threads: the owning node's receiver thread only.
#pragma once

#include <map>

#include "Win32.h"

class CHeartbeatActivity {
 public:
  static constexpr DWORD kMissLimit = 2;

  void DoActivitySend(DWORD nodeId);
  void DoActivityRecv(DWORD nodeId);
  // 'sortedIds' ascending; flags[i] = 1 while ids[i] has missed fewer than
  // kMissLimit checks in a row, else 0. Resets the heartbeat counts.
  bool DoJudge(const DWORD* sortedIds, BYTE* flags, DWORD count);

  DWORD MissedCount(DWORD nodeId) const;

 private:
  std::map<DWORD, DWORD> m_heartbeats;  // node id -> heartbeats since the last check
  std::map<DWORD, DWORD> m_missed;      // node id -> checks in a row without one
};
