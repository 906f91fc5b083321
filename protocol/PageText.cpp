/*
 * Moves page text into and out of wire::TextField records. Put checks the size and UTF-8, then
 * copies short text into the record's inline array or writes it into a new named file mapping that
 * a PageTextMapping keeps open. Take reverses this: it reads inline text or copies the named
 * mapping, then checks size and UTF-8 again. A PageTextMapping owns one handle and name, hands
 * them over on move and closes them in Release. Names are the prefix, the process id and a
 * per-process serial.
 */
#include "PageText.h"

#include <atomic>
#include <cstring>

#include "Tracer.h"
#include "WireText.h"

namespace PluginExternal {

namespace {

std::string NextMappingName() {
  // The atomic serial gives concurrent Create calls on different threads distinct names within
  // this process.
  static std::atomic<std::uint32_t> serial{0};
  return std::string(kTextMappingPrefix) + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(++serial);
}

// A mapping named by a peer, copied into our memory; nullopt when it is not
// one of ours or holds fewer than 'length' bytes.
std::optional<std::string> CopyMapping(const std::string& name, UINT length) {
  // rfind at position 0 is a starts-with test, so any other name is refused before a system call.
  if (name.rfind(kTextMappingPrefix, 0) != 0) return std::nullopt;
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
  if (!mapping) return std::nullopt;
  std::optional<std::string> text;
  // The mapping may be larger than the claimed length, but only the first 'length' bytes from
  // offset 0 are copied.
  if (GetFileMappingSize(mapping) >= length) {
    std::string bytes(length, '\0');
    if (ReadFileMapping(mapping, 0, bytes.data(), length)) text = std::move(bytes);
  }
  CloseHandle(mapping);
  return text;
}

}  // namespace

PageTextMapping::PageTextMapping(PageTextMapping&& other) noexcept
    : m_mapping(other.m_mapping), m_name(std::move(other.m_name)) {
  other.m_mapping = nullptr;
  other.m_name.clear();
}

PageTextMapping& PageTextMapping::operator=(PageTextMapping&& other) noexcept {
  if (this != &other) {
    Release();
    m_mapping = other.m_mapping;
    m_name = std::move(other.m_name);
    other.m_mapping = nullptr;
    other.m_name.clear();
  }
  return *this;
}

void PageTextMapping::Release() {
  if (m_mapping) CloseHandle(m_mapping);
  m_mapping = nullptr;
  m_name.clear();
}

bool PageTextMapping::Create(std::string_view text) {
  // Any earlier mapping is released first, so a failed Create leaves the object empty.
  Release();
  if (text.empty()) return false;
  // A name someone else holds is not ours to write: take the next.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::string name = NextMappingName();
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(text.size()), name.c_str());
    if (!mapping) {
      LOG_ERROR("[!PT-C!] CreateFileMapping failed,%s,code = %u", name.c_str(), GetLastError());
      return false;
    }
    // CreateFileMapping returns a handle to an existing object of that name and sets
    // ERROR_ALREADY_EXISTS. That handle is closed and the next serial tried; three collisions in a
    // row end in the log line below.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(mapping);
      continue;
    }
    // Size 0 maps the whole section, which is exactly text.size() bytes. The view is unmapped at
    // once, and the kept handle alone keeps the content alive.
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    if (!view) {
      LOG_ERROR("[!PT-C!] MapViewOfFile failed,%s,code = %u", name.c_str(), GetLastError());
      CloseHandle(mapping);
      return false;
    }
    std::memcpy(view, text.data(), text.size());
    UnmapViewOfFile(view);
    m_mapping = mapping;
    m_name = name;
    return true;
  }
  LOG_ERROR("[!PT-C!] no free mapping name");
  return false;
}

bool PageText::IsValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t count;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads 0xC0, 0xC1 and 0xF5..0xFF, and stray continuation bytes 0x80..0xBF, all fall through
    // to the refusal.
    if (lead >= 0xC2 && lead <= 0xDF) {
      count = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      count = 2;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      count = 3;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    // 'count' continuation bytes must follow the lead. For example, "\xC3" alone gives size 1, i
    // 0, count 1, and 1 <= 1 refuses it.
    if (size - i <= count) return false;
    // Only the first continuation byte gets the narrowed range. For lead 0xE0 it must be
    // 0xA0..0xBF, so the overlong "\xE0\x80\x80" fails.
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (size_t k = 2; k <= count; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
    }
    i += count + 1;
  }
  return true;
}

PageText::Refusal PageText::Put(wire::TextField& field, std::string_view text,
                                PageTextMapping& mapping) {
  // The field and the mapping are cleared before any check, so a refused text leaves length 0, no
  // name and no old mapping.
  mapping.Release();
  field.length = 0;
  std::memset(field.mappingName, 0, sizeof field.mappingName);
  if (text.size() > kMaxPageTextBytes) return Refusal::kTooLarge;
  if (!IsValidUtf8(text)) return Refusal::kNotUtf8;
  // Text exactly the size of the array goes inline with no terminator; readers rely on 'length',
  // not on a NUL.
  if (text.size() <= sizeof field.data) {
    if (!text.empty()) std::memcpy(field.data, text.data(), text.size());  // data() may be null
    // Zeroing the rest of the array keeps earlier bytes off the wire.
    std::memset(field.data + text.size(), 0, sizeof field.data - text.size());
  } else {
    if (!mapping.Create(text)) return Refusal::kNoMapping;
    WriteFixedText(field.mappingName, std::string_view(mapping.Name()));
  }
  field.length = static_cast<std::uint32_t>(text.size());
  return Refusal::kNone;
}

std::optional<std::string> PageText::Take(const wire::TextField& field, Refusal* why) {
  Refusal refusal = Refusal::kNone;
  std::optional<std::string> text;
  const std::string name = ReadFixedText(field.mappingName);
  // The length is checked before either path, so an oversized claim never opens a mapping.
  if (field.length > kMaxPageTextBytes) {
    refusal = Refusal::kTooLarge;
  } else if (name.empty()) {
    // No name means inline text, which must fit the array. The text may hold NULs because the
    // length, not a terminator, bounds it.
    if (field.length <= sizeof field.data) {
      text.emplace(field.data, field.length);
    } else {
      refusal = Refusal::kInlineTooLong;
    }
  } else {
    // When a name is present, the inline array is ignored whatever it holds.
    text = CopyMapping(name, field.length);
    if (!text) refusal = Refusal::kBadMapping;
  }
  // Text from both paths is checked again, so a peer cannot pass text that Put would refuse.
  if (text && !IsValidUtf8(*text)) {
    text.reset();
    refusal = Refusal::kNotUtf8;
  }
  if (why) *why = refusal;
  return text;
}

const char* PageText::Describe(Refusal refusal) {
  switch (refusal) {
    case Refusal::kNone:
      return "accepted";
    case Refusal::kTooLarge:
      // This is kMaxPageTextBytes (1 << 20) written out, so the two must change together.
      return "larger than 1048576 bytes";
    case Refusal::kNotUtf8:
      return "not UTF-8";
    case Refusal::kBadMapping:
      return "its mapping is missing or too short";
    case Refusal::kInlineTooLong:
      return "longer than its record";
    case Refusal::kNoMapping:
      return "no mapping could be made for it";
  }
  return "refused";
}

}  // namespace PluginExternal
