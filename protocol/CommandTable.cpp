/*
 * Maps each protocol command to factory functions for its request or event class and for its
 * answer class, each with a bit mask of the sides allowed to receive it. NewMessage scans the rows
 * in order and stops at the first row whose command or range covers the number. It builds the
 * object only when that direction has a factory and the asking side's bit is set. Nothing is
 * stored between calls.
 */
#include "CommandTable.h"

#include "PluginExternal.h"

namespace PluginExternal {

namespace {

using Maker = std::unique_ptr<INMessage> (*)();

// Each instantiation is a plain function pointer, which lets the rows hold no state and keeps the
// table constexpr.
template <class Message>
std::unique_ptr<INMessage> Make() {
  return std::make_unique<Message>();
}

// Sides that receive a message, as bits.
constexpr unsigned kNobody = 0;
// Bit positions follow Taker's order: kModule gives 1, kPlugin gives 2, and kBoth gives 3.
constexpr unsigned kModule = 1u << static_cast<unsigned>(Taker::kModule);
constexpr unsigned kPlugin = 1u << static_cast<unsigned>(Taker::kPlugin);
constexpr unsigned kBoth = kModule | kPlugin;

struct Row {
  UINT command;
  Maker request;  // the request or event; null when there is none
  unsigned requestTakers;
  Maker answer;  // null when nobody answers
  unsigned answerTakers;
  // A value of 0 means a single-command row. For example, the browser-event row covers 7012..7018,
  // so 7013 and 7018 both build WebbrowserEventRsp.
  UINT through = 0;  // the row covers command..through when set

  bool Covers(UINT value) const {
    // The 'through != 0' test keeps single-command rows from matching anything but their own
    // number.
    return value == command || (through != 0 && value >= command && value <= through);
  }
};

// clang-format off
constexpr Row kRows[] = {
    // command                request or event                  taken by answer                        taken by
    {kAttach,                 Make<AttachReq>,                  kPlugin, Make<MessageRsp>,             kModule},
    {kShutdown,               Make<ShutdownReq>,                kPlugin, Make<MessageRsp>,             kModule},
    {kCreateControl,          Make<CreateControlReq>,           kPlugin, Make<CreateControlRsp>,       kModule},
    {kCloseControl,           Make<CloseControlReq>,            kPlugin, Make<MessageRsp>,             kModule},
    {kSetControlInfo,         Make<SetControlInfoReq>,          kPlugin, Make<MessageRsp>,             kModule},
    {kGetControlSnapshoot,    Make<GetControlSnapshootReq>,     kPlugin, Make<GetControlSnapshootRsp>, kModule},
    {kGetControlHWND,         Make<GetControlHWNDReq>,          kPlugin, Make<GetControlHWNDRsp>,      kModule},
    {kIeNavigate,             Make<IeNavigateReq>,              kPlugin, Make<MessageRsp>,             kModule},
    {kIeGetTitle,             Make<IeGetTitleReq>,              kPlugin, Make<IeGetTitleRsp>,          kModule},
    {kReservedPlainAnswer,    nullptr,                          kNobody, Make<MessageRsp>,             kModule},
    {kWebbrowserEventFirst,   nullptr,                          kNobody, Make<WebbrowserEventRsp>,     kModule,
     kWebbrowserEventLast},
    {kRefreshPage,            Make<RefreshPageReq>,             kModule, Make<MessageRsp>,             kBoth},
    {kStartupEvent,           Make<StartupEvent>,               kModule, nullptr,                      kNobody},
    {kShutdownEvent,          Make<ShutdownEvent>,              kModule, nullptr,                      kNobody},
    {kIeStatusChanged,        Make<IeStatusChangedEvent>,       kModule, Make<IeStatusChangedRsp>,     kPlugin},
    {kIeNewWindow,            Make<IeNewWindowEvent>,           kModule, Make<IeNewWindowRsp>,         kPlugin},
    // The module asks the plugin; the plugin's own asking goes to the kernel modules.
    {kIeClose,                Make<IeCloseReq>,                 kBoth,   Make<IeCloseRsp>,             kModule},
    {kWebbrowserShowDevtools, Make<WebbrowserShowDevtoolsReq>,  kPlugin, nullptr,                      kNobody},
    {kWebbrowserCursor,       Make<WebbrowserCursorEvent>,      kModule, nullptr,                      kNobody},
    {kWebbrowserTooltip,      Make<WebbrowserTooltipEvent>,     kModule, nullptr,                      kNobody},
    {kWebbrowserContextMenu,  Make<WebbrowserContextMenuEvent>, kModule, nullptr,                      kNobody},
    {kPageMessage,            Make<PageMessageEvent>,           kModule, Make<MessageRsp>,             kPlugin},
    {kPageAnswer,             Make<PageAnswerReq>,              kPlugin, Make<MessageRsp>,             kModule},
    {kHostMessage,            Make<HostMessageReq>,             kPlugin, Make<MessageRsp>,             kModule},
    {kRunScript,              Make<RunScriptReq>,               kPlugin, Make<RunScriptRsp>,           kModule},
};
// clang-format on

}  // namespace

std::unique_ptr<INMessage> CommandTable::NewMessage(UINT command, bool isResponse, Taker taker) {
  // This uses the same bit scheme as the row masks. Taker::kPlugin gives 2, which kBoth (3)
  // contains and kModule (1) lacks.
  const unsigned side = 1u << static_cast<unsigned>(taker);
  for (const Row& row : kRows) {
    if (!row.Covers(command)) continue;
    const Maker make = isResponse ? row.answer : row.request;
    const unsigned takers = isResponse ? row.answerTakers : row.requestTakers;
    // The first covering row decides, and later rows are never consulted. For example,
    // NewMessage(kIeClose, false, kModule) builds an IeCloseReq because kBoth includes the module,
    // while any answer to kStartupEvent is null because that row has no answer factory.
    return make && (takers & side) ? make() : nullptr;
  }
  // A command in no row, such as kReservedNoClass (7022), gives null in both directions for both
  // sides.
  return nullptr;
}

}  // namespace PluginExternal
