// Helpers of the protocol tests: payload bytes at given offsets, and the
// lines the tracing log gained since a mark.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "INMessage.h"

namespace prototest {

using Bytes = std::vector<std::uint8_t>;

void Put8(Bytes& bytes, size_t offset, std::uint8_t value);
void Put32(Bytes& bytes, size_t offset, std::uint32_t value);
void PutText(Bytes& bytes, size_t offset, std::string_view text);
void PutText(Bytes& bytes, size_t offset, std::u16string_view text);

// A payload of 'size' bytes with the frame fields set (zero elsewhere).
Bytes Frame(size_t size, bool response, std::uint32_t command, std::uint32_t sequence = 0);

Bytes ImageOf(const INMessage& message);

// The dynamic class of 'message', or nullopt for none.
std::optional<std::type_index> TypeOf(const std::unique_ptr<INMessage>& message);

// Full log at trace level for the whole test process; Tail() returns what
// was written since the previous call.
class LogCapture {
 public:
  LogCapture();
  std::string Tail();

 private:
  size_t offset_ = 0;
};

}  // namespace prototest
