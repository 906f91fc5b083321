// Any bytes as another group's node table merged into ours on a group move.
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "common/NodeDataManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static CNodeDataManager* table = [] {
    UsePrivateRuntimeDirectory();
    auto* created = new CNodeDataManager();
    created->Init("FUZZNODE", 100);
    return created;
  }();
  if (!table->IsMapped() || size < 1) return 0;
  NodeTable snapshot = {};
  // The first byte chooses a well-formed header, so most inputs reach the
  // records; the rest become the records.
  if (data[0] & 1) CNodeDataManager::InitHook(&snapshot);
  std::memcpy(reinterpret_cast<std::uint8_t*>(&snapshot) + ((data[0] & 1) ? 20 : 0), data + 1,
              std::min<size_t>(size - 1, sizeof snapshot - 20));
  CNodeDataManager::InitHook(table->Data());
  table->_Merge(&snapshot, sizeof snapshot);
  NodeVisitors::FindById find;
  NodeVisitors::FindNode(*table, snapshot.records[0].nodeId, &find);
  return 0;
}
