// Events that travel between nodes (the payload the transport scrambles) and
// the node's own small records. All fields are little-endian 32-bit words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Win32.h"

enum NodeEventCode : std::uint32_t {
  kEventProtectedProcess = 0x1001,
  kEventHeartbeat = 0x1002,
  kEventDataTransmition = 0xF000,
};

struct NodeEventHeader {
  std::uint32_t code;
  std::uint32_t reserved;  // always 0xFFFFFFFF
};
static_assert(sizeof(NodeEventHeader) == 8);
static_assert(offsetof(NodeEventHeader, code) == 0);
static_assert(offsetof(NodeEventHeader, reserved) == 4);

constexpr std::uint32_t kEventReserved = 0xFFFFFFFF;

struct ProtectedProcessEvent {
  NodeEventHeader header;
  std::uint32_t protegeId;
  std::uint32_t protectorId;
  std::uint32_t protegeProcessId;
};
static_assert(sizeof(ProtectedProcessEvent) == 20);
static_assert(offsetof(ProtectedProcessEvent, protegeId) == 8);
static_assert(offsetof(ProtectedProcessEvent, protectorId) == 12);
static_assert(offsetof(ProtectedProcessEvent, protegeProcessId) == 16);

struct HeartbeatEvent {
  NodeEventHeader header;
  std::uint32_t senderId;
};
static_assert(sizeof(HeartbeatEvent) == 12);
static_assert(offsetof(HeartbeatEvent, senderId) == 8);

constexpr DWORD kDataTransmitionCapacity = 14001;
constexpr DWORD kDataTransmitionMaxLength = 14000;

#pragma pack(push, 1)
// Application data; always sent whole (the transport drops the zero tail).
class DataTransmitionEvent {
 public:
  // Refuses null data and 14001 bytes or more: length 0, data all zero.
  DataTransmitionEvent(const void* data, DWORD length);

  NodeEventHeader header;
  std::uint32_t length;
  std::uint8_t data[kDataTransmitionCapacity];
};
#pragma pack(pop)
static_assert(sizeof(DataTransmitionEvent) == 14013);
static_assert(offsetof(DataTransmitionEvent, header) == 0);
static_assert(offsetof(DataTransmitionEvent, length) == 8);
static_assert(offsetof(DataTransmitionEvent, data) == 12);

// Options handed to CProcNode::Start; five 32-bit words.
struct ProcNodeOptions {
  std::uint32_t reserved0;               // not read by the network (the module puts 2)
  std::uint32_t reserved1;               // not read by the network (the module puts 5)
  std::uint32_t heartbeatSendInterval;   // ms
  std::uint32_t heartbeatCheckInterval;  // ms
  std::uint32_t waitForObjectTimeout;    // ms, lock timeout of every table
};
static_assert(sizeof(ProcNodeOptions) == 20);
static_assert(offsetof(ProcNodeOptions, heartbeatSendInterval) == 8);
static_assert(offsetof(ProcNodeOptions, heartbeatCheckInterval) == 12);
static_assert(offsetof(ProcNodeOptions, waitForObjectTimeout) == 16);

struct NodeInformation {
  std::uint32_t nodeId;
  std::uint32_t module;
  std::uint32_t processId;
  std::uint32_t port;
};
