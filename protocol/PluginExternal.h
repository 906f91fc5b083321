// Messages of the plugin protocol spoken between the module and the browser
// plugin process. Each class owns its wire image (PluginExternalWire.h);
// classes of equal layout share one template and differ in their command.
// Which class a received payload becomes, on either side, is CommandTable's.
//
// Building: `IeNavigateReq request(kNewRequest);` takes the next sequence
// number (UI thread); default construction gives an empty object that Parse
// fills. A response to send is built from the request it answers:
// `IeNewWindowRsp response(event);` (result 0).
//
// Text getters return at most the field's array, even when a peer sent no
// NUL; setters cut text to the field and report whether it fit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "INMessage.h"
#include "PageText.h"
#include "PluginExternalWire.h"
#include "WireMessage.h"
#include "WireText.h"

namespace PluginExternal {

enum Command : UINT {
  kAttach = 7001,
  kShutdown = 7002,
  kCreateControl = 7003,
  kCloseControl = 7004,
  kSetControlInfo = 7005,
  kGetControlSnapshoot = 7006,
  kGetControlHWND = 7007,
  kIeNavigate = 7008,
  kIeGetTitle = 7009,
  // The plugin's; the module sends no such request, and an answer has no body.
  kReservedPlainAnswer = 7010,
  kWebbrowserEventFirst = 7012,
  // A browser-event answer that the module lets pass unread.
  kWebbrowserEventSilent = 7013,
  kWebbrowserEventLast = 7018,
  kRefreshPage = 7021,
  // No class on either side; the module lets an answer pass unread.
  kReservedNoClass = 7022,
  kStartupEvent = 7501,
  kShutdownEvent = 7502,
  kIeStatusChanged = 7503,
  kIeNewWindow = 7504,
  kIeClose = 7612,
  kWebbrowserShowDevtools = 7614,
  kWebbrowserCursor = 7615,
  kWebbrowserTooltip = 7616,
  kWebbrowserContextMenu = 7617,
  kPageMessage = 7701,
  kPageAnswer = 7702,
  kHostMessage = 7703,
  kRunScript = 7704,
};

// Position of a CreateControlReq: the control is placed later.
constexpr INT kNoPosition = INT32_MIN;
// Bits of CreateControlReq's flags.
constexpr UINT kCreateFlagNoBorder = 1u << 0;
constexpr UINT kCreateFlagNoScroll = 1u << 1;
// SetControlInfoReq's show commands.
constexpr UINT kShowCommandHide = 0;
constexpr UINT kShowCommandShow = 5;

// Adds the control-id accessors to a message whose wire has 'controlId'.
template <class Base>
class WithControlId : public Base {
 public:
  using Base::Base;
  std::string GetControlId() const { return ReadFixedText(this->m_wire.controlId); }
  bool SetControlId(std::string_view id) { return WriteFixedText(this->m_wire.controlId, id); }
};

// ---- requests from the module ----

class AttachReq : public BodyRequest<kAttach, wire::AttachReq> {
 public:
  using BodyRequest::BodyRequest;
  std::string GetGroupName() const { return ReadFixedText(m_wire.groupName); }
  bool SetGroupName(std::string_view name) { return WriteFixedText(m_wire.groupName, name); }
};

using ShutdownReq = EmptyRequest<kShutdown>;

class CreateControlReq : public BodyRequest<kCreateControl, wire::CreateControlReq> {
 public:
  CreateControlReq() = default;
  // To send: no position yet (kNoPosition in all four), no parent, no flags.
  explicit CreateControlReq(NewRequestTag tag) : BodyRequest(tag) {
    SetBounds(kNoPosition, kNoPosition, kNoPosition, kNoPosition);
  }
  INT GetX() const { return m_wire.x; }
  INT GetY() const { return m_wire.y; }
  INT GetWidth() const { return m_wire.width; }
  INT GetHeight() const { return m_wire.height; }
  void SetBounds(INT x, INT y, INT width, INT height);
  HWND GetParentWindow() const { return ValueToHandle(m_wire.parentWindow); }
  void SetParentWindow(HWND window) { m_wire.parentWindow = HandleToValue(window); }
  UINT GetFlags() const { return m_wire.flags; }
  void SetFlags(UINT flags) { m_wire.flags = flags; }
};

template <UINT Command>
using ControlIdRequest = WithControlId<BodyRequest<Command, wire::ControlIdReq>>;

using CloseControlReq = ControlIdRequest<kCloseControl>;
using GetControlSnapshootReq = ControlIdRequest<kGetControlSnapshoot>;
using GetControlHWNDReq = ControlIdRequest<kGetControlHWND>;
using IeGetTitleReq = ControlIdRequest<kIeGetTitle>;

class SetControlInfoReq
    : public WithControlId<BodyRequest<kSetControlInfo, wire::SetControlInfoReq>> {
 public:
  using WithControlId::WithControlId;
  INT GetX() const { return m_wire.x; }
  INT GetY() const { return m_wire.y; }
  INT GetWidth() const { return m_wire.width; }
  INT GetHeight() const { return m_wire.height; }
  void SetBounds(INT x, INT y, INT width, INT height);
  UINT GetShowCommand() const { return m_wire.showCommand; }
  void SetShowCommand(UINT command) { m_wire.showCommand = command; }
};

class IeNavigateReq : public WithControlId<BodyRequest<kIeNavigate, wire::IeNavigateReq>> {
 public:
  using WithControlId::WithControlId;
  std::u16string GetUrl() const { return ReadFixedText(m_wire.url); }
  bool SetUrl(std::u16string_view url) { return WriteFixedText(m_wire.url, url); }
  // Passed on to the plugin; the module leaves it empty.
  std::u16string GetExtra() const { return ReadFixedText(m_wire.extra); }
  bool SetExtra(std::u16string_view text) { return WriteFixedText(m_wire.extra, text); }
};

using IeCloseReq = EmptyRequest<kIeClose>;

class WebbrowserShowDevtoolsReq
    : public WithControlId<BodyRequest<kWebbrowserShowDevtools, wire::WebbrowserShowDevtoolsReq>> {
 public:
  WebbrowserShowDevtoolsReq() = default;
  // To send: show flag 1, both values 0.
  explicit WebbrowserShowDevtoolsReq(NewRequestTag tag) : WithControlId(tag) { m_wire.show = 1; }
  bool GetShow() const { return m_wire.show != 0; }
  void SetShow(bool show) { m_wire.show = show ? 1 : 0; }
  UINT GetValue1() const { return m_wire.value1; }
  UINT GetValue2() const { return m_wire.value2; }
  void SetValues(UINT value1, UINT value2);
};

// ---- events and requests from the plugin ----

class StartupEvent : public BodyRequest<kStartupEvent, wire::StartupEvent> {
 public:
  using BodyRequest::BodyRequest;
  std::string GetGroupName() const { return ReadFixedText(m_wire.groupName); }
  bool SetGroupName(std::string_view name) { return WriteFixedText(m_wire.groupName, name); }
  DWORD GetProcessId() const { return m_wire.processId; }
  void SetProcessId(DWORD processId) { m_wire.processId = processId; }
};

using ShutdownEvent = EmptyRequest<kShutdownEvent>;

class IeStatusChangedEvent
    : public WithControlId<BodyRequest<kIeStatusChanged, wire::IeStatusChangedEvent>> {
 public:
  using WithControlId::WithControlId;
  INT GetStatus() const { return m_wire.status; }
  void SetStatus(INT status) { m_wire.status = status; }
  // Set: the plugin expects an IeStatusChangedRsp.
  bool GetReplyFlag() const { return m_wire.replyFlag != 0; }
  void SetReplyFlag(bool reply) { m_wire.replyFlag = reply ? 1 : 0; }
};

using IeNewWindowEvent = ControlIdRequest<kIeNewWindow>;
using RefreshPageReq = ControlIdRequest<kRefreshPage>;

template <UINT Command>
class ControlValueEvent : public WithControlId<BodyRequest<Command, wire::ControlValueEvent>> {
 public:
  using WithControlId<BodyRequest<Command, wire::ControlValueEvent>>::WithControlId;
  UINT GetValue() const { return this->m_wire.value; }
  void SetValue(UINT value) { this->m_wire.value = value; }
};

using WebbrowserCursorEvent = ControlValueEvent<kWebbrowserCursor>;
using WebbrowserContextMenuEvent = ControlValueEvent<kWebbrowserContextMenu>;

class WebbrowserTooltipEvent
    : public WithControlId<BodyRequest<kWebbrowserTooltip, wire::WebbrowserTooltipEvent>> {
 public:
  using WithControlId::WithControlId;
  std::string GetText() const { return ReadFixedText(m_wire.text); }
  bool SetText(std::string_view text) { return WriteFixedText(m_wire.text, text); }
};

// ---- page messages and scripts ----

// Results of the plain answers to the page-message records.
constexpr INT kPageMessageTaken = 0;           // 7701: a handler took it; 7702, 7703: delivered
constexpr INT kPageMessageNoHandler = 1;       // 7701: no handler for that view
constexpr INT kPageMessageUnknownControl = 1;  // 7702, 7703, 7704: no such control
constexpr INT kPageMessageRefused = 2;         // too large, not UTF-8, a bad mapping, no room
constexpr INT kPageMessageNoSuchCall = 3;      // 7702: no call of that id waits (settled already)

// Adds the text accessors to a message whose wire has a TextField 'text'.
template <class Base>
class WithText : public Base {
 public:
  using Base::Base;
  // Puts 'text' in (inline or into a mapping 'mapping' then holds).
  PageText::Refusal PutText(std::string_view text, PageTextMapping& mapping) {
    return PageText::Put(this->m_wire.text, text, mapping);
  }
  std::optional<std::string> TakeText(PageText::Refusal* why = nullptr) const {
    return PageText::Take(this->m_wire.text, why);
  }
  UINT GetTextLength() const { return this->m_wire.text.length; }
  std::string GetMappingName() const { return ReadFixedText(this->m_wire.text.mappingName); }
};

// A page's message to the host (plugin -> module). Call id 0: a post; else a
// call that waits for a PageAnswerReq with that id. Answered with a plain
// MessageRsp (PageMessageResult), which also tells the plugin it may let the
// mapping go.
class PageMessageEvent
    : public WithText<WithControlId<BodyRequest<kPageMessage, wire::PageMessageEvent>>> {
 public:
  using WithText::WithText;
  UINT GetCallId() const { return m_wire.callId; }
  void SetCallId(UINT callId) { m_wire.callId = callId; }

  // The text once the module has read it (it may come from a mapping the
  // plugin lets go after the answer); not part of the wire image.
  void KeepText(std::string text) { m_kept = std::move(text); }
  const std::optional<std::string>& KeptText() const { return m_kept; }

 private:
  std::optional<std::string> m_kept;
};

// The host's answer to a page's call (module -> plugin): status 0 resolves
// the page's promise with the text, 1 rejects it with the text as the
// error's message.
class PageAnswerReq
    : public WithText<WithControlId<BodyRequest<kPageAnswer, wire::PageAnswerReq>>> {
 public:
  static constexpr UINT kStatusOk = 0;
  static constexpr UINT kStatusError = 1;

  using WithText::WithText;
  UINT GetCallId() const { return m_wire.callId; }
  void SetCallId(UINT callId) { m_wire.callId = callId; }
  UINT GetStatus() const { return m_wire.status; }
  void SetStatus(UINT status) { m_wire.status = status; }
};

template <UINT Command>
using ControlTextRequest = WithText<WithControlId<BodyRequest<Command, wire::ControlTextReq>>>;

// A message of the host for the page's 'message' listeners (module -> plugin).
using HostMessageReq = ControlTextRequest<kHostMessage>;
// A script to run in the page (module -> plugin); answered by RunScriptRsp.
using RunScriptReq = ControlTextRequest<kRunScript>;

// The outcome of a RunScriptReq. The frame's result is a PageMessageResult
// (0, or 1 for an unknown control, 2 for a refused script); the status says
// what the text is.
class RunScriptRsp : public WithText<BodyResponse<kRunScript, wire::RunScriptRsp>> {
 public:
  static constexpr UINT kStatusJson = 0;          // the script's value as JSON
  static constexpr UINT kStatusScriptError = 1;   // the exception's message
  static constexpr UINT kStatusNotSupported = 2;  // the engine runs no script

