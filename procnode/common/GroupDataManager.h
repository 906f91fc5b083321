// The network-wide list of groups: up to 300 names with a last-active time,
// in a 7212-byte named segment. CRobustGroupDataManager spreads the list over
// three independent segments and uses the first one that works.
//
// Threads: one owner thread per object. 'set' runs under the segment's lock;
// 'active' and 'enum_data' touch the shared records without it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SharedDataUtil.h"

constexpr std::uint32_t kGroupTableMagic = 0x50504744;  // "DGPP"
constexpr std::uint32_t kGroupTableVersion = 0x00020001;
constexpr std::uint32_t kGroupRecordCount = 300;
constexpr std::uint32_t kGroupSegmentSize = 7212;
constexpr std::uint32_t kGroupNameSize = 16;  // at most 15 characters and a zero
constexpr std::uint32_t kGroupSegmentCount = 3;

struct GroupRecord {
  char name[kGroupNameSize];  // first byte 0 marks a free slot
  std::uint32_t reserved;
  std::uint32_t lastActive;  // GetTickCount() / 1000
};
static_assert(sizeof(GroupRecord) == 24);
static_assert(offsetof(GroupRecord, name) == 0);
static_assert(offsetof(GroupRecord, reserved) == 16);
static_assert(offsetof(GroupRecord, lastActive) == 20);

struct GroupSegment {
  std::uint32_t magic;
  std::uint32_t version;
  std::uint32_t recordCount;
  GroupRecord records[kGroupRecordCount];
};
static_assert(sizeof(GroupSegment) == kGroupSegmentSize);
static_assert(offsetof(GroupSegment, magic) == 0);
static_assert(offsetof(GroupSegment, version) == 4);
static_assert(offsetof(GroupSegment, recordCount) == 8);
static_assert(offsetof(GroupSegment, records) == 12);

extern const char kGroupDataName[];
extern const char kGroupLockName[];

class CGroupDataManager : public CSharedManagerBase {
 public:
  using Visitor = bool (*)(const GroupRecord* record, void* context);

  struct FindResult {
    int match = -1;
    int free = -1;
    int leastActive = -1;
  };

  bool _Merge(const void* snapshot, DWORD size) override;

  bool init(DWORD timeout, DWORD segment);
  // Read-only attach without the lock, for readers such as tools.
  bool open(DWORD segment);
  bool clear();
  bool set(const char* name);
  bool reset();
  bool active();
  bool enum_data(Visitor visitor, void* context) const;
  FindResult _find(const char* name) const;

  int CurrentSlot() const { return m_index; }

  static void InitHook(void* view);
  static bool CheckHook(const void* view);

 private:
  GroupSegment* Segment() const { return static_cast<GroupSegment*>(Data()); }

  int m_index = -1;
};

class CRobustGroupDataManager {
 public:
  bool init(DWORD timeout);
  bool clear();
  bool set(const char* name);
  bool reset();
  bool active();
  bool enum_data(CGroupDataManager::Visitor visitor, void* context) const;

  int CurrentSegment() const { return m_current; }
  const CGroupDataManager& Segment(DWORD index) const { return m_segments[index]; }

 private:
  CGroupDataManager m_segments[kGroupSegmentCount];
  bool m_usable[kGroupSegmentCount] = {};
  int m_current = -1;
};

// A group record's name as a string, read only up to the field's end.
std::string GroupRecordName(const GroupRecord& record);
