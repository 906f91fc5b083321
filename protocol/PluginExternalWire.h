// Wire images of the plugin protocol messages: frame first, then the body at
// the offsets both processes rely on. The static_asserts pin every size and
// offset so that no compiler or padding change moves a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "MessageFrame.h"

namespace PluginExternal {

// Also the size of every controlId array, which starts at offset 24 after a request frame and at
// 28 after a response frame, so it always ends on an odd offset and the padding that follows
// brings the next field back to a 4-byte boundary.
constexpr std::size_t kControlIdSize = 33;  // at most 32 characters and a NUL
constexpr std::size_t kGroupNameSize = 16;
constexpr std::size_t kUrlSize = 260;
constexpr std::size_t kTitleSize = 260;
constexpr std::size_t kTooltipSize = 2049;
// Counted in char16_t units, so 'extra' takes 66 bytes on the wire.
constexpr std::size_t kNavigateExtraSize = 33;
// Text of page messages and scripts carried in the record itself; larger
// text travels in a named file mapping (PageText.h).
constexpr std::size_t kInlineTextSize = 12288;
// Size of TextField::mappingName; an empty name selects the inline 'data' array instead of a
// mapping.
constexpr std::size_t kTextMappingNameSize = 32;

namespace wire {

using std::int32_t;
using std::uint32_t;
using std::uint8_t;

// ---- requests and events (24-byte frame) ----

struct AttachReq {
  // Every record starts with its frame at offset 0, which the VISTRA_WIRE check below enforces, so
  // a receiver can read the frame before it knows the body type.
  MessageFrame head;
  // Starts at offset 24; with WriteFixedText at most 15 characters are stored, leaving the NUL.
  char groupName[kGroupNameSize];
};

struct CreateControlReq {
  MessageFrame head;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  // A fixed 32-bit field, so the layout is the same whatever the pointer width of either process.
  uint32_t parentWindow;
  uint32_t flags;
};

// CloseControlReq, GetControlSnapshootReq, GetControlHWNDReq, IeGetTitleReq,
// IeNewWindowEvent, RefreshPageReq.
struct ControlIdReq {
  MessageFrame head;
  char controlId[kControlIdSize];
  // 24 + 33 = 57; three explicit bytes make 60, so the compiler adds no padding of its own and the
  // asserted size holds.
  uint8_t padding[3];
};

struct SetControlInfoReq {
  MessageFrame head;
  char controlId[kControlIdSize];
  uint8_t padding[3];
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  uint32_t showCommand;
};

struct IeNavigateReq {
  MessageFrame head;
  char controlId[kControlIdSize];
  // One byte is enough here: 57 + 1 = 58 is even, the alignment char16_t needs.
  uint8_t padding;
  char16_t extra[kNavigateExtraSize];
  // 260 char16_t are 520 bytes: 124 + 520 = 644, the asserted size.
  char16_t url[kUrlSize];
};

struct WebbrowserShowDevtoolsReq {
  MessageFrame head;
  char controlId[kControlIdSize];
  // The flag takes offset 57, the first of the padding bytes other records use, so value1 still
  // falls on 60.
  uint8_t show;
  uint8_t padding[2];
  uint32_t value1;
  uint32_t value2;
};

struct StartupEvent {
  MessageFrame head;
  char groupName[kGroupNameSize];
  uint32_t processId;
};

struct IeStatusChangedEvent {
  MessageFrame head;
  char controlId[kControlIdSize];
  uint8_t padding[3];
  int32_t status;
  uint32_t replyFlag;
};

// WebbrowserCursorEvent, WebbrowserContextMenuEvent.
struct ControlValueEvent {
  MessageFrame head;
  char controlId[kControlIdSize];
  uint8_t padding[3];
  uint32_t value;
};

struct WebbrowserTooltipEvent {
  MessageFrame head;
  char controlId[kControlIdSize];
  // Starts at 57 with no gap because char needs no alignment; 57 + 2049 = 2106, and the two
  // padding bytes round the record to 2108.
  char text[kTooltipSize];
  uint8_t padding[2];
};

// The text of a page message, an answer, a host message or a script: 'length'
// bytes of UTF-8, in 'data' when 'mappingName' is empty, else at the start
// of the named file mapping.
struct TextField {
  // Byte count of the UTF-8 text; when it travels inline it must fit in 'data'.
  uint32_t length;
  char mappingName[kTextMappingNameSize];
  char data[kInlineTextSize];
};

struct PageMessageEvent {
  MessageFrame head;
  char controlId[kControlIdSize];
  uint8_t padding[3];
  uint32_t callId;
  // At offset 64, after callId at 60; the text is most of the record's size.
  TextField text;
};

struct PageAnswerReq {
  MessageFrame head;
  char controlId[kControlIdSize];
  uint8_t padding[3];
  uint32_t callId;
  uint32_t status;
  TextField text;
};

// HostMessageReq, RunScriptReq.
struct ControlTextReq {
  MessageFrame head;
  char controlId[kControlIdSize];
  uint8_t padding[3];
  TextField text;
};

// ---- responses (28-byte frame) ----

// CreateControlRsp, GetControlSnapshootRsp, IeNewWindowRsp.
struct ControlIdRsp {
  // The response frame is 28 bytes, so every body field here sits 4 bytes later than in the
  // matching request.
  ResponseFrame head;
  char controlId[kControlIdSize];
  uint8_t padding[3];
};

struct GetControlHWNDRsp {
  ResponseFrame head;
  uint32_t window;
};

struct IeGetTitleRsp {
  ResponseFrame head;
  // 28 + 260 × 2 = 548.
  char16_t title[kTitleSize];
};

struct IeCloseRsp {
  ResponseFrame head;
  // One byte at 28 plus three padding bytes gives the asserted 32.
  uint8_t closeFlag;
  uint8_t padding[3];
};

// IeStatusChangedRsp, WebbrowserEventRsp.
struct ControlValueRsp {
  ResponseFrame head;
  char controlId[kControlIdSize];
  uint8_t padding[3];
  int32_t value;
};

struct RunScriptRsp {
  ResponseFrame head;
  uint32_t status;
  TextField text;
};

// Checks that T can be copied as raw bytes, has the asserted size and has 'head' at offset 0;
// offsets of the other fields are checked one by one after each use.
#define VISTRA_WIRE(T, size)                                                      \
  static_assert(std::is_standard_layout_v<T> && std::is_trivially_copyable_v<T>); \
  static_assert(sizeof(T) == (size));                                             \
  static_assert(offsetof(T, head) == 0)

VISTRA_WIRE(AttachReq, 40);
static_assert(offsetof(AttachReq, groupName) == 24);

VISTRA_WIRE(CreateControlReq, 48);
static_assert(offsetof(CreateControlReq, x) == 24);
static_assert(offsetof(CreateControlReq, y) == 28);
static_assert(offsetof(CreateControlReq, width) == 32);
static_assert(offsetof(CreateControlReq, height) == 36);
static_assert(offsetof(CreateControlReq, parentWindow) == 40);
static_assert(offsetof(CreateControlReq, flags) == 44);

VISTRA_WIRE(ControlIdReq, 60);
static_assert(offsetof(ControlIdReq, controlId) == 24);
static_assert(offsetof(ControlIdReq, padding) == 57);

VISTRA_WIRE(SetControlInfoReq, 80);
static_assert(offsetof(SetControlInfoReq, controlId) == 24);
static_assert(offsetof(SetControlInfoReq, padding) == 57);
static_assert(offsetof(SetControlInfoReq, x) == 60);
static_assert(offsetof(SetControlInfoReq, y) == 64);
static_assert(offsetof(SetControlInfoReq, width) == 68);
static_assert(offsetof(SetControlInfoReq, height) == 72);
static_assert(offsetof(SetControlInfoReq, showCommand) == 76);

VISTRA_WIRE(IeNavigateReq, 644);
static_assert(offsetof(IeNavigateReq, controlId) == 24);
static_assert(offsetof(IeNavigateReq, padding) == 57);
static_assert(offsetof(IeNavigateReq, extra) == 58);
static_assert(offsetof(IeNavigateReq, url) == 124);

VISTRA_WIRE(WebbrowserShowDevtoolsReq, 68);
static_assert(offsetof(WebbrowserShowDevtoolsReq, controlId) == 24);
static_assert(offsetof(WebbrowserShowDevtoolsReq, show) == 57);
static_assert(offsetof(WebbrowserShowDevtoolsReq, padding) == 58);
static_assert(offsetof(WebbrowserShowDevtoolsReq, value1) == 60);
static_assert(offsetof(WebbrowserShowDevtoolsReq, value2) == 64);

VISTRA_WIRE(StartupEvent, 44);
static_assert(offsetof(StartupEvent, groupName) == 24);
static_assert(offsetof(StartupEvent, processId) == 40);

VISTRA_WIRE(IeStatusChangedEvent, 68);
static_assert(offsetof(IeStatusChangedEvent, controlId) == 24);
static_assert(offsetof(IeStatusChangedEvent, padding) == 57);
static_assert(offsetof(IeStatusChangedEvent, status) == 60);
static_assert(offsetof(IeStatusChangedEvent, replyFlag) == 64);

VISTRA_WIRE(ControlValueEvent, 64);
static_assert(offsetof(ControlValueEvent, controlId) == 24);
static_assert(offsetof(ControlValueEvent, padding) == 57);
static_assert(offsetof(ControlValueEvent, value) == 60);

VISTRA_WIRE(WebbrowserTooltipEvent, 2108);
static_assert(offsetof(WebbrowserTooltipEvent, controlId) == 24);
static_assert(offsetof(WebbrowserTooltipEvent, text) == 57);
static_assert(offsetof(WebbrowserTooltipEvent, padding) == 2106);

VISTRA_WIRE(ControlIdRsp, 64);
static_assert(offsetof(ControlIdRsp, controlId) == 28);
static_assert(offsetof(ControlIdRsp, padding) == 61);

VISTRA_WIRE(GetControlHWNDRsp, 32);
static_assert(offsetof(GetControlHWNDRsp, window) == 28);

VISTRA_WIRE(IeGetTitleRsp, 548);
static_assert(offsetof(IeGetTitleRsp, title) == 28);

VISTRA_WIRE(IeCloseRsp, 32);
static_assert(offsetof(IeCloseRsp, closeFlag) == 28);
static_assert(offsetof(IeCloseRsp, padding) == 29);

VISTRA_WIRE(ControlValueRsp, 68);
static_assert(offsetof(ControlValueRsp, controlId) == 28);
static_assert(offsetof(ControlValueRsp, padding) == 61);
static_assert(offsetof(ControlValueRsp, value) == 64);

static_assert(std::is_standard_layout_v<TextField> && std::is_trivially_copyable_v<TextField>);
// 4 (length) + 32 (mappingName) + 12288 (inline data) = 12324, with no padding because every part
// is a multiple of 4.
static_assert(sizeof(TextField) == 12324);
static_assert(offsetof(TextField, length) == 0);
static_assert(offsetof(TextField, mappingName) == 4);
static_assert(offsetof(TextField, data) == 36);

VISTRA_WIRE(PageMessageEvent, 12388);
static_assert(offsetof(PageMessageEvent, controlId) == 24);
static_assert(offsetof(PageMessageEvent, padding) == 57);
static_assert(offsetof(PageMessageEvent, callId) == 60);
static_assert(offsetof(PageMessageEvent, text) == 64);

VISTRA_WIRE(PageAnswerReq, 12392);
static_assert(offsetof(PageAnswerReq, controlId) == 24);
static_assert(offsetof(PageAnswerReq, padding) == 57);
static_assert(offsetof(PageAnswerReq, callId) == 60);
static_assert(offsetof(PageAnswerReq, status) == 64);
static_assert(offsetof(PageAnswerReq, text) == 68);

VISTRA_WIRE(ControlTextReq, 12384);
static_assert(offsetof(ControlTextReq, controlId) == 24);
static_assert(offsetof(ControlTextReq, padding) == 57);
static_assert(offsetof(ControlTextReq, text) == 60);

VISTRA_WIRE(RunScriptRsp, 12356);
static_assert(offsetof(RunScriptRsp, status) == 28);
static_assert(offsetof(RunScriptRsp, text) == 32);

// The node network carries at most 14000 bytes of data in one event.
static_assert(sizeof(PageAnswerReq) <= 14000 && sizeof(PageMessageEvent) <= 14000);

#undef VISTRA_WIRE

}  // namespace wire
}  // namespace PluginExternal
