/*
 * Builds byte payloads for the protocol tests by writing bytes, little-endian 32-bit words, and
 * narrow or UTF-16 text at chosen offsets. It also copies a message's bytes back out for
 * comparison, names a message's dynamic type, and reads the trace log bit by bit. Every write goes
 * through at(), so an offset past the buffer throws instead of growing it. LogCapture keeps an
 * offset into the full log file, so each Tail returns only what was appended since the last call.
 */
#include "ProtocolTestUtil.h"

#include <cstring>

#include "TestSupport.h"
#include "Tracer.h"

namespace prototest {

void Put8(Bytes& bytes, size_t offset, std::uint8_t value) { bytes.at(offset) = value; }

void Put32(Bytes& bytes, size_t offset, std::uint32_t value) {
  // Lowest byte first: 0x11223344 written at offset 8 gives the bytes 44 33 22 11 at offsets 8 to
  // 11.
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutText(Bytes& bytes, size_t offset, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) bytes.at(offset + i) = static_cast<uint8_t>(text[i]);
}

void PutText(Bytes& bytes, size_t offset, std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Each UTF-16 unit takes two bytes, low byte first, so text of n units fills 2n bytes starting
    // at the offset.
    bytes.at(offset + 2 * i) = static_cast<std::uint8_t>(text[i] & 0xFF);
    bytes.at(offset + 2 * i + 1) = static_cast<std::uint8_t>(text[i] >> 8);
  }
}

Bytes Frame(size_t size, bool response, std::uint32_t command, std::uint32_t sequence) {
  Bytes bytes(size, 0);
  // A field is set only when the payload is long enough to hold it. For size 4 nothing is set. For
  // size 12 the flag and command are set but not the sequence.
  if (size > 4) bytes[4] = response ? 1 : 0;
  if (size >= 12) Put32(bytes, 8, command);
  if (size >= 16) Put32(bytes, 12, sequence);
  return bytes;
}

Bytes ImageOf(const INMessage& message) {
  const auto* data = static_cast<const std::uint8_t*>(message.GetData());
  return Bytes(data, data + message.GetSize());
}

std::optional<std::type_index> TypeOf(const std::unique_ptr<INMessage>& message) {
  if (!message) return std::nullopt;
  const INMessage& object = *message;
  return std::type_index(typeid(object));
}

LogCapture::LogCapture() {
  // Reinitialises only when the tracer is not already at trace level with verbose output.
  if (Tracer::Level() != kTraceTrace || !Tracer::Verbose()) Tracer::Initialize(kTraceTrace, true);
  // Skips the log written so far, so the first Tail call returns only what follows construction.
  Tail();
}

std::string LogCapture::Tail() {
  const std::string text = testsupport::ReadFile(Tracer::FullLogPath());
  // If the file is now shorter than the mark, the whole text is returned.
  const std::string tail = text.size() >= offset_ ? text.substr(offset_) : text;
  offset_ = text.size();
  return tail;
}

}  // namespace prototest
