/*
 * Counts heartbeats per node between checks. At each check it walks the caller's ascending id list
 * alongside the ascending count map, sets each id's alive flag, and records how many checks in a
 * row each id was silent. DoActivityRecv feeds the counts, and DoJudge consumes them and then
 * zeroes them.
 */
#include "netstatus/activity/HeartbeatActivity.h"

#include <cstring>

#include "SharedDataUtil.h"
#include "Tracer.h"

void CHeartbeatActivity::DoActivitySend(DWORD nodeId) { LOG_DEBUG("[!NS-HBA-DAS!] %u", nodeId); }

void CHeartbeatActivity::DoActivityRecv(DWORD nodeId) {
  LOG_DEBUG("[!NS-HBA-DAR!] %u", nodeId);
  ++m_heartbeats[nodeId];
}

bool CHeartbeatActivity::DoJudge(const DWORD* sortedIds, BYTE* flags, DWORD count) {
  if (sortedIds == nullptr || flags == nullptr || count == 0) {
    LOG_WARN("[!NS-HBA-OJ!] Invalid Data,%08x,%08x,%u", PointerBits(sortedIds), PointerBits(flags),
             count);
    return false;
  }
  std::memset(flags, 0, count);
  auto heard = m_heartbeats.begin();
  DWORD index = 0;
  // The walk stops when the map runs out, and any later ids keep flag 0 with their missed counts
  // untouched. For example, ids {3,5} with counts {3:2} give flags {1,0}.
  while (index < count && heard != m_heartbeats.end()) {
    const DWORD id = sortedIds[index];
    if (id > heard->first) {
      ++heard;
      continue;
    }
    const bool alive = id == heard->first && heard->second != 0;
    if (id == heard->first) ++heard;
    DWORD& missed = m_missed[id];
    // With kMissLimit 2, one silent check still leaves the flag at 1 and a second one in a row
    // clears it; any heartbeat resets the run to 0.
    missed = alive ? 0 : missed + 1;
    flags[index] = missed < kMissLimit ? 1 : 0;
    ++index;
  }
  // Counts are zeroed but their keys are kept, so every node heard once stays in the walk.
  for (auto& entry : m_heartbeats) entry.second = 0;
  return true;
}

DWORD CHeartbeatActivity::MissedCount(DWORD nodeId) const {
  const auto found = m_missed.find(nodeId);
  return found == m_missed.end() ? 0 : found->second;
}
