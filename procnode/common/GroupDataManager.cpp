/*
 * Keeps the network-wide group list in named shared segments, each named from a base name plus a
 * two-digit index. CGroupDataManager maps one segment, with InitHook writing and CheckHook
 * validating its header. Its set looks up, claims or evicts a slot by name under the segment lock,
 * and remembers it in m_index for later active calls. CRobustGroupDataManager owns three such
 * managers and records which ones initialized. It sends set to the first usable segment that
 * accepts the name and routes reset and active to that segment. Its enum_data walks every usable
 * segment in order.
 */
#include "GroupDataManager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Tracer.h"

const char kGroupDataName[] =
    "TARNZEL-MESHLIB-1.4.6-Q60A9S420MJ10898H9N7G301205T7U5S-UAFYMEJKK0.1-GROUPSHAREDDATA";
const char kGroupLockName[] =
    "TARNZEL-MESHLIB-1.4.6-Q60A9S420MJ10898H9N7G301205T7U5S-UAFYMEJKK0.1-GROUPLOCK";

namespace {

// Segment 2 yields the base name followed by "-02"; snprintf truncates anything past 255
// characters.
std::string SegmentName(const char* base, DWORD segment) {
  char name[256];
  std::snprintf(name, sizeof name, "%s-%02u", base, segment);
  return name;
}

// GetTickCount wraps after about 49.7 days, so these seconds restart from 0 then.
DWORD NowSeconds() { return GetTickCount() / 1000; }

}  // namespace

std::string GroupRecordName(const GroupRecord& record) {
  return std::string(record.name, strnlen(record.name, kGroupNameSize));
}

// Only the header is written; unlike the node table's hook, the records are not zeroed here.
void CGroupDataManager::InitHook(void* view) {
  auto* segment = static_cast<GroupSegment*>(view);
  segment->magic = kGroupTableMagic;
  segment->version = kGroupTableVersion;
  segment->recordCount = kGroupRecordCount;
}

bool CGroupDataManager::CheckHook(const void* view) {
  const auto* segment = static_cast<const GroupSegment*>(view);
  return segment != nullptr && segment->magic == kGroupTableMagic &&
         segment->version == kGroupTableVersion && segment->recordCount == kGroupRecordCount;
}

// The group table is never moved between instances.
bool CGroupDataManager::_Merge(const void*, DWORD) { return false; }

bool CGroupDataManager::init(DWORD timeout, DWORD segment) {
  // Cleared so a slot index from an earlier mapping is never refreshed in the new one.
  m_index = -1;
  return _Init(SegmentName(kGroupDataName, segment), SegmentName(kGroupLockName, segment),
               kGroupSegmentSize, timeout, InitHook, CheckHook);
}

bool CGroupDataManager::open(DWORD segment) {
  m_index = -1;
  return _Open(SegmentName(kGroupDataName, segment), kGroupSegmentSize, CheckHook);
}

bool CGroupDataManager::clear() {
  m_index = -1;
  return _Clear();
}

// One pass yields three candidates: the first slot whose whole name equals the argument, the first
// empty slot, and the slot with the smallest lastActive. Ties go to the earliest slot because the
// comparison is strict. A name of 16 or more characters returns all three as -1.
CGroupDataManager::FindResult CGroupDataManager::_find(const char* name) const {
  FindResult result;
  const size_t length = strnlen(name, kGroupNameSize);
  if (length >= kGroupNameSize) return result;
  DWORD oldest = 0xFFFFFFFF;
  const GroupRecord* records = Segment()->records;
  for (int slot = 0; slot < static_cast<int>(kGroupRecordCount); ++slot) {
    const GroupRecord& record = records[slot];
    if (record.lastActive < oldest) {
      oldest = record.lastActive;
      result.leastActive = slot;
    }
    // The whole name must match: a prefix of another group is not that group.
    if (std::memcmp(record.name, name, length) == 0 && record.name[length] == '\0') {
      if (result.match == -1) {
        result.match = slot;
      } else {
        // For a duplicated name the first slot is kept as the match; later copies are only logged.
        LOG_ERROR("[!P-GDM-F!] exist multi %s,%u,%u", name, static_cast<unsigned>(result.match),
                  static_cast<unsigned>(slot));
      }
    } else if (record.name[0] == '\0' && result.free == -1) {
      result.free = slot;
    }
  }
  return result;
}

