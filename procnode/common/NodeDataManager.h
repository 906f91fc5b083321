// The shared directory of one group's nodes: 203 fixed records in a 4096-byte
// named table, one table per group (instance name = group name).
//
// Threads: one owner thread per object. Insert, Remove, Clean, UpdateData
// and the merge take the table's cross-process lock; EnumData and tables
// attached with Open read without it (a record may change while read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "SharedDataUtil.h"

enum NodeState : std::uint32_t {
  kNodeRegistered = 0,
  kNodeRestarting = 2,
};

struct NodeRecord {
  std::uint32_t nodeId;  // 0 marks a free slot
  std::uint32_t module;
  std::uint32_t processId;
  std::uint32_t port;
  std::uint32_t state;  // NodeState
};
static_assert(sizeof(NodeRecord) == 20);
static_assert(offsetof(NodeRecord, nodeId) == 0);
static_assert(offsetof(NodeRecord, module) == 4);
static_assert(offsetof(NodeRecord, processId) == 8);
static_assert(offsetof(NodeRecord, port) == 12);
static_assert(offsetof(NodeRecord, state) == 16);

constexpr std::uint32_t kNodeTableMagic = 0x50504E44;  // "DNPP"
constexpr std::uint32_t kNodeTableVersion = 0x00020001;
constexpr std::uint32_t kNodeTableSize = 4096;
constexpr std::uint32_t kNodeRecordCount = 203;

struct NodeTable {
  std::uint32_t magic;
  std::uint32_t version;
  std::uint32_t reserved[2];
  std::uint32_t tableSize;
  NodeRecord records[kNodeRecordCount];
  std::uint8_t unused[16];
};
static_assert(sizeof(NodeTable) == kNodeTableSize);
static_assert(offsetof(NodeTable, magic) == 0);
static_assert(offsetof(NodeTable, version) == 4);
static_assert(offsetof(NodeTable, reserved) == 8);
static_assert(offsetof(NodeTable, tableSize) == 16);
static_assert(offsetof(NodeTable, records) == 20);
static_assert(offsetof(NodeTable, unused) == 4080);

extern const char kNodeDataSuffix[];
extern const char kNodeLockSuffix[];

class CNodeDataManager : public CSharedManagerBase {
 public:
  // Returns true to go on, false to stop the walk.
  using Visitor = bool (*)(const NodeRecord* record, void* context);
  using UpdateVisitor = bool (*)(NodeRecord* record, void* context);
  static constexpr DWORD kNotFound = 0xFFFFFFFF;

  bool _Merge(const void* snapshot, DWORD size) override;

  bool Init(const char* groupName, DWORD timeout);
  bool Open(const char* groupName);
  bool Clear();
  // Registers (module, processId) at 'port'. A record left in the restarting
  // state for this process hands its old node id back through nodeId.
  bool Insert(DWORD module, DWORD processId, DWORD port, DWORD* nodeId);
  bool Remove(DWORD nodeId);
  bool Clean();
  bool EnumData(Visitor visitor, void* context) const;
  bool UpdateData(UpdateVisitor visitor, void* context);

  static void InitHook(void* view);
  static bool CheckHook(const void* view);

 private:
  NodeTable* Table() const { return static_cast<NodeTable*>(Data()); }
  DWORD _find_data(DWORD module, DWORD processId, DWORD port, DWORD* nodeId);
  bool _insert_data(DWORD module, DWORD processId, DWORD port, DWORD* nodeId);
  void _clean_data();
};

// The visitors other components walk the table with.
namespace NodeVisitors {

struct FindById {
  DWORD nodeId = 0;
  DWORD processId = 0;
  DWORD state = 0;
  DWORD port = 0;
  bool found = false;
};
bool FindByIdVisitor(const NodeRecord* record, void* context);  // context: FindById

struct CollectPorts {
  DWORD nodeId = 0;
  DWORD module = 0;
  std::vector<DWORD> ports;
};
bool CollectPortsVisitor(const NodeRecord* record, void* context);  // context: CollectPorts

// Every record in state 0, free slots included.
bool CollectRegisteredVisitor(const NodeRecord* record,
                              void* context);  // context: std::vector<NodeRecord>

bool MarkRestartingVisitor(NodeRecord* record, void* context);  // context: DWORD process id

struct Repoint {
  DWORD oldProcessId = 0;
  DWORD newProcessId = 0;
};
bool RepointVisitor(NodeRecord* record, void* context);  // context: Repoint

// Finds a node by id in a table; false when not found or the table is absent.
bool FindNode(const CNodeDataManager& table, DWORD nodeId, FindById* result);

}  // namespace NodeVisitors
