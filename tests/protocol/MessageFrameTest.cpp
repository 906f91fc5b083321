// The frame every message starts with: construction, sequence numbers,
// source stamping and Parse's all-or-nothing copy.
#include <gtest/gtest.h>

#include "INMessage.h"
#include "PluginExternal.h"
#include "ProtocolTestUtil.h"

using namespace prototest;

namespace {

// Each constructor given a command or kNewRequest takes the next sequence number, while a
// default-constructed message takes none. That is why second is exactly first + 1, even though
// empty was built between them.
TEST(MessageFrameTest, RequestsTakeConsecutiveSequenceNumbersAndReceivedOnesTakeNone) {
  MessageReq first(7002);
  PluginExternal::IeNavigateReq empty;  // received: consumes nothing
  PluginExternal::CreateControlReq second(kNewRequest);
  PluginExternal::ShutdownReq third(kNewRequest);

  EXPECT_EQ(second.GetSequence(), first.GetSequence() + 1);
  EXPECT_EQ(third.GetSequence(), first.GetSequence() + 2);
  EXPECT_EQ(empty.GetSequence(), 0u);
  EXPECT_EQ(empty.GetCommand(), 0u);

  EXPECT_EQ(first.GetCommand(), 7002u);
  EXPECT_EQ(second.GetCommand(), 7003u);
  // third shares first's command 7002 but not its sequence: the numbers count constructions, not
  // commands.
  EXPECT_EQ(third.GetCommand(), 7002u);
  // New requests start with the response flag clear and with no source until SetSource stamps one.
  for (const INMessage* message :
       {static_cast<const INMessage*>(&first), static_cast<const INMessage*>(&second)}) {
    EXPECT_FALSE(message->IsResponse());
    EXPECT_EQ(message->GetSourceNodeId(), 0u);
    EXPECT_EQ(message->GetSourceModule(), 0u);
  }
}

// A response copies the request's command and sequence but not its source. The event carries node
// 11 and module 107, while both responses carry 0.
TEST(MessageFrameTest, ResponsesCarryTheRequestsCommandAndSequence) {
  PluginExternal::IeNewWindowEvent event(kNewRequest);
  event.SetSource(11, 107);

  MessageRsp plain(event, -7);
  PluginExternal::IeNewWindowRsp withBody(event);
  for (const MessageRsp* response : {&plain, static_cast<MessageRsp*>(&withBody)}) {
    EXPECT_TRUE(response->IsResponse());
    EXPECT_EQ(response->GetCommand(), 7504u);
    EXPECT_EQ(response->GetSequence(), event.GetSequence());
    EXPECT_EQ(response->GetSourceNodeId(), 0u);
    EXPECT_EQ(response->GetSourceModule(), 0u);
  }
  EXPECT_EQ(plain.GetResult(), -7);
  EXPECT_EQ(withBody.GetResult(), 0);

  MessageRsp received;
  EXPECT_TRUE(received.IsResponse());
  EXPECT_EQ(received.GetCommand(), 0u);
  EXPECT_EQ(received.GetSequence(), 0u);
  EXPECT_EQ(received.GetResult(), 0);
  // 28 bytes: the 24-byte frame and the 4-byte result.
  EXPECT_EQ(received.GetSize(), 28u);
}

// The frame layout traced here puts the source node at 16, the source module at 20 and the result
// at 24. GetControlHWNDRsp adds a 4-byte window at 28, for 32 bytes in all.
TEST(MessageFrameTest, FrameFieldsSitAtTheirWireOffsets) {
  PluginExternal::GetControlHWNDRsp response(PluginExternal::GetControlHWNDReq(kNewRequest), 0);
  response.SetResult(-2);
  response.SetSource(0x01020304, 1603);

  Bytes expected = Frame(32, true, 7007, response.GetSequence());
  Put32(expected, 16, 0x01020304);
  Put32(expected, 20, 1603);
  Put32(expected, 24, static_cast<uint32_t>(-2));
  EXPECT_EQ(ImageOf(response), expected);

  MessageReq bare(7612);
  EXPECT_EQ(ImageOf(bare), Frame(24, false, 7612, bare.GetSequence()));
}

// Parse takes all or nothing: a wrong length (or no data) leaves every byte
// as it was; the type slot is never taken from a payload.
TEST(MessageFrameTest, ParseAcceptsOnlyTheExactSizeAndNeverTakesTheTypeSlot) {
  PluginExternal::IeStatusChangedEvent event;
  Bytes payload = Frame(68, false, 7503, 42);
  PutText(payload, 24, "control");
  Put32(payload, 60, 3);
  ASSERT_TRUE(event.Parse(payload.data(), 68));
  const Bytes before = ImageOf(event);

  Bytes other = Frame(80, false, 7777, 9);
  // 24 is the frame alone, 67 and 69 are one off the class size, and 80 is the other buffer's full
  // length. Each must fail and leave all 68 bytes as they were.
  for (UINT length : {0u, 1u, 24u, 67u, 69u, 80u}) {
    EXPECT_FALSE(event.Parse(other.data(), length)) << length;
    EXPECT_EQ(ImageOf(event), before) << length;
  }
  EXPECT_FALSE(event.Parse(nullptr, 68));
  EXPECT_EQ(ImageOf(event), before);

  // Two payloads that differ only in the type slot make identical objects.
  Bytes slotted = payload;
  Put32(slotted, 0, 0xDEADBEEF);
  PluginExternal::IeStatusChangedEvent fromSlotted;
  ASSERT_TRUE(fromSlotted.Parse(slotted.data(), 68));
  EXPECT_EQ(ImageOf(fromSlotted), before);
  EXPECT_EQ(ImageOf(fromSlotted)[0], 0u);

  // 0x80000000 in the result reads as INT32_MIN, and a 24-byte length fails for this 28-byte
  // class.
  MessageRsp plain;
  Bytes response = Frame(28, true, 7021, 5);
  Put32(response, 0, 0xFFFFFFFF);
  Put32(response, 24, 0x80000000);
  ASSERT_TRUE(plain.Parse(response.data(), 28));
  EXPECT_EQ(plain.GetResult(), INT32_MIN);
  EXPECT_EQ(plain.GetSequence(), 5u);
  EXPECT_FALSE(plain.Parse(response.data(), 24));
}

TEST(MessageFrameTest, CopiesAreIndependent) {
  PluginExternal::CreateControlRsp original;
  original.SetControlId("first");
  PluginExternal::CreateControlRsp copy = original;
  copy.SetControlId("second");
  copy.SetResult(9);
  EXPECT_EQ(original.GetControlId(), "first");
  EXPECT_EQ(original.GetResult(), 0);
  EXPECT_EQ(copy.GetControlId(), "second");
  // The differing data pointers show that each copy owns its own buffer rather than sharing the
  // original's.
  EXPECT_NE(copy.GetData(), original.GetData());
}

}  // namespace
