// Packet framing and scrambling, and the receiver window with its sender.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "NodeTestUtil.h"
#include "ipc/IPCChannel.h"
#include "ipc/MsgWnd/MessageWndSender.h"
#include "ipc/channel/IPCReceiver.h"
#include "ipc/channel/IPCSender.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Tests PacketCodec and the window-message transport. A packet is an 8-byte header followed by a
// scrambled block. The header holds fullLength at offset 0 and scrambledLength at offset 4. The
// block holds a prefix of random length, whose first byte is its length and whose last byte is a
// check byte, then the data with its trailing zeros trimmed. Every byte of the block is XORed with
// kScrambleKey by position. ParsePacket reverses these steps and rebuilds the zero tail from
// fullLength. ReceiverTest starts a RecordingReceiver window whose handle value serves as its
// port, and sends to it through a channel sender.
Bytes Pattern(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return bytes;
}

TEST(PacketCodecTest, RoundTripWithPrefixLengthsByDataSize) {
  struct Case {
    DWORD size, minPrefix, maxPrefix;
  };
  // Each data-size band has its own prefix range: 1 to 15 bytes take a prefix of 3 to 5, 16 to 63
  // take 6 to 9, and 64 or more take 8 to 15. Twenty rounds per size sample the random prefix
  // length.
  const Case cases[] = {{1, 3, 5}, {15, 3, 5}, {16, 6, 9}, {63, 6, 9}, {64, 8, 15}, {14013, 8, 15}};
  for (const Case& test : cases) {
    for (int round = 0; round < 20; ++round) {
      const Bytes data = Pattern(test.size);
      DWORD trimmed = 0;
      const Bytes packet = PacketCodec::BuildPacket(data.data(), test.size, &trimmed);
      PacketHeader header;
      std::memcpy(&header, packet.data(), sizeof header);
      // Pattern data at these sizes ends in a non-zero byte, so nothing is trimmed and the extra
      // block bytes are exactly the prefix.
      const DWORD prefix = header.scrambledLength - test.size;
      EXPECT_GE(prefix, test.minPrefix) << test.size;
      EXPECT_LE(prefix, test.maxPrefix) << test.size;
      Bytes out;
      ASSERT_TRUE(
          PacketCodec::ParsePacket(packet.data(), static_cast<DWORD>(packet.size()), 1, &out));
      EXPECT_EQ(out, data);
    }
  }
}

TEST(PacketCodecTest, TrailingZerosTravelAsTheFullLengthOnly) {
  Bytes data = Pattern(40);
  data.resize(100, 0);
  DWORD trimmed = 0;
  // Only the 40 non-zero bytes are scrambled; the 60 zeros are rebuilt from fullLength 100. The
  // block is therefore at most 40 plus the largest prefix for that band, 9.
  const Bytes packet = PacketCodec::BuildPacket(data.data(), 100, &trimmed);
  EXPECT_EQ(trimmed, 40u);
  PacketHeader header;
  std::memcpy(&header, packet.data(), sizeof header);
  EXPECT_EQ(header.fullLength, 100u);
  EXPECT_EQ(packet.size(), sizeof header + header.scrambledLength);
  EXPECT_LE(header.scrambledLength, 40u + 9);
  Bytes out;
  ASSERT_TRUE(PacketCodec::ParsePacket(packet.data(), static_cast<DWORD>(packet.size()), 1, &out));
  EXPECT_EQ(out, data);
}

TEST(PacketCodecTest, AllZeroDataKeepsOneByte) {
  const Bytes zeros(12, 0);
  DWORD trimmed = 0;
  const Bytes packet = PacketCodec::BuildPacket(zeros.data(), 12, &trimmed);
  // All-zero data still keeps one byte, so a block never carries an empty data part.
  EXPECT_EQ(trimmed, 1u);
  Bytes out;
  ASSERT_TRUE(PacketCodec::ParsePacket(packet.data(), static_cast<DWORD>(packet.size()), 1, &out));
  EXPECT_EQ(out, zeros);
}

// The trimmed length skips zeros a word at a time: check it against the
// plain definition around word boundaries and for a whole data event.
TEST(PacketCodecTest, TrimmedLengthIsTheLastNonZeroByteWhereverItLies) {
  // Puts a single 0x5A at index last, or nothing when last equals length. It expects the length up
  // to and including that byte, or 1 for all-zero data. For example, length 9 with last 8 expects
  // 9.
  const auto check = [](DWORD length, DWORD last) {  // 'last' == length: all zero
    Bytes data(length, 0);
    if (last < length) data[last] = 0x5A;
    const DWORD expected = last < length ? last + 1 : 1;
    EXPECT_EQ(PacketCodec::TrimmedLength(data.data(), length), expected)
        << "length " << length << ", non-zero at " << last;
  };
  // Short lengths around multiples of 8 are tried, with every position of the non-zero byte in
  // each, plus the all-zero case.
  for (DWORD length : {1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 24u}) {
    for (DWORD last = 0; last <= length; ++last) check(length, last);
  }
  // A 14013-byte buffer is checked with the byte near its start and across its last ten bytes.
  for (DWORD last : {0u, 11u, 12u, 13u, 14004u, 14005u, 14012u, 14013u}) check(14013, last);
}

