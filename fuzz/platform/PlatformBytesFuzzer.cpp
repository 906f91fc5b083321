// Outside bytes the platform layer parses: WM_COPYDATA packets from other
// processes and narrow text in code pages 65001 and 936.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CopyDataPacket.h"
#include "Win32.h"

namespace {

// Only packets the parser accepts are checked; the fixed false is passed through to
// ParseCopyDataPacket unchanged.
void CheckPacket(const std::uint8_t* data, size_t size) {
  platform_internal::CopyDataPacketHeader header{};
  const BYTE* payload = nullptr;
  if (!platform_internal::ParseCopyDataPacket(data, size, false, header, payload)) return;
  // An accepted packet's data lies exactly inside what was received.
  if (header.cbData + sizeof header != size) std::abort();
  if (header.cbData && payload != data + sizeof header) std::abort();
}

void CheckText(UINT codePage, const std::uint8_t* data, size_t size) {
  // Inputs that are empty or longer than 65536 bytes are skipped, which also keeps size within int
  // for the conversion calls.
  if (size == 0 || size > 1 << 16) return;
  const auto* text = reinterpret_cast<const char*>(data);
  const int wide = MultiByteToWideChar(codePage, 0, text, static_cast<int>(size), nullptr, 0);
  // Decoding is expected to yield between one and two UTF-16 units per input byte.
  if (wide <= 0 || static_cast<size_t>(wide) > size * 2) std::abort();
  std::u16string decoded(static_cast<size_t>(wide), u'\0');
  if (MultiByteToWideChar(codePage, 0, text, static_cast<int>(size), decoded.data(), wide) !=
      wide) {
    std::abort();
  }
  const int narrow =
      WideCharToMultiByte(codePage, 0, decoded.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string encoded(static_cast<size_t>(narrow), '\0');
  // The size from the sizing call is checked before the second call, which must then fill exactly
  // that many bytes.
  if (narrow <= 0 || WideCharToMultiByte(codePage, 0, decoded.data(), wide, encoded.data(), narrow,
                                         nullptr, nullptr) != narrow) {
    std::abort();
  }
  // Well-formed UTF-8 survives a round trip unchanged.
  if (codePage == CP_UTF8 && decoded.find(u'\uFFFD') == std::u16string::npos &&
      encoded != std::string(text, size)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the check and the rest is the input: for example, 7 % 3 is 1, so the
  // remaining bytes are tested as UTF-8.
  switch (data[0] % 3) {
    case 0:
      CheckPacket(data + 1, size - 1);
      break;
    case 1:
      CheckText(CP_UTF8, data + 1, size - 1);
      break;
    default:
      CheckText(CP_GBK, data + 1, size - 1);
      break;
  }
  return 0;
}
