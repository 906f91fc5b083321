// Load on one node: ten processes each send 10,000 data events to it. Every
// event must arrive exactly once and in order per sender. The throughput is
// printed for the record; speed is measured in bench/procnode.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "DefaultNodeImpl.h"
#include "TestSupport.h"

namespace {

constexpr int kSenders = 10;
constexpr std::uint32_t kEventsPerSender = 10000;
constexpr DWORD kReceiverModule = 1603;
constexpr char kGroup[] = "GRPLOAD";
const ProcNodeOptions kOptions{2, 5, 500, 100, 1000};

// The payload of every load event: who sent it and its place in that
// sender's order, padded to a typical message size.
struct LoadEvent {
  std::uint32_t sender;
  std::uint32_t sequence;
  std::uint8_t filler[56];
};

class SenderNode : public CProcNode {
 public:
  // The receiver must stop before this part of the object goes.
  ~SenderNode() override { Stop(); }
  void OnReceiveMessage(const void*, DWORD) override {}
};

// args: sender index, receiver node id.
VISTRA_PEER(load_sender) {
  SenderNode node;
  const DWORD index = static_cast<DWORD>(std::stoul(args.at(0)));
  const DWORD receiver = static_cast<DWORD>(std::stoul(args.at(1)));
  if (!node.Start(kGroup, 2000 + index, &kOptions)) return 99;
  LoadEvent event{};
  std::memset(event.filler, 0x5A, sizeof event.filler);
  event.sender = index;
  for (std::uint32_t sequence = 0; sequence < kEventsPerSender; ++sequence) {
    event.sequence = sequence;
    if (!node.SendBytesTo(&event, sizeof event, receiver, 0, nullptr)) return 98;
  }
  node.Stop();
  return 0;
}

// Checks each sender's order as events arrive on the receiver thread.
class CountingNode : public CProcNode {
 public:
  // The receiver must stop before this part of the object goes.
  ~CountingNode() override { Stop(); }

  void OnReceiveMessage(const void* data, DWORD size) override {
    LoadEvent event{};
    std::lock_guard<std::mutex> lock(m_mutex);
    if (size != sizeof event) {
      ++m_malformed;
    } else {
      std::memcpy(&event, data, sizeof event);
      if (event.sender >= kSenders) {
        ++m_malformed;
      } else if (event.sequence < m_next[event.sender]) {
        ++m_repeated;
      } else if (event.sequence > m_next[event.sender]) {
        ++m_skipped;  // out of order, or one before it went missing
        m_next[event.sender] = event.sequence + 1;
      } else {
        ++m_next[event.sender];
      }
    }
    if (++m_total == kSenders * kEventsPerSender) m_lastArrival = std::chrono::steady_clock::now();
    m_arrived.notify_all();
  }

  bool WaitForAll(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_arrived.wait_for(lock, limit, [&] { return m_total >= kSenders * kEventsPerSender; });
  }

  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::uint32_t m_next[kSenders] = {};
  std::uint32_t m_total = 0, m_repeated = 0, m_skipped = 0, m_malformed = 0;
  std::chrono::steady_clock::time_point m_lastArrival;
};

TEST(NodeLoad, TenSendersTenThousandEventsEachArriveOnceAndInOrder) {
  CountingNode receiver;
  ASSERT_TRUE(receiver.Start(kGroup, kReceiverModule, &kOptions));
  const auto start = std::chrono::steady_clock::now();
  std::vector<PROCESS_INFORMATION> senders;
  for (int i = 0; i < kSenders; ++i) {
    senders.push_back(testsupport::StartPeer(
        "load_sender", {std::to_string(i), std::to_string(receiver.GetID())}));
    ASSERT_NE(senders.back().hProcess, nullptr);
  }
  for (auto& sender : senders) EXPECT_EQ(testsupport::WaitPeer(sender, 240000), 0);
  EXPECT_TRUE(receiver.WaitForAll(std::chrono::seconds(30)));

  std::lock_guard<std::mutex> lock(receiver.m_mutex);
  EXPECT_EQ(receiver.m_total, kSenders * kEventsPerSender);
  EXPECT_EQ(receiver.m_repeated, 0u);
  EXPECT_EQ(receiver.m_skipped, 0u);
  EXPECT_EQ(receiver.m_malformed, 0u);
  for (int i = 0; i < kSenders; ++i) EXPECT_EQ(receiver.m_next[i], kEventsPerSender) << i;
  if (receiver.m_total == kSenders * kEventsPerSender) {
    const double seconds = std::chrono::duration<double>(receiver.m_lastArrival - start).count();
    std::printf("%u events from %d processes in %.2f s: %.0f events/s (this build)\n",
                receiver.m_total, kSenders, seconds, receiver.m_total / seconds);
    RecordProperty("events_per_second", static_cast<int>(receiver.m_total / seconds));
  }
}

}  // namespace