// Tries an existing slot for the name, then the first empty slot, then evicts the least active
// one. For example, with all 300 slots used and slot 7 holding the smallest lastActive, slot 7 is
// renamed to the new group.
bool CGroupDataManager::set(const char* name) {
  if (name == nullptr) {
    LOG_ERROR("[!P-GDM-S] Invalid Data,%08x", 0u);
    return false;
  }
  const size_t length = std::strlen(name);
  if (length == 0 || length >= kGroupNameSize) {
    LOG_ERROR("[!P-GDM-S] Invalid Data,%s", name);
    return false;
  }
  if (!IsMapped()) return false;
  SharedLockGuard guard(*this);
  if (guard.TimedOut()) {
    LOG_ERROR("[!P-GDM-S!] time out");
    return false;
  }
  // Reset before the search so a failed set leaves no slot for active to refresh.
  m_index = -1;
  const FindResult found = _find(name);
  LOG_INFO("%d %d %d", found.match, found.free, found.leastActive);
  GroupRecord* records = Segment()->records;
  if (found.match != -1) {
    m_index = found.match;
    records[m_index].lastActive = NowSeconds();
    return true;
  }
  int slot = found.free;
  if (slot == -1) {
    slot = found.leastActive;
    // leastActive stays -1 only if every slot's lastActive equals 0xFFFFFFFF, the search's
    // starting value.
    if (slot == -1) {
      LOG_ERROR("[!P-GDM-S!] won't happen");
      return false;
    }
    LOG_WARN("[!P-GDM-S!] full,%u", static_cast<unsigned>(slot));
  }
  GroupRecord& record = records[slot];
  record.reserved = 0;
  record.lastActive = NowSeconds();
  // A shorter name would leave the tail of the replaced one behind.
  std::memset(record.name, 0, sizeof record.name);
  std::memcpy(record.name, name, length);
  m_index = slot;
  return true;
}

bool CGroupDataManager::reset() { return true; }

// Refreshes the slot chosen by the last successful set, without taking the segment lock.
bool CGroupDataManager::active() {
  if (m_index < 0 || m_index >= static_cast<int>(kGroupRecordCount) || !IsMapped()) {
    LOG_WARN("[!P-GDM-A!] invalid,%d", m_index);
    return false;
  }
  Segment()->records[m_index].lastActive = NowSeconds();
  return true;
}

// Empty slots are skipped, and idle records are only logged, not filtered out. A visitor returning
// false ends the walk of this segment.
bool CGroupDataManager::enum_data(Visitor visitor, void* context) const {
  if (visitor == nullptr || !IsMapped()) return false;
  const DWORD now = NowSeconds();
  for (const GroupRecord& record : Segment()->records) {
    if (record.name[0] == '\0') continue;
    // Widening to 64 bits keeps lastActive + 300 from wrapping; e.g. lastActive 1000 and now 1301
    // is logged as inactive.
    if (static_cast<std::uint64_t>(record.lastActive) + 300 < now) {
      const std::string name = GroupRecordName(record);
      LOG_DEBUG("[!P-GDM-ED!] not active,%s,%d,%d", name.c_str(),
                static_cast<int>(record.lastActive), static_cast<int>(now));
    }
    if (!visitor(&record, context)) break;
  }
  return true;
}

// Always returns true; a segment that fails to initialize is only marked unusable and is then
// skipped by set and enum_data.
bool CRobustGroupDataManager::init(DWORD timeout) {
  for (DWORD segment = 0; segment < kGroupSegmentCount; ++segment) {
    m_usable[segment] = m_segments[segment].init(timeout, segment);
    if (!m_usable[segment]) LOG_ERROR("[!P-RGDM-I] Init Failed,%u", segment);
  }
  return true;
}

bool CRobustGroupDataManager::clear() {
  for (auto& segment : m_segments) segment.clear();
  for (bool& usable : m_usable) usable = false;
  m_current = -1;
  return true;
}

// Returns true even when no segment accepted the name; only CurrentSegment() staying -1 shows
// that.
bool CRobustGroupDataManager::set(const char* name) {
  m_current = -1;
  for (DWORD segment = 0; segment < kGroupSegmentCount; ++segment) {
    if (!m_usable[segment]) continue;
    if (m_segments[segment].set(name)) {
      m_current = static_cast<int>(segment);
      break;
    }
    LOG_ERROR("[!P-RGDM-S] Set Failed,%u", segment);
  }
  return true;
}

bool CRobustGroupDataManager::reset() {
  if (m_current < 0) {
    LOG_ERROR("[!P-RGDM-R] Invalid Data");
    return false;
  }
  // CGroupDataManager::reset does nothing beyond returning true.
  return m_segments[m_current].reset();
}

bool CRobustGroupDataManager::active() {
  if (m_current < 0) {
    LOG_ERROR("[!P-RGDM-A] Invalid Data");
    return false;
  }
  return m_segments[m_current].active();
}

bool CRobustGroupDataManager::enum_data(CGroupDataManager::Visitor visitor, void* context) const {
  for (DWORD segment = 0; segment < kGroupSegmentCount; ++segment) {
    // A visitor's false stops only the segment being walked; the next usable segment is still
    // visited, and the return values are ignored.
    if (m_usable[segment]) m_segments[segment].enum_data(visitor, context);
  }
  return true;
}
