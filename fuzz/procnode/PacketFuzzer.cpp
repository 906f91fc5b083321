// Any bytes as a received packet: unscrambling, framing and the node events
// handed to the light responser.
#include <cstdint>
#include <vector>

#include "DefaultNodeImpl.h"
#include "FuzzSupport.h"
#include "common/GroupDataManager.h"
#include "common/LightResponser.h"
#include "common/NodeDataManager.h"
#include "ipc/IPCChannel.h"

namespace {

// Adds every delivered byte to checksum, so each byte the responser hands over is actually read.
class SinkNode : public CProcNode {
 public:
  void OnReceiveMessage(const void* data, DWORD size) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (DWORD i = 0; i < size; ++i) checksum += bytes[i];
  }
  unsigned checksum = 0;
};

struct Harness {
  Harness() {
    UsePrivateRuntimeDirectory();
    nodeTable.Init("FUZZPKT", 100);
    responser.Init(&node, &information, &nodeTable, &groups);
  }
  SinkNode node;
  NodeInformation information{1, 107, GetCurrentProcessId(), 1};
  CNodeDataManager nodeTable;
  CRobustGroupDataManager groups;
  CLightResponser responser;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  // Built once and never deleted, so the node table, groups and responser carry state from one
  // input to the next.
  static Harness* harness = new Harness();
  // Inputs of kPacketLimit bytes or more are skipped, which also keeps the DWORD cast exact.
  if (size >= kPacketLimit) return 0;
  std::vector<std::uint8_t> payload;
  if (!PacketCodec::ParsePacket(data, static_cast<DWORD>(size), 1, &payload)) return 0;
  // The same decoded payload goes to both entry points, first as received data and then as a
  // request.
  harness->responser.OnReciveData(payload.data(), static_cast<DWORD>(payload.size()), 1);
  harness->responser.OnRequest(payload.data(), static_cast<DWORD>(payload.size()));
  return 0;
}
