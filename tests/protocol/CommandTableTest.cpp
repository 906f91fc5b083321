// The command table from the plugin's side: which class the plugin builds for
// each request and answer it receives, and nothing for what it only sends (the
// module's side is MessageFactory's test).
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "CommandTable.h"
#include "PluginExternal.h"
#include "ProtocolTestUtil.h"

using namespace prototest;
using namespace PluginExternal;

namespace {

// Each command from 6900 through 7800, plus the four outliers, goes through NewMessage for the
// plugin in both directions. A command missing from a map must give no message at all, so a table
// entry without a matching map entry fails here.
TEST(CommandTableTest, ThePluginReceivesTheModulesRequestsAndTheAnswersToItsEvents) {
  const std::map<UINT, std::type_index> requests = {
      {7001, typeid(AttachReq)},
      {7002, typeid(ShutdownReq)},
      {7003, typeid(CreateControlReq)},
      {7004, typeid(CloseControlReq)},
      {7005, typeid(SetControlInfoReq)},
      {7006, typeid(GetControlSnapshootReq)},
      {7007, typeid(GetControlHWNDReq)},
      {7008, typeid(IeNavigateReq)},
      {7009, typeid(IeGetTitleReq)},
      {7612, typeid(IeCloseReq)},
      {7614, typeid(WebbrowserShowDevtoolsReq)},
      {7702, typeid(PageAnswerReq)},
      {7703, typeid(HostMessageReq)},
      {7704, typeid(RunScriptReq)},
  };
  // 7021 and 7701 both come back as the plain MessageRsp, which has no body.
  const std::map<UINT, std::type_index> answers = {
      {7021, typeid(MessageRsp)},
      {7503, typeid(IeStatusChangedRsp)},
      {7504, typeid(IeNewWindowRsp)},
      {7701, typeid(MessageRsp)},
  };
  // 0x80000000u + 7001 shows the high bit is not dropped before lookup: it must select nothing,
  // although 7001 selects AttachReq.
  std::vector<UINT> commands = {0, 1, 0x80000000u + 7001, 0xFFFFFFFFu};
  for (UINT command = 6900; command <= 7800; ++command) commands.push_back(command);
  for (UINT command : commands) {
    const auto wantRequest = requests.find(command);
    const auto wantAnswer = answers.find(command);
    // false asks for the request class; the call below passes true and asks for the answer class.
    EXPECT_EQ(TypeOf(CommandTable::NewMessage(command, false, Taker::kPlugin)),
              wantRequest == requests.end() ? std::nullopt : std::optional(wantRequest->second))
        << command;
    EXPECT_EQ(TypeOf(CommandTable::NewMessage(command, true, Taker::kPlugin)),
              wantAnswer == answers.end() ? std::nullopt : std::optional(wantAnswer->second))
        << command;
  }
}

}  // namespace
