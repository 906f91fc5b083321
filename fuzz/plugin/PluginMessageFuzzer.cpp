// The plugin's message factory over arbitrary payloads: an accepted message
// is exactly the payload (type slot aside) and its text fields read within
// their arrays.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "PluginExternal.h"
#include "PluginMessageFactory.h"

using namespace PluginExternal;

namespace {

// Returns the control id's length when the message has type T and 0 otherwise, so summing over
// many types adds only the matching terms.
template <class T>
size_t ControlIdLength(const INMessage& message) {
  const auto* typed = dynamic_cast<const T*>(&message);
  return typed ? typed->GetControlId().size() : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  // The size is narrowed to UINT below, so larger inputs are skipped.
  if (size > UINT32_MAX) return 0;
  auto message = PluginMessageFactory::CreateMessage(data, static_cast<UINT>(size));
  if (!message) return 0;
  if (message->GetSize() != size) std::abort();
  // The first four bytes are left out of the comparison, since the header comment sets the type
  // slot aside.
  if (std::memcmp(static_cast<const std::uint8_t*>(message->GetData()) + 4, data + 4, size - 4)) {
    std::abort();
  }
  // Each term counts only when the message has that type, so the sum totals the text fields
  // actually present.
  size_t length =
      ControlIdLength<CloseControlReq>(*message) + ControlIdLength<SetControlInfoReq>(*message) +
      ControlIdLength<GetControlSnapshootReq>(*message) +
      ControlIdLength<GetControlHWNDReq>(*message) + ControlIdLength<IeGetTitleReq>(*message) +
      ControlIdLength<WebbrowserShowDevtoolsReq>(*message) +
      ControlIdLength<IeStatusChangedRsp>(*message) + ControlIdLength<IeNewWindowRsp>(*message);
  if (const auto* navigate = dynamic_cast<const IeNavigateReq*>(message.get())) {
    length += navigate->GetControlId().size() + navigate->GetUrl().size();
    // A URL of kUrlSize characters or more aborts.
    if (navigate->GetUrl().size() >= kUrlSize) std::abort();
  }
  if (const auto* attach = dynamic_cast<const AttachReq*>(message.get())) {
    length += attach->GetGroupName().size();
  }
  // Page text read inline stays within the record and is UTF-8.
  auto text = [&](const auto& carrier) {
    length += carrier.GetControlId().size();
    // TakeText's result is validated and counted only when the mapping name is empty; text reached
    // through a named mapping is neither checked nor added.
    const std::optional<std::string> read = carrier.TakeText();
    if (read && carrier.GetMappingName().empty()) {
      if (!PageText::IsValidUtf8(*read)) std::abort();
      length += read->size();
    }
  };
  if (const auto* answer = dynamic_cast<const PageAnswerReq*>(message.get())) text(*answer);
  if (const auto* post = dynamic_cast<const HostMessageReq*>(message.get())) text(*post);
  if (const auto* script = dynamic_cast<const RunScriptReq*>(message.get())) text(*script);
  // Every text field read from the message must come from within the payload, so together they
  // cannot exceed its size.
  if (length > size) std::abort();
  return 0;
}
