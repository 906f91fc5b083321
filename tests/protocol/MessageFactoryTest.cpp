// MessageFactory: which class each command selects, what it refuses, and the
// log lines of its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>

#include "MessageFactory.h"
#include "PluginExternal.h"
#include "ProtocolTestUtil.h"

using namespace prototest;
using namespace PluginExternal;

namespace {

// The line of 'tail' that contains 'text', or empty.
std::string LineWith(const std::string& tail, const std::string& text) {
  // Worked case: tail "a\nxy\n" and text "x" give at 2, begin 1 and end 4, so substr(2, 3) returns
  // "xy\n" and the line keeps its newline. On the first line begin is npos, and end - begin wraps
  // to end + 1, which again reaches the newline.
  const size_t at = tail.find(text);
  if (at == std::string::npos) return {};
  const size_t begin = tail.rfind('\n', at);
  const size_t end = tail.find('\n', at);
  return tail.substr(begin == std::string::npos ? 0 : begin + 1,
                     end == std::string::npos ? std::string::npos : end - begin);
}

// The frames carry only the header (24 bytes, or 28 with the result), yet events such as 7503
// still select their class. Selection here depends on the command alone, and size checks are left
// to the refusal test.
TEST(MessageFactoryTest, EachCommandSelectsItsClassAndNoOtherCommandSelectsOne) {
  const std::map<UINT, std::type_index> requests = {
      {7021, typeid(RefreshPageReq)},
      {7501, typeid(StartupEvent)},
      {7502, typeid(ShutdownEvent)},
      {7503, typeid(IeStatusChangedEvent)},
      {7504, typeid(IeNewWindowEvent)},
      {7612, typeid(IeCloseReq)},
      {7615, typeid(WebbrowserCursorEvent)},
      {7616, typeid(WebbrowserTooltipEvent)},
      {7617, typeid(WebbrowserContextMenuEvent)},
      {7701, typeid(PageMessageEvent)},
  };
  std::map<UINT, std::type_index> responses = {
      {7003, typeid(CreateControlRsp)},  {7006, typeid(GetControlSnapshootRsp)},
      {7007, typeid(GetControlHWNDRsp)}, {7009, typeid(IeGetTitleRsp)},
      {7612, typeid(IeCloseRsp)},        {7704, typeid(RunScriptRsp)},
  };
  // These commands are answered by the plain MessageRsp with no body. 7021 is also a request, so
  // it sits in both maps.
  for (UINT command : {7001, 7002, 7004, 7005, 7008, 7010, 7021, 7702, 7703}) {
    responses.emplace(command, typeid(MessageRsp));
  }
  // 7012 through 7018 share one class. 7019 and 7020 do not, and the refusal test checks that they
  // log as unknown.
  for (UINT command = 7012; command <= 7018; ++command) {
    responses.emplace(command, typeid(WebbrowserEventRsp));
  }

  // 0x80000000u + 7003 must select nothing in either direction, although 7003 selects
  // CreateControlRsp as a response.
  std::vector<UINT> commands = {0, 1, 0x80000000u + 7003, 0xFFFFFFFFu};
  for (UINT command = 6900; command <= 7800; ++command) commands.push_back(command);
  for (UINT command : commands) {
    const Bytes request = Frame(24, false, command);
    const Bytes response = Frame(28, true, command);
    const auto wantRequest = requests.find(command);
    const auto wantResponse = responses.find(command);
    EXPECT_EQ(TypeOf(MessageFactory::CreateRequestMessage(request.data(), 24)),
              wantRequest == requests.end() ? std::nullopt : std::optional(wantRequest->second))
        << command;
    EXPECT_EQ(TypeOf(MessageFactory::CreateResponseMessage(response.data(), 28)),
              wantResponse == responses.end() ? std::nullopt : std::optional(wantResponse->second))
        << command;
  }
}

struct Refusal {
  const char* name;
  Bytes payload;
  const char* line;  // the log text, level name first
};

// The command sits little-endian from byte 8: 7003 is 0x1B5B, so byte 8 takes 0x5B and byte 9
// takes 0x1B. Byte 4 is the response flag.
Bytes ShortResponseFor7003() {
  // 11 bytes: the command's last byte is missing and counts as zero.
  Bytes bytes(11, 0);
  bytes[4] = 1;
  bytes[8] = 7003 & 0xFF;
  bytes[9] = 7003 >> 8;
  return bytes;
}

// Refusals log at two levels. Debug "unknown" is used when no class exists for the command in that
// direction. Warning "invalid" is used when a class was chosen but the size is not its own, such
// as 63 or 65 bytes for the 64-byte CreateControlRsp.
TEST(MessageFactoryTest, RefusesUnknownCommandsAndWrongSizesWithTheirLogLines) {
  LogCapture log;
  const std::vector<Refusal> refusals = {
      {"event one byte short", Frame(23, false, 7502),
       "Warning MF -- c.m -- invalid message command: 7502 size: 23 is response: false"},
      {"unknown response", Frame(28, true, 7011),
       "Debug MF -- c.m -- unknown message command: 7011 size: 28 is response: true"},
      {"response 7019", Frame(28, true, 7019),
       "Debug MF -- c.m -- unknown message command: 7019 size: 28 is response: true"},
      {"response 7020", Frame(28, true, 7020),
       "Debug MF -- c.m -- unknown message command: 7020 size: 28 is response: true"},
      {"response above 7612", Frame(28, true, 7613),
       "Debug MF -- c.m -- unknown message command: 7613 size: 28 is response: true"},
      {"response the module only sends", Frame(68, true, 7503),
       "Debug MF -- c.m -- unknown message command: 7503 size: 68 is response: true"},
      {"request the module only sends", Frame(40, false, 7001),
       "Debug MF -- c.m -- unknown message command: 7001 size: 40 is response: false"},
      {"CreateControlRsp of 63 bytes", Frame(63, true, 7003),
       "Warning MF -- c.m -- invalid message command: 7003 size: 63 is response: true"},
      {"CreateControlRsp of 65 bytes", Frame(65, true, 7003),
       "Warning MF -- c.m -- invalid message command: 7003 size: 65 is response: true"},
      {"plain response with a body", Frame(32, true, 7008),
       "Warning MF -- c.m -- invalid message command: 7008 size: 32 is response: true"},
      {"tooltip one byte long", Frame(2109, false, 7616),
       "Warning MF -- c.m -- invalid message command: 7616 size: 2109 is response: false"},
      {"four bytes", Bytes(4, 0xFF),
       "Debug MF -- c.m -- unknown message command: 0 size: 4 is response: false"},
      {"frame cut inside the command", ShortResponseFor7003(),
       "Warning MF -- c.m -- invalid message command: 7003 size: 11 is response: true"},
  };
  // The "four bytes" entry holds only the type slot, so its flag and command are missing. They
  // count as zero and log as command 0, not a response, whatever the 0xFF bytes would say.
  for (const Refusal& r : refusals) {
    // The exact length, copied alone onto the heap: ASan sees any read past it.
    const auto copy = std::make_unique<std::uint8_t[]>(r.payload.size());
    std::copy(r.payload.begin(), r.payload.end(), copy.get());
    EXPECT_EQ(MessageFactory::CreateMessage(copy.get(), static_cast<UINT>(r.payload.size())),
              nullptr)
        << r.name;
    const std::string expected(r.line);
    // "Warning ..." splits into the level "Warning" and the text after the first space, because
    // the logger puts more between them.
    const std::string level = expected.substr(0, expected.find(' '));
    const std::string text = expected.substr(level.size() + 1);
    const std::string line = LineWith(log.Tail(), text);
    ASSERT_FALSE(line.empty()) << r.name;
    // The line must begin with the level and " TH: "; whatever lies between that and the text is
    // not checked.
    EXPECT_EQ(line.rfind(level + " TH: ", 0), 0u) << r.name << ": " << line;
    // LineWith keeps the newline, so this checks that the text ends the line.
    EXPECT_EQ(line.substr(line.size() - text.size() - 1), text + "\n") << r.name;
  }

  const Bytes any = Frame(24, false, 7502);
  // Null data and zero length are refused as well, and neither may leave a refusal line in the
  // log.
  EXPECT_EQ(MessageFactory::CreateMessage(nullptr, 24), nullptr);
  EXPECT_EQ(MessageFactory::CreateMessage(any.data(), 0), nullptr);
  EXPECT_EQ(log.Tail().find("MF -- c.m --"), std::string::npos);
}

// A request the factory accepts logs its command at Info under the tag "c.r.m", which differs from
// the refusals' "c.m".
TEST(MessageFactoryTest, RequestSelectionLogsTheCommand) {
  LogCapture log;
  const Bytes event = Frame(24, false, 7502);
  ASSERT_NE(MessageFactory::CreateMessage(event.data(), 24), nullptr);
  const std::string line = LineWith(log.Tail(), "MF -- c.r.m -- nCmd[7502]\n");
  EXPECT_EQ(line.rfind("Info ", 0), 0u) << line;
}

// The type slot at byte 0 names 7003 here, yet the class and command come from the command field
// (7021). The result 0xFFFFFFFE reads back as -2 as a signed 32-bit value.
TEST(MessageFactoryTest, PlainResponseTakesEveryFrameFieldButTheTypeSlot) {
  Bytes payload = Frame(28, true, 7021, 0x01020304);
  Put32(payload, 0, 7003);  // a type slot that names another class changes nothing
  Put8(payload, 4, 0x80);   // any non-zero flag is a response
  Put32(payload, 16, 77);
  Put32(payload, 20, 107);
  Put32(payload, 24, 0xFFFFFFFE);

  const std::unique_ptr<INMessage> message = MessageFactory::CreateMessage(payload.data(), 28);
  ASSERT_TRUE(message);
  const auto* plain = dynamic_cast<const MessageRsp*>(message.get());
  ASSERT_TRUE(plain);
  // dynamic_cast also accepts a subclass, so the exact type is checked as well.
  ASSERT_EQ(std::type_index(typeid(*plain)), std::type_index(typeid(MessageRsp)));
  const MessageRsp& response = *plain;
  EXPECT_TRUE(response.IsResponse());
  EXPECT_EQ(response.GetCommand(), 7021u);
  EXPECT_EQ(response.GetSequence(), 0x01020304u);
  EXPECT_EQ(response.GetSourceNodeId(), 77u);
  EXPECT_EQ(response.GetSourceModule(), 107u);
  EXPECT_EQ(response.GetResult(), -2);
  // The object's image matches the payload except byte 0, the type slot, which reads as zero.
  Bytes expected = payload;
  Put32(expected, 0, 0);
  EXPECT_EQ(ImageOf(response), expected);
}

}  // namespace