  using WithText::WithText;
  UINT GetStatus() const { return m_wire.status; }
  void SetStatus(UINT status) { m_wire.status = status; }
};

// ---- responses ----

template <UINT Answers>
using ControlIdResponse = WithControlId<BodyResponse<Answers, wire::ControlIdRsp>>;

using CreateControlRsp = ControlIdResponse<kCreateControl>;
// The control id field names what snapshot mode reads.
using GetControlSnapshootRsp = ControlIdResponse<kGetControlSnapshoot>;
using IeNewWindowRsp = ControlIdResponse<kIeNewWindow>;

class GetControlHWNDRsp : public BodyResponse<kGetControlHWND, wire::GetControlHWNDRsp> {
 public:
  using BodyResponse::BodyResponse;
  HWND GetWindow() const { return ValueToHandle(m_wire.window); }
  void SetWindow(HWND window) { m_wire.window = HandleToValue(window); }
};

class IeGetTitleRsp : public BodyResponse<kIeGetTitle, wire::IeGetTitleRsp> {
 public:
  using BodyResponse::BodyResponse;
  std::u16string GetTitle() const { return ReadFixedText(m_wire.title); }
  bool SetTitle(std::u16string_view title) { return WriteFixedText(m_wire.title, title); }
};

class IeCloseRsp : public BodyResponse<kIeClose, wire::IeCloseRsp> {
 public:
  using BodyResponse::BodyResponse;
  // Set: the pages may close.
  bool GetCloseFlag() const { return m_wire.closeFlag != 0; }
  void SetCloseFlag(bool close) { m_wire.closeFlag = close ? 1 : 0; }
};

template <UINT Answers>
class ControlValueResponse : public WithControlId<BodyResponse<Answers, wire::ControlValueRsp>> {
 public:
  using WithControlId<BodyResponse<Answers, wire::ControlValueRsp>>::WithControlId;
  INT GetValue() const { return this->m_wire.value; }
  void SetValue(INT value) { this->m_wire.value = value; }
};

using IeStatusChangedRsp = ControlValueResponse<kIeStatusChanged>;
// Answers every command from kWebbrowserEventFirst to kWebbrowserEventLast.
using WebbrowserEventRsp = ControlValueResponse<kWebbrowserEventFirst>;

}  // namespace PluginExternal
