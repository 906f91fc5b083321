#include "CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "LastError.h"
#include "TextUtf.h"

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool IsSupported(UINT codePage) {
  return codePage == CP_UTF8 || codePage == CP_GBK || codePage == CP_ACP;
}

// Decodes UTF-8; every byte that cannot start or continue a well-formed
// sequence (overlongs, surrogates, > U+10FFFF included) gives one U+FFFD.
std::u16string DecodeUtf8(const unsigned char* in, size_t length) {
  std::u16string out;
  out.reserve(length);
  size_t i = 0;
  while (i < length) {
    const unsigned char lead = in[i];
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07, minimum = 0x10000;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    int taken = 0;
    while (taken < extra && i + 1 + taken < length && (in[i + 1 + taken] & 0xC0) == 0x80) {
      code = (code << 6) | (in[i + 1 + taken] & 0x3F);
      ++taken;
    }
    const bool valid = taken == extra && code >= minimum && code <= 0x10FFFF &&
                       !(code >= 0xD800 && code <= 0xDFFF);
    if (!valid) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += 1 + extra;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Lone surrogates become U+FFFD, as Windows does.
std::string EncodeUtf8(const char16_t* in, size_t length) {
  std::string out;
  out.reserve(length * 3);
  for (size_t i = 0; i < length; ++i) {
    char32_t code = in[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = kReplacement;
    }
    AppendUtf8(out, code);
  }
  return out;
}

// One iconv descriptor per thread and direction: iconv_t is not thread-safe
// and opening one per call costs more than the conversion.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (valid()) iconv_close(handle_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

iconv_t GbkDecoder() {
  thread_local IconvHandle handle("UTF-16LE", "CP936");
  return handle.valid() ? handle.get() : nullptr;
}

iconv_t GbkEncoder() {
  thread_local IconvHandle handle("CP936", "UTF-16LE");
  return handle.valid() ? handle.get() : nullptr;
}

// GBK -> UTF-16; a byte iconv refuses becomes U+FFFD and decoding resumes
// at the next byte.
bool DecodeGbk(const char* in, size_t length, std::u16string& out) {
  iconv_t cd = GbkDecoder();
  if (!cd) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.clear();
  out.resize(length + 1);
  char* source = const_cast<char*>(in);
  size_t sourceLeft = length;
  size_t produced = 0;
  while (sourceLeft > 0) {
    char* target = reinterpret_cast<char*>(out.data() + produced);
    size_t targetLeft = (out.size() - produced) * sizeof(char16_t);
    const size_t result = iconv(cd, &source, &sourceLeft, &target, &targetLeft);
    produced = out.size() - targetLeft / sizeof(char16_t);
    if (result != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL (truncated pair at the end): replace one byte.
    if (produced == out.size()) out.resize(out.size() * 2);
    out[produced++] = kReplacement;
    ++source;
    --sourceLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(produced);
  return true;
}

// UTF-16 -> GBK; a character GBK lacks (or a lone surrogate) becomes
// 'defaultChar'.
bool EncodeGbk(const char16_t* in, size_t length, char defaultChar, std::string& out,
               bool& usedDefault) {
  iconv_t cd = GbkEncoder();
  if (!cd) return false;
  out.clear();
  out.reserve(length * 2);
  char buffer[8];
  for (size_t i = 0; i < length; ++i) {
    size_t units = 1;
    if (in[i] >= 0xD800 && in[i] <= 0xDBFF && i + 1 < length && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      units = 2;
    }
    if (in[i] < 0x80) {
      out.push_back(static_cast<char>(in[i]));
      continue;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* source = reinterpret_cast<char*>(const_cast<char16_t*>(in + i));
    size_t sourceLeft = units * sizeof(char16_t);
    char* target = buffer;
    size_t targetLeft = sizeof buffer;
    if (iconv(cd, &source, &sourceLeft, &target, &targetLeft) == static_cast<size_t>(-1)) {
      out.push_back(defaultChar);
      usedDefault = true;
    } else {
      out.append(buffer, static_cast<size_t>(target - buffer));
    }
    i += units - 1;
  }
  return true;
}

// Copies 'converted' to the caller's buffer with the Win32 sizing rules.
template <typename Char>
int Deliver(const std::basic_string<Char>& converted, Char* output, int outputLength) {
  const int needed = static_cast<int>(converted.size());
  if (outputLength == 0) return needed;
  if (!output || outputLength < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(output, converted.data(), converted.size() * sizeof(Char));
  return needed;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, LPCSTR input, int inputLength,
                        LPWSTR output, int outputLength) {
  if (!IsSupported(codePage) || !input || inputLength == 0 || inputLength < -1 ||
      outputLength < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t length =
      inputLength == -1 ? std::strlen(input) + 1 : static_cast<size_t>(inputLength);
  std::u16string converted;
  if (codePage == CP_UTF8) {
    converted = DecodeUtf8(reinterpret_cast<const unsigned char*>(input), length);
  } else if (!DecodeGbk(input, length, converted)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  return Deliver(converted, output, outputLength);
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWSTR input, int inputLength,
                        LPSTR output, int outputLength, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar) {
  if (!IsSupported(codePage) || !input || inputLength == 0 || inputLength < -1 ||
      outputLength < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = 0;
  if (inputLength == -1) {
    while (input[length] != 0) ++length;
    ++length;
  } else {
    length = static_cast<size_t>(inputLength);
  }
  std::string converted;
  bool usedDefault = false;
  if (codePage == CP_UTF8) {
    converted = EncodeUtf8(input, length);
  } else if (!EncodeGbk(input, length, defaultChar ? *defaultChar : '?', converted, usedDefault)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
  return Deliver(converted, output, outputLength);
}

namespace platform_internal {

std::string ToUtf8(const char16_t* text) {
  if (!text) return {};
  size_t length = 0;
  while (text[length] != 0) ++length;
  return EncodeUtf8(text, length);
}

std::string ToUtf8(const std::u16string& text) { return EncodeUtf8(text.data(), text.size()); }

std::u16string ToUtf16(const std::string& text) {
  return DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace platform_internal