TEST(PacketCodecTest, ScrambledBytesFollowTheKey) {
  // Known block: prefix 4 = {4, r, r, 2}, data "AB", each XORed by position.
  Bytes block = {4, 0x11, 0x22, 2, 'A', 'B'};
  for (size_t j = 0; j < block.size(); ++j) block[j] ^= kScrambleKey[j % kScrambleKeySize];
  std::uint8_t out[2] = {};
  // Unscramble returns the data length, 6 block bytes minus prefix 4 = 2, and writes the data out.
  EXPECT_EQ(PacketCodec::Unscramble(block.data(), 6, out, 2), 2u);
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(out[1], 'B');
  std::uint8_t small[1] = {0x77};
  // With a 1-byte output it still reports the needed 2 but writes nothing, so small[0] keeps 0x77.
  EXPECT_EQ(PacketCodec::Unscramble(block.data(), 6, small, 1), 2u);
  EXPECT_EQ(small[0], 0x77);
  // With a null source and output, Scramble only reports the block size for 10 data bytes.
  EXPECT_EQ(PacketCodec::Scramble(nullptr, 10, nullptr), 26u);
}

TEST(PacketCodecTest, MalformedPacketsAreDropped) {
  nodetest::LogCapture log;
  const Bytes data = Pattern(30);
  const Bytes good = PacketCodec::BuildPacket(data.data(), 30, nullptr);
  struct Case {
    const char* what;
    Bytes packet;
    const char* line;
  };
  Bytes lengthMismatch = good;
  // Byte 4 is the low byte of scrambledLength, so flipping it makes the length disagree with the
  // packet size.
  lengthMismatch[4] ^= 1;
  Bytes badPrefix = good;
  // Byte 8 opens the block; storing 0xFF XORed with key[0] makes the prefix length decode to 255,
  // past the end of the block.
  badPrefix[8] = 0xFF ^ kScrambleKey[0];  // decodes to p = 255 > E
  Bytes badCheck = good;
  badCheck[8 + 5] ^= 0x40;  // corrupt a prefix byte that may be the check byte
  const DWORD prefix = (good[8] ^ kScrambleKey[0]);
  badCheck = good;
  // The last prefix byte, at block offset prefix - 1, is the check byte; flipping one bit makes it
  // wrong.
  badCheck[8 + prefix - 1] ^= 0x01;
  Bytes hugeFullLength = good;
  const std::uint32_t huge = 0x7FFFFFFF;
  // Writing 0x7FFFFFFF at offset 0 sets a fullLength larger than any event.
  std::memcpy(hugeFullLength.data(), &huge, 4);
  Bytes fullBelowData = good;
  const std::uint32_t tiny = 5;
  // A fullLength of 5 is smaller than the 30 data bytes it must cover.
  std::memcpy(fullBelowData.data(), &tiny, 4);
  const Case cases[] = {
      {"short", Bytes(7, 0), "[!IPC-CRT-OMRD!] Invalid Data Pointer"},
      {"E disagrees with size", lengthMismatch, "[!IPC-CRT-OMRD!] Invalid Data,"},
      {"prefix past block", badPrefix, "[!IPC-CRT-OMRD!] Decrypt Failed"},
      {"check byte wrong", badCheck, "[!IPC-CRT-OMRD!] Decrypt Failed"},
      {"full length beyond any event", hugeFullLength, "[!IPC-CRT-OMRD!] Invalid Data,"},
      {"full length below data", fullBelowData, "[!IPC-CRT-OMRD!] Decrypt Failed"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    log.Reset();
    Bytes out;
    EXPECT_FALSE(PacketCodec::ParsePacket(test.packet.data(),
                                          static_cast<DWORD>(test.packet.size()), 1, &out));
    EXPECT_TRUE(log.Saw(test.line));
  }
}

// Records what reaches the handlers (receiver thread) for the test thread.
class RecordingReceiver : public CIPCReceiverDefaultImp {
 public:
  // Stop runs here so the receiver thread ends before the recording members below are destroyed.
  ~RecordingReceiver() override { Stop(); }
  LRESULT OnTimer(UINT timerId) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timers.push_back(timerId);
    return 0;
  }
  // Runs on the receiver thread while the test thread reads, so every list is changed and copied
  // only under m_mutex.
  LRESULT OnReciveData(const std::uint8_t* data, DWORD length, DWORD port) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_data.emplace_back(data, data + length);
    m_ports.push_back(port);
    return 1;
  }
  std::vector<UINT> Timers() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timers;
  }
  std::vector<Bytes> Received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_data;
  }
  std::vector<DWORD> Ports() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ports;
  }

 private:
  std::mutex m_mutex;
  std::vector<UINT> m_timers;
  std::vector<Bytes> m_data;
  std::vector<DWORD> m_ports;
};

class ReceiverTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(receiver.Start());
    // The port is the value of the receiver's window handle; 0 would mean no window was created.
    port = HandleToValue(receiver.Window());
    ASSERT_NE(port, 0u);
  }
  nodetest::LogCapture log;
  RecordingReceiver receiver;
  CIPCChannelSenderT<CMessageWndSender> sender;
  DWORD port = 0;
};

TEST_F(ReceiverTest, ListensOnlyOnItsOwnPort) {
  // Adding any port other than its own fails and leaves the receiver not listening.
  EXPECT_FALSE(receiver.AddListenPort(port + 1));
  EXPECT_FALSE(receiver.IsListening());
  EXPECT_TRUE(log.Saw("[!IPC-MWR-OALP!] Invalid Data"));
  const Bytes data = Pattern(10);
  // Before AddListenPort the send still reports success, but the receiver drops the data and logs
  // "Not Star".
  EXPECT_TRUE(sender.SendDataByPortSync(data.data(), 10, port));
  EXPECT_TRUE(log.Saw("[!IPC-MWR-ORCD!] Not Star"));
  EXPECT_TRUE(receiver.Received().empty());

  ASSERT_TRUE(receiver.AddListenPort(port));
  EXPECT_TRUE(sender.SendDataByPortSync(data.data(), 10, port));
  ASSERT_EQ(receiver.Received().size(), 1u);
  EXPECT_EQ(receiver.Received()[0], data);
  EXPECT_EQ(receiver.Ports()[0], port);

  EXPECT_FALSE(receiver.RemoveListenPort(port + 1));
  ASSERT_TRUE(receiver.RemoveListenPort(port));
  // After the port is removed, sends still succeed but nothing more is delivered.
  EXPECT_TRUE(sender.SendDataByPortSync(data.data(), 10, port));
  EXPECT_EQ(receiver.Received().size(), 1u);
}

TEST_F(ReceiverTest, ZeroTailIsRestoredOnDelivery) {
  ASSERT_TRUE(receiver.AddListenPort(port));
  Bytes data = Pattern(40);
  data.resize(100, 0);
  // Through the window, the receiver gets all 100 bytes back, including the trimmed zero tail.
  ASSERT_TRUE(sender.SendDataByPort(data.data(), 100, port));
  ASSERT_EQ(receiver.Received().size(), 1u);
  EXPECT_EQ(receiver.Received()[0], data);
}

TEST_F(ReceiverTest, OversizedCopyDataIsRefused) {
  ASSERT_TRUE(receiver.AddListenPort(port));
  // Sent raw, without channel framing, kPacketLimit bytes are refused as invalid data and never
  // reach the handler.
  const Bytes big(kPacketLimit, 1);
  CMessageWndSender raw;
  EXPECT_TRUE(raw.SendDataByPortSync(big.data(), kPacketLimit, port));
  EXPECT_TRUE(log.Saw("[!IPC-MWR-ORCD!] Invalid data"));
  EXPECT_TRUE(receiver.Received().empty());
}

TEST_F(ReceiverTest, TimerIdsAreOffsetOnTheWindowOnly) {
  ASSERT_TRUE(receiver.StartTimer(7, 20));
  EXPECT_TRUE(nodetest::WaitFor([&] { return !receiver.Timers().empty(); }, 2000));
  receiver.StopTimer(7);
  EXPECT_EQ(receiver.Timers()[0], 7u);
  // The window's own timer ids (below the offset) never reach the handler.
  const size_t seen = receiver.Timers().size();
  // A timer started on the window itself with id 5 lies below the offset and must never reach the
  // handler. One late tick of timer 7 may still arrive after StopTimer, hence seen + 1.
  SendMessageW(receiver.Window(), kMsgStartTimer, 5, 10);
  Sleep(100);
  SendMessageW(receiver.Window(), kMsgStopTimer, 5, 0);
  EXPECT_LE(receiver.Timers().size(), seen + 1);
  for (UINT id : receiver.Timers()) EXPECT_EQ(id, 7u);
}

TEST_F(ReceiverTest, SendToAClosedWindowFailsAtOnce) {
  const DWORD closed = port;
  // After Stop the old port names no window, so the send fails at once instead of waiting.
  receiver.Stop();
  const Bytes data = Pattern(10);
  EXPECT_FALSE(sender.SendDataByPort(data.data(), 10, closed));
  EXPECT_TRUE(log.Saw("[!IPC-MWS-SDBP!] "));
  // A null data pointer is refused by the channel sender before anything is sent.
  EXPECT_FALSE(sender.SendDataByPort(nullptr, 10, closed));
  EXPECT_TRUE(log.Saw("[!IPC-CST-SDBY!] invalid data"));
}

TEST_F(ReceiverTest, UnknownEventTypeIsLogged) {
  // A message of unknown type 4242 returns 0 and is logged with its id.
  EXPECT_EQ(receiver.SendMessage(new MessageBase(4242)), 0);
  EXPECT_TRUE(log.Saw("[!IPC-CRT-ORM!] Unknown ID = 4242"));
}

}  // namespace
