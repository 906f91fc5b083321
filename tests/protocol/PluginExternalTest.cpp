// Every plugin protocol message: class, command, size, body bytes at their
// wire offsets, and a round trip back through the factory (or Parse, for
// messages the module only sends) to the same fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <typeindex>

#include "MessageFactory.h"
#include "PluginExternal.h"
#include "ProtocolTestUtil.h"

using namespace prototest;
using namespace PluginExternal;
using namespace std::literals;

namespace {

constexpr char kId[] = "C0123456789abcdefghijklmnopqrstu";  // 32 characters: the field's limit
// sizeof counts the NUL, so kControlIdSize is 33 and a 32-character id fills the field together
// with its terminator.
static_assert(sizeof kId == kControlIdSize);
// 15 characters: the 16-byte group field (bytes 24 to 39) holds them with a NUL. A 16-character
// name is refused at the end of the file.
constexpr char kGroup[] = "GROUP0000004321";
constexpr char16_t kUrl[] = u"https://example.com/\u9875\u9762?q=1";
constexpr char16_t kTitle[] = u"\u6807\u9898 - Title";
// The body functions expect the handle as the 32-bit value 0x7F001234 at its wire offset, so the
// handle travels in 4 bytes.
const HWND kWindow = ValueToHandle(0x7F001234);

// Who sends the message; the module's factory takes what the plugin sends.
enum class Role { kModuleRequests, kPluginSends, kModuleAnswers, kPluginAnswers };

// A description of one message. Its role decides both the response flag the frame must carry and
// how the round trip reads the bytes back.
struct Case {
  const char* name;
  UINT command;
  UINT size;
  // kModuleRequests and kModuleAnswers are read back by Parse on an empty object. kPluginSends and
  // kPluginAnswers go through MessageFactory::CreateMessage.
  Role role;
  std::type_index type;
  std::function<std::unique_ptr<INMessage>()> build;  // filled, ready to send
  std::function<void(Bytes&)> body;                   // the same body, by wire offset
  std::function<std::unique_ptr<INMessage>()> empty;  // for receiving
  // Checks the getters of the read-back object against what build set.
  std::function<void(const INMessage&)> expectFields;
};

// Returns the dynamic type behind the reference, for comparison with Case::type.
std::type_index TypeOf(const INMessage& message) { return typeid(message); }

// Lets gtest print a Case by its name in failure messages and parameter listings.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

template <class T>
const T& As(const INMessage& message) {
  // A reference dynamic_cast throws std::bad_cast on a wrong class, so a mismatch fails the test
  // instead of reading the wrong object.
  return dynamic_cast<const T&>(message);
}

template <class T>
std::function<std::unique_ptr<INMessage>()> Empty() {
  // Default construction, as for a message about to be received: command and sequence are zero.
  return [] { return std::make_unique<T>(); };
}

void ControlIdBody(Bytes& bytes, size_t offset) { PutText(bytes, offset, kId); }

// ---- the records of page messages: inline text (a mapping is PageTextTest's) ----

constexpr std::string_view kText = "caf\xc3\xa9 \xe2\x82\xac\0end"sv;  // NUL inside

// The 32 bytes between the length and the text are the mapping name. Left zero, they name no
// mapping, so the text is inline. The length counts kText's inner NUL and the bytes after it. In
// each page message here the record spans 12388 - 64 = 12324 bytes.
void TextBody(Bytes& b, size_t offset) {
  Put32(b, offset, static_cast<uint32_t>(kText.size()));
  PutText(b, offset + 36, kText);
}

template <class T>
void ExpectText(const INMessage& m) {
  // TakeText must give back the whole of kText, including its inner NUL, so the text is carried by
  // its length and not by a terminator.
  EXPECT_EQ(As<T>(m).TakeText(), std::string(kText));
  EXPECT_EQ(As<T>(m).GetMappingName(), "");
}

template <class T>
void PutTextInto(T& message) {
  PageTextMapping mapping;
  EXPECT_EQ(message.PutText(kText, mapping), PageText::Refusal::kNone);
  EXPECT_FALSE(mapping.Held());
}

void AddPageMessages(std::vector<Case>& cases) {
  // 12388 bytes: the 24-byte frame, the 33-byte id with 3 bytes of padding, the call id at 60 and
  // the text record from 64.
  cases.push_back({"PageMessageEvent", 7701, 12388, Role::kPluginSends, typeid(PageMessageEvent),
                   [] {
                     auto m = std::make_unique<PageMessageEvent>(kNewRequest);
                     m->SetControlId(kId);
                     m->SetCallId(0x01020304);
                     PutTextInto(*m);
                     return m;
                   },
                   [](Bytes& b) {
                     ControlIdBody(b, 24);
                     Put32(b, 60, 0x01020304);
                     TextBody(b, 64);
                   },
                   Empty<PageMessageEvent>(),
                   [](const INMessage& m) {
                     EXPECT_EQ(As<PageMessageEvent>(m).GetControlId(), kId);
                     EXPECT_EQ(As<PageMessageEvent>(m).GetCallId(), 0x01020304u);
                     ExpectText<PageMessageEvent>(m);
                   }});
  // 12392 bytes, 4 more than PageMessageEvent, to make room for the status word at 64.
  cases.push_back({"PageAnswerReq", 7702, 12392, Role::kModuleRequests, typeid(PageAnswerReq),
                   [] {
                     auto m = std::make_unique<PageAnswerReq>(kNewRequest);
                     m->SetControlId(kId);
                     m->SetCallId(77);
                     // kStatusError goes on the wire as 1 at offset 64, before the text record at
                     // 68.
                     m->SetStatus(PageAnswerReq::kStatusError);
                     PutTextInto(*m);
                     return m;
                   },
                   [](Bytes& b) {
                     ControlIdBody(b, 24);
                     Put32(b, 60, 77);
                     Put32(b, 64, 1);
                     TextBody(b, 68);
                   },
                   Empty<PageAnswerReq>(),
                   [](const INMessage& m) {
                     EXPECT_EQ(As<PageAnswerReq>(m).GetCallId(), 77u);
                     EXPECT_EQ(As<PageAnswerReq>(m).GetStatus(), PageAnswerReq::kStatusError);
                     ExpectText<PageAnswerReq>(m);
                   }});
  // The tag's type_identity carries the message class into the generic lambda, so one body serves
  // each class with this layout. The layout is 60 bytes of frame and id, then the record, for
  // 12384 bytes in all.
  auto controlTextCase = [](const char* name, UINT command, auto tag) {
    using T = typename decltype(tag)::type;
    return Case{name,
                command,
                12384,
                Role::kModuleRequests,
                typeid(T),
                [] {
                  auto m = std::make_unique<T>(kNewRequest);
                  m->SetControlId(kId);
                  PutTextInto(*m);
                  return m;
                },
                [](Bytes& b) {
                  ControlIdBody(b, 24);
                  TextBody(b, 60);
                },
                Empty<T>(),
                [](const INMessage& m) {
                  EXPECT_EQ(As<T>(m).GetControlId(), kId);
                  ExpectText<T>(m);
                }};
  };
  // HostMessageReq and RunScriptReq share this layout and differ only in command.
  cases.push_back(controlTextCase("HostMessageReq", 7703, std::type_identity<HostMessageReq>{}));
  cases.push_back(controlTextCase("RunScriptReq", 7704, std::type_identity<RunScriptReq>{}));
  cases.push_back({"RunScriptRsp", 7704, 12356, Role::kPluginAnswers, typeid(RunScriptRsp),
                   [] {
                     // The response takes command 7704 and the sequence of the RunScriptReq it
                     // answers. Its status follows the result at 28, with kStatusNotSupported
                     // written as 2.
                     auto m = std::make_unique<RunScriptRsp>(RunScriptReq(kNewRequest));
                     m->SetStatus(RunScriptRsp::kStatusNotSupported);
                     PutTextInto(*m);
                     return m;
                   },
                   [](Bytes& b) {
                     Put32(b, 28, 2);
                     TextBody(b, 32);
                   },
                   Empty<RunScriptRsp>(),
                   [](const INMessage& m) {
                     EXPECT_EQ(As<RunScriptRsp>(m).GetStatus(), RunScriptRsp::kStatusNotSupported);
                     ExpectText<RunScriptRsp>(m);
                   }});
}

// The cases are grouped as requests from the module, events from the plugin and responses, with
// the page messages added last.
std::vector<Case> AllMessages() {
  std::vector<Case> cases;
  // ---- requests from the module ----
  cases.push_back({"AttachReq", 7001, 40, Role::kModuleRequests, typeid(AttachReq),
                   [] {
                     // AttachReq is 40 bytes: the frame and the 16-byte group name.
                     auto m = std::make_unique<AttachReq>(kNewRequest);
                     m->SetGroupName(kGroup);
                     return m;
                   },
                   [](Bytes& b) { PutText(b, 24, kGroup); }, Empty<AttachReq>(),
                   [](const INMessage& m) { EXPECT_EQ(As<AttachReq>(m).GetGroupName(), kGroup); }});
  // Header only: 24 bytes with an empty body.
  cases.push_back({"ShutdownReq", 7002, 24, Role::kModuleRequests, typeid(ShutdownReq),
                   [] { return std::make_unique<ShutdownReq>(kNewRequest); }, [](Bytes&) {},
                   Empty<ShutdownReq>(), [](const INMessage&) {}});
  // 48 bytes: x, y, width and height at 24 to 36, the parent window at 40 and the flags at 44. The
  // two flags together are written as 3.
  cases.push_back({"CreateControlReq", 7003, 48, Role::kModuleRequests, typeid(CreateControlReq),
                   [] {
                     auto m = std::make_unique<CreateControlReq>(kNewRequest);
                     m->SetBounds(-1, 2, 300, 400);
                     m->SetParentWindow(kWindow);
                     m->SetFlags(kCreateFlagNoBorder | kCreateFlagNoScroll);
                     return m;
                   },
                   [](Bytes& b) {
                     Put32(b, 24, static_cast<uint32_t>(-1));
                     Put32(b, 28, 2);
                     Put32(b, 32, 300);
                     Put32(b, 36, 400);
                     Put32(b, 40, 0x7F001234);
                     Put32(b, 44, 3);
                   },
                   Empty<CreateControlReq>(),
                   [](const INMessage& m) {
                     const auto& r = As<CreateControlReq>(m);
                     EXPECT_EQ(r.GetX(), -1);
                     EXPECT_EQ(r.GetY(), 2);
                     EXPECT_EQ(r.GetWidth(), 300);
                     EXPECT_EQ(r.GetHeight(), 400);
                     EXPECT_EQ(r.GetParentWindow(), kWindow);
                     EXPECT_EQ(r.GetFlags(), 3u);
                   }});
  // The control-id requests and events share one layout.
  auto controlIdCase = [](const char* name, UINT command, Role role, std::type_index type,
                          auto tag) {
    using T = typename decltype(tag)::type;
    // 60 bytes: the 24-byte frame, the 33-byte id at 24 and 3 bytes of padding.
    return Case{name,
                command,
                60,
                role,
                type,
                [] {
                  auto m = std::make_unique<T>(kNewRequest);
                  m->SetControlId(kId);
                  return m;
                },
                [](Bytes& b) { ControlIdBody(b, 24); },
                Empty<T>(),
                [](const INMessage& m) { EXPECT_EQ(As<T>(m).GetControlId(), kId); }};
  };
  cases.push_back(controlIdCase("CloseControlReq", 7004, Role::kModuleRequests,
                                typeid(CloseControlReq), std::type_identity<CloseControlReq>{}));
  cases.push_back(controlIdCase("GetControlSnapshootReq", 7006, Role::kModuleRequests,
                                typeid(GetControlSnapshootReq),
                                std::type_identity<GetControlSnapshootReq>{}));
  cases.push_back(controlIdCase("GetControlHWNDReq", 7007, Role::kModuleRequests,
                                typeid(GetControlHWNDReq),
                                std::type_identity<GetControlHWNDReq>{}));
  cases.push_back(controlIdCase("IeGetTitleReq", 7009, Role::kModuleRequests, typeid(IeGetTitleReq),
                                std::type_identity<IeGetTitleReq>{}));
  // IeNewWindowEvent and RefreshPageReq share the id layout but are kPluginSends, so their round
  // trip goes through the factory.
  cases.push_back(controlIdCase("IeNewWindowEvent", 7504, Role::kPluginSends,
                                typeid(IeNewWindowEvent), std::type_identity<IeNewWindowEvent>{}));
  cases.push_back(controlIdCase("RefreshPageReq", 7021, Role::kPluginSends, typeid(RefreshPageReq),
                                std::type_identity<RefreshPageReq>{}));
  // 80 bytes: the id layout's 60 plus five 32-bit fields. kShowCommandShow sits on the wire as 5.
  cases.push_back({"SetControlInfoReq", 7005, 80, Role::kModuleRequests, typeid(SetControlInfoReq),
                   [] {
                     auto m = std::make_unique<SetControlInfoReq>(kNewRequest);
                     m->SetControlId(kId);
                     m->SetBounds(10, -20, 640, 480);
                     m->SetShowCommand(kShowCommandShow);
                     return m;
                   },
                   [](Bytes& b) {
                     ControlIdBody(b, 24);
                     Put32(b, 60, 10);
                     Put32(b, 64, static_cast<uint32_t>(-20));
                     Put32(b, 68, 640);
                     Put32(b, 72, 480);
                     Put32(b, 76, 5);
                   },
                   Empty<SetControlInfoReq>(),
                   [](const INMessage& m) {
                     const auto& r = As<SetControlInfoReq>(m);
                     EXPECT_EQ(r.GetControlId(), kId);
                     EXPECT_EQ(r.GetX(), 10);
                     EXPECT_EQ(r.GetY(), -20);
                     EXPECT_EQ(r.GetWidth(), 640);
                     EXPECT_EQ(r.GetHeight(), 480);
                     EXPECT_EQ(r.GetShowCommand(), 5u);
                   }});
  // 644 bytes: the id ends at 57, the UTF-16 extra runs from 58 to 124 (33 units) and the URL from
  // 124 to 644 (260 units).
  cases.push_back({"IeNavigateReq", 7008, 644, Role::kModuleRequests, typeid(IeNavigateReq),
                   [] {
                     auto m = std::make_unique<IeNavigateReq>(kNewRequest);
                     m->SetControlId(kId);
                     m->SetExtra(u"x");
                     m->SetUrl(kUrl);
                     return m;
                   },
                   [](Bytes& b) {
                     ControlIdBody(b, 24);
                     PutText(b, 58, std::u16string_view(u"x"));
                     PutText(b, 124, std::u16string_view(kUrl));
                   },
                   Empty<IeNavigateReq>(),
                   [](const INMessage& m) {
                     const auto& r = As<IeNavigateReq>(m);
                     EXPECT_EQ(r.GetControlId(), kId);
                     EXPECT_EQ(r.GetExtra(), u"x");
                     EXPECT_EQ(r.GetUrl(), kUrl);
                   }});
  // The plugin sends this with no body, so the factory must accept the bare 24-byte frame under
  // 7612.
  cases.push_back({"IeCloseReq", 7612, 24, Role::kPluginSends, typeid(IeCloseReq),
                   [] { return std::make_unique<IeCloseReq>(kNewRequest); }, [](Bytes&) {},
                   Empty<IeCloseReq>(), [](const INMessage&) {}});
  // 68 bytes: the show byte at 57 right after the id, then two 32-bit values at 60 and 64. build
  // never sets show, yet the byte is 1 because a new request starts with show set.
  cases.push_back({"WebbrowserShowDevtoolsReq", 7614, 68, Role::kModuleRequests,
                   typeid(WebbrowserShowDevtoolsReq),
                   [] {
                     auto m = std::make_unique<WebbrowserShowDevtoolsReq>(kNewRequest);
                     m->SetControlId(kId);
                     m->SetValues(0xA1B2C3D4, 7);
                     return m;
                   },
                   [](Bytes& b) {
                     ControlIdBody(b, 24);
                     Put8(b, 57, 1);
                     Put32(b, 60, 0xA1B2C3D4);
                     Put32(b, 64, 7);
                   },
                   Empty<WebbrowserShowDevtoolsReq>(),
                   [](const INMessage& m) {
                     const auto& r = As<WebbrowserShowDevtoolsReq>(m);
                     EXPECT_EQ(r.GetControlId(), kId);
                     EXPECT_TRUE(r.GetShow());
                     EXPECT_EQ(r.GetValue1(), 0xA1B2C3D4u);
                     EXPECT_EQ(r.GetValue2(), 7u);
                   }});
  // ---- events from the plugin ----
  cases.push_back({"StartupEvent", 7501, 44, Role::kPluginSends, typeid(StartupEvent),
                   [] {
                     // 44 bytes: the group name at 24 to 40 and the process id at 40.
                     auto m = std::make_unique<StartupEvent>(kNewRequest);
                     m->SetGroupName(kGroup);
                     m->SetProcessId(0x12345678);
                     return m;
                   },
                   [](Bytes& b) {
                     PutText(b, 24, kGroup);
                     Put32(b, 40, 0x12345678);
                   },
                   Empty<StartupEvent>(),
                   [](const INMessage& m) {
                     EXPECT_EQ(As<StartupEvent>(m).GetGroupName(), kGroup);
                     EXPECT_EQ(As<StartupEvent>(m).GetProcessId(), 0x12345678u);
                   }});
  cases.push_back({"ShutdownEvent", 7502, 24, Role::kPluginSends, typeid(ShutdownEvent),
                   [] { return std::make_unique<ShutdownEvent>(kNewRequest); }, [](Bytes&) {},
                   Empty<ShutdownEvent>(), [](const INMessage&) {}});
  // 68 bytes: the signed status at 60 and the reply flag as a 32-bit 1 at 64.
  cases.push_back({"IeStatusChangedEvent", 7503, 68, Role::kPluginSends,
                   typeid(IeStatusChangedEvent),
                   [] {
                     auto m = std::make_unique<IeStatusChangedEvent>(kNewRequest);
                     m->SetControlId(kId);
                     m->SetStatus(-3);
                     m->SetReplyFlag(true);
                     return m;
                   },
                   [](Bytes& b) {
                     ControlIdBody(b, 24);
                     Put32(b, 60, static_cast<uint32_t>(-3));
                     Put32(b, 64, 1);
                   },
                   Empty<IeStatusChangedEvent>(),
                   [](const INMessage& m) {
                     const auto& r = As<IeStatusChangedEvent>(m);
                     EXPECT_EQ(r.GetControlId(), kId);
                     EXPECT_EQ(r.GetStatus(), -3);
                     EXPECT_TRUE(r.GetReplyFlag());
                   }});
  // 64 bytes: the id layout plus one 32-bit value at 60. The type arrives as a type_info and
  // becomes a type_index inside Case.
  auto controlValueCase = [](const char* name, UINT command, const std::type_info& type, auto tag) {
    using T = typename decltype(tag)::type;
    return Case{name,
                command,
                64,
                Role::kPluginSends,
                type,
                [] {
                  auto m = std::make_unique<T>(kNewRequest);
                  m->SetControlId(kId);
                  m->SetValue(0xFEDCBA98);
                  return m;
                },
                [](Bytes& b) {
                  ControlIdBody(b, 24);
                  Put32(b, 60, 0xFEDCBA98);
                },
                Empty<T>(),
                [](const INMessage& m) {
                  EXPECT_EQ(As<T>(m).GetControlId(), kId);
                  EXPECT_EQ(As<T>(m).GetValue(), 0xFEDCBA98u);
                }};
  };
  cases.push_back(controlValueCase("WebbrowserCursorEvent", 7615, typeid(WebbrowserCursorEvent),
                                   std::type_identity<WebbrowserCursorEvent>{}));
  cases.push_back(controlValueCase("WebbrowserContextMenuEvent", 7617,
                                   typeid(WebbrowserContextMenuEvent),
                                   std::type_identity<WebbrowserContextMenuEvent>{}));
  // 2108 bytes: the id, then text from 57 to 2106 (2049 bytes), then 2 bytes of padding. A frame
  // one byte longer is refused by the factory.
  cases.push_back(
      {"WebbrowserTooltipEvent", 7616, 2108, Role::kPluginSends, typeid(WebbrowserTooltipEvent),
       [] {
         auto m = std::make_unique<WebbrowserTooltipEvent>(kNewRequest);
         m->SetControlId(kId);
         m->SetText("tip: \xe4\xbd\xa0\xe5\xa5\xbd");
         return m;
       },
       [](Bytes& b) {
         ControlIdBody(b, 24);
         PutText(b, 57, "tip: \xe4\xbd\xa0\xe5\xa5\xbd");
       },
       Empty<WebbrowserTooltipEvent>(),
       [](const INMessage& m) {
         EXPECT_EQ(As<WebbrowserTooltipEvent>(m).GetControlId(), kId);
         EXPECT_EQ(As<WebbrowserTooltipEvent>(m).GetText(), "tip: \xe4\xbd\xa0\xe5\xa5\xbd");
       }});
  // ---- responses ----
  cases.push_back({"MessageRsp", 7008, 28, Role::kPluginAnswers, typeid(MessageRsp),
                   [] { return std::make_unique<MessageRsp>(IeNavigateReq(kNewRequest), 0); },
                   [](Bytes&) {}, Empty<MessageRsp>(), [](const INMessage&) {}});
  // 64 bytes: the 28-byte response frame, the 33-byte id and 3 bytes of padding. It is built from
  // a bare MessageReq, so the response takes that command and a non-zero sequence.
  auto controlIdResponse = [](const char* name, UINT command, Role role, std::type_index type,
                              auto tag) {
    using T = typename decltype(tag)::type;
    return Case{name,
                command,
                64,
                role,
                type,
                [command] {
                  auto m = std::make_unique<T>(MessageReq(command));
                  m->SetControlId(kId);
                  return m;
                },
                [](Bytes& b) { ControlIdBody(b, 28); },
                Empty<T>(),
                [](const INMessage& m) { EXPECT_EQ(As<T>(m).GetControlId(), kId); }};
  };
  cases.push_back(controlIdResponse("CreateControlRsp", 7003, Role::kPluginAnswers,
                                    typeid(CreateControlRsp),
                                    std::type_identity<CreateControlRsp>{}));
  cases.push_back(controlIdResponse("GetControlSnapshootRsp", 7006, Role::kPluginAnswers,
                                    typeid(GetControlSnapshootRsp),
                                    std::type_identity<GetControlSnapshootRsp>{}));
  // The module answers this one, and the factory selects no response class for 7504, so the round
  // trip uses Parse.
  cases.push_back(controlIdResponse("IeNewWindowRsp", 7504, Role::kModuleAnswers,
                                    typeid(IeNewWindowRsp), std::type_identity<IeNewWindowRsp>{}));
  cases.push_back(
      {"GetControlHWNDRsp", 7007, 32, Role::kPluginAnswers, typeid(GetControlHWNDRsp),
       [] {
         auto m = std::make_unique<GetControlHWNDRsp>(GetControlHWNDReq(kNewRequest));
         m->SetWindow(kWindow);
         return m;
       },
       [](Bytes& b) { Put32(b, 28, 0x7F001234); }, Empty<GetControlHWNDRsp>(),
       [](const INMessage& m) { EXPECT_EQ(As<GetControlHWNDRsp>(m).GetWindow(), kWindow); }});
  // 548 bytes: the response frame, then a title of 260 UTF-16 units starting at 28.
  cases.push_back({"IeGetTitleRsp", 7009, 548, Role::kPluginAnswers, typeid(IeGetTitleRsp),
                   [] {
                     auto m = std::make_unique<IeGetTitleRsp>(IeGetTitleReq(kNewRequest));
                     m->SetTitle(kTitle);
                     return m;
                   },
                   [](Bytes& b) { PutText(b, 28, std::u16string_view(kTitle)); },
                   Empty<IeGetTitleRsp>(),
                   [](const INMessage& m) { EXPECT_EQ(As<IeGetTitleRsp>(m).GetTitle(), kTitle); }});
  // 32 bytes: the close flag as one byte at 28, then 3 bytes of padding.
  cases.push_back({"IeCloseRsp", 7612, 32, Role::kPluginAnswers, typeid(IeCloseRsp),
                   [] {
                     auto m = std::make_unique<IeCloseRsp>(IeCloseReq(kNewRequest));
                     m->SetCloseFlag(true);
                     return m;
                   },
                   [](Bytes& b) { Put8(b, 28, 1); }, Empty<IeCloseRsp>(),
                   [](const INMessage& m) { EXPECT_TRUE(As<IeCloseRsp>(m).GetCloseFlag()); }});
  // 68 bytes: the 64-byte response id layout, then a signed 32-bit value at 64.
  auto controlValueResponse = [](const char* name, UINT command, Role role, std::type_index type,
                                 auto tag) {
    using T = typename decltype(tag)::type;
    return Case{name,
                command,
                68,
                role,
                type,
                [command] {
                  auto m = std::make_unique<T>(MessageReq(command));
                  m->SetControlId(kId);
                  m->SetValue(-123456);
                  return m;
                },
                [](Bytes& b) {
                  ControlIdBody(b, 28);
                  Put32(b, 64, static_cast<uint32_t>(-123456));
                },
                Empty<T>(),
                [](const INMessage& m) {
                  EXPECT_EQ(As<T>(m).GetControlId(), kId);
                  EXPECT_EQ(As<T>(m).GetValue(), -123456);
                }};
  };
  // 7015 stands for the range 7012 to 7018, which shares this class.
  cases.push_back(controlValueResponse("WebbrowserEventRsp", 7015, Role::kPluginAnswers,
                                       typeid(WebbrowserEventRsp),
                                       std::type_identity<WebbrowserEventRsp>{}));
  cases.push_back(controlValueResponse("IeStatusChangedRsp", 7503, Role::kModuleAnswers,
                                       typeid(IeStatusChangedRsp),
                                       std::type_identity<IeStatusChangedRsp>{}));
  AddPageMessages(cases);
  return cases;
}

class EveryMessageTest : public testing::TestWithParam<Case> {};

// build must produce the expected bytes exactly. Those bytes must then read back into the same
// class, the same image and the same getter values.
TEST_P(EveryMessageTest, BuildsItsWireImageAndParsesBackToTheSameFields) {
  const Case& c = GetParam();
  const bool response = c.role == Role::kModuleAnswers || c.role == Role::kPluginAnswers;

  const std::unique_ptr<INMessage> built = c.build();
  ASSERT_TRUE(built);
  EXPECT_EQ(TypeOf(*built), c.type);
  EXPECT_EQ(built->GetSize(), c.size);
  EXPECT_EQ(built->GetCommand(), c.command);
  EXPECT_EQ(built->IsResponse(), response);
  // Each build uses kNewRequest or a MessageReq, so each built message has taken a sequence
  // number.
  EXPECT_NE(built->GetSequence(), 0u);

  // The expected image is the frame with the built sequence plus the case's body; bytes the body
  // leaves alone stay zero.
  Bytes expected = Frame(c.size, response, c.command, built->GetSequence());
  c.body(expected);
  ASSERT_EQ(ImageOf(*built), expected);

  std::unique_ptr<INMessage> parsed;
  // What the module sends is not taken by this factory, so those cases fill an empty object with
  // Parse instead.
  if (c.role == Role::kModuleRequests || c.role == Role::kModuleAnswers) {
    parsed = c.empty();
    ASSERT_TRUE(parsed->Parse(built->GetData(), built->GetSize()));
  } else {
    parsed = MessageFactory::CreateMessage(built->GetData(), built->GetSize());
    ASSERT_TRUE(parsed) << "the factory refused it";
  }
  EXPECT_EQ(TypeOf(*parsed), c.type);
  // The parsed object's image must match byte for byte, with the type slot included as zero.
  EXPECT_EQ(ImageOf(*parsed), expected);
  c.expectFields(*parsed);
}

// An object made for receiving already has its class's full size, with every field zero until
// Parse fills it.
TEST_P(EveryMessageTest, AnEmptyObjectHasItsSizeAndOnlyZeroFields) {
  const Case& c = GetParam();
  const std::unique_ptr<INMessage> empty = c.empty();
  EXPECT_EQ(empty->GetSize(), c.size);
  EXPECT_EQ(empty->GetCommand(), 0u);
  EXPECT_EQ(empty->GetSequence(), 0u);
  Bytes image = ImageOf(*empty);
  image[4] = 0;  // the response flag of a response
  EXPECT_EQ(image, Bytes(c.size, 0));
}

// Each case's name becomes its test name, so names must stay unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(PluginExternal, EveryMessageTest, testing::ValuesIn(AllMessages()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// ---- the two constructors whose body is not all zero ----

TEST(PluginExternalTest, NewCreateControlReqHasNoPositionAndNewDevtoolsReqShows) {
  // A new CreateControlReq writes 0x80000000 into x, y, width and height, which reads as
  // INT32_MIN, unlike the zeros of a received one.
  const CreateControlReq create(kNewRequest);
  Bytes expected = Frame(48, false, 7003, create.GetSequence());
  for (size_t offset : {24, 28, 32, 36}) Put32(expected, offset, 0x80000000);
  EXPECT_EQ(ImageOf(create), expected);

  const WebbrowserShowDevtoolsReq devtools(kNewRequest);
  EXPECT_TRUE(devtools.GetShow());
  EXPECT_EQ(devtools.GetValue1(), 0u);
  EXPECT_EQ(devtools.GetValue2(), 0u);
}

// ---- fixed text fields ----

// A peer may fill a text field to its last byte: readers stop at the array
// end and never run into the next field.
TEST(PluginExternalTest, TextFieldsWithoutNulAreReadToTheArrayEndOnly) {
  // Bytes 24 to 57 fill all 33 id bytes, and bytes 57 to 2106 fill all 2049 text bytes, with no
  // NUL in either. Each getter must return its whole array and nothing of the next field.
  Bytes payload = Frame(2108, false, 7616);
  std::fill(payload.begin() + 24, payload.begin() + 57, 'i');
  std::fill(payload.begin() + 57, payload.begin() + 2106, 't');
  Put8(payload, 2106, 'X');  // padding after the text: must not show up
  WebbrowserTooltipEvent tooltip;
  ASSERT_TRUE(tooltip.Parse(payload.data(), 2108));
  EXPECT_EQ(tooltip.GetControlId(), std::string(33, 'i'));
  EXPECT_EQ(tooltip.GetText(), std::string(2049, 't'));

  Bytes title = Frame(548, true, 7009);
  // 260 units fill bytes 28 to 548 with no terminator, so the getter must stop at the end of the
  // message.
  for (size_t i = 0; i < 260; ++i) PutText(title, 28 + 2 * i, std::u16string_view(u"\u4e2d"));
  IeGetTitleRsp titleRsp;
  ASSERT_TRUE(titleRsp.Parse(title.data(), 548));
  EXPECT_EQ(titleRsp.GetTitle(), std::u16string(260, u'\u4e2d'));

  Bytes startup = Frame(44, false, 7501);
  std::fill(startup.begin() + 24, startup.begin() + 40, 'G');
  Put32(startup, 40, 0x41414141);  // "AAAA": would join the name if the reader ran on
  StartupEvent event;
  ASSERT_TRUE(event.Parse(startup.data(), 44));
  EXPECT_EQ(event.GetGroupName(), std::string(16, 'G'));
}

// Each setter returns whether the text fit. Longer text is cut to what leaves room for a NUL: 32
// bytes for the id, 259 units for the URL and 15 characters for the group.
TEST(PluginExternalTest, SettersCutTextToTheFieldAndClearWhatWasThere) {
  struct TextCase {
    size_t length;
    bool fits;
    size_t stored;
  };
  // For lengths 0, 31 and 32 the id fits; 33 and 500 are refused and cut to 32.
  for (const TextCase& t : {TextCase{0, true, 0}, TextCase{31, true, 31}, TextCase{32, true, 32},
                            TextCase{33, false, 32}, TextCase{500, false, 32}}) {
    CloseControlReq request;
    // An over-long 40-character id first fills the field with 32 'z's, so the check below shows
    // whether the next setter clears them.
    request.SetControlId(std::string(40, 'z'));
    const std::string id(t.length, 'a');
    EXPECT_EQ(request.SetControlId(id), t.fits) << t.length;
    EXPECT_EQ(request.GetControlId(), std::string(t.stored, 'a')) << t.length;
    const Bytes image = ImageOf(request);
    // Terminated inside the field, nothing left of the earlier text, padding untouched.
    EXPECT_TRUE(std::all_of(image.begin() + 24 + t.stored, image.end(), [](std::uint8_t b) {
      return b == 0;
    })) << t.length;
  }

  IeNavigateReq navigate;
  // The URL field holds 260 units, so 259 is the longest URL that still leaves room for a
  // terminator.
  EXPECT_TRUE(navigate.SetUrl(std::u16string(259, u'u')));
  EXPECT_EQ(navigate.GetUrl().size(), 259u);
  // 260 units are refused, but 259 of them are stored. Bytes 642 and 643, the last unit of the
  // field, stay zero as the terminator.
  EXPECT_FALSE(navigate.SetUrl(std::u16string(260, u'v')));
  EXPECT_EQ(navigate.GetUrl(), std::u16string(259, u'v'));
  EXPECT_EQ(ImageOf(navigate)[643], 0);
  EXPECT_EQ(ImageOf(navigate)[642], 0);

  AttachReq attach;
  EXPECT_FALSE(attach.SetGroupName("GROUP00000043210"));  // 16 characters
  EXPECT_EQ(attach.GetGroupName(), "GROUP0000004321");
}

}  // namespace
