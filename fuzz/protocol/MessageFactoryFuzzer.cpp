// MessageFactory::CreateMessage over arbitrary payloads. Besides the
// sanitizers' checks, a message the factory accepts must be exactly the
// payload (type slot aside) and its text fields must read within bounds.
//
// Seeds: make_seeds.py writes one well-formed payload per command.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "MessageFactory.h"
#include "PluginExternal.h"

using namespace PluginExternal;

namespace {

template <class T>
size_t ControlIdLength(const INMessage& message) {
  const auto* typed = dynamic_cast<const T*>(&message);
  return typed ? typed->GetControlId().size() : 0;
}

// Reads every text field the message has; their lengths are bounded by the arrays.
size_t TextLength(const INMessage& message) {
  size_t length = ControlIdLength<RefreshPageReq>(message) +
                  ControlIdLength<IeNewWindowEvent>(message) +
                  ControlIdLength<IeStatusChangedEvent>(message) +
                  ControlIdLength<WebbrowserCursorEvent>(message) +
                  ControlIdLength<WebbrowserContextMenuEvent>(message) +
                  ControlIdLength<CreateControlRsp>(message) +
                  ControlIdLength<GetControlSnapshootRsp>(message) +
                  ControlIdLength<WebbrowserEventRsp>(message);
  if (const auto* tooltip = dynamic_cast<const WebbrowserTooltipEvent*>(&message)) {
    length += tooltip->GetControlId().size() + tooltip->GetText().size();
    if (tooltip->GetText().size() > kTooltipSize) std::abort();
  }
  if (const auto* startup = dynamic_cast<const StartupEvent*>(&message)) {
    length += startup->GetGroupName().size();
  }
  if (const auto* title = dynamic_cast<const IeGetTitleRsp*>(&message)) {
    length += title->GetTitle().size();
  }
  // Page text: inline text stays within the record, and what is read is UTF-8.
  auto text = [&](const auto& carrier) {
    const std::optional<std::string> read = carrier.TakeText();
    if (read && carrier.GetMappingName().empty()) {
      if (!PageText::IsValidUtf8(*read)) std::abort();
      length += read->size();
    }
  };
  if (const auto* page = dynamic_cast<const PageMessageEvent*>(&message)) {
    length += page->GetControlId().size();
    text(*page);
  }
  if (const auto* result = dynamic_cast<const RunScriptRsp*>(&message)) text(*result);
  return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  const auto message = MessageFactory::CreateMessage(data, static_cast<UINT>(size));
  if (!message) return 0;
  if (message->GetSize() != size) std::abort();
  const auto* image = static_cast<const std::uint8_t*>(message->GetData());
  if (std::memcmp(image + 4, data + 4, size - 4) != 0) std::abort();
  if (image[0] || image[1] || image[2] || image[3]) std::abort();  // type slot never taken
  if (message->IsResponse() != (data[4] != 0)) std::abort();
  if (TextLength(*message) > size) std::abort();
  return 0;
}
