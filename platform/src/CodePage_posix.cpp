/*
 * Converts text between UTF-16 and multibyte code pages for MultiByteToWideChar and
 * WideCharToMultiByte. UTF-8 goes through the TextConvert helpers. GBK, and CP_ACP which takes the
 * same path, go through per-thread iconv descriptors for CP936. Bytes that cannot be decoded
 * become U+FFFD; characters that cannot be encoded become the caller's default character. Both
 * entry points check arguments the same way, convert into a temporary string, and hand it to
 * Deliver for the size-query and copy rules.
 */
#include "CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "LastError.h"
#include "TextConvert.h"

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool IsSupported(UINT codePage) {
  return codePage == CP_UTF8 || codePage == CP_GBK || codePage == CP_ACP;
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
  // iconv_open reports failure as (iconv_t)-1.
  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

iconv_t GbkDecoder() {
  // Opened on first use in each thread and closed when the thread ends. When CP936 cannot be
  // opened this returns null, and the callers fail with ERROR_NOT_SUPPORTED.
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
  // Resets the descriptor's conversion state so nothing carries over from an earlier call on this
  // thread.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.clear();
  // Starts with length + 1 units; E2BIG doubles the buffer and retries from where iconv stopped.
  out.resize(length + 1);
  char* source = const_cast<char*>(in);
  size_t sourceLeft = length;
  size_t produced = 0;
  while (sourceLeft > 0) {
    char* target = reinterpret_cast<char*>(out.data() + produced);
    size_t targetLeft = (out.size() - produced) * sizeof(char16_t);
    const size_t result = iconv(cd, &source, &sourceLeft, &target, &targetLeft);
    // Recomputed from the target space left, so it counts every unit written so far, including
    // those before a failure.
    produced = out.size() - targetLeft / sizeof(char16_t);
    // Any result other than -1 means iconv consumed all remaining input.
    if (result != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL (truncated pair at the end): replace one byte.
    if (produced == out.size()) out.resize(out.size() * 2);
    // A lone trailing lead byte (EINVAL) becomes one U+FFFD, and decoding ends since no input is
    // left.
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
    // A high surrogate directly followed by a low one is converted as one character.
    if (in[i] >= 0xD800 && in[i] <= 0xDBFF && i + 1 < length && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      units = 2;
    }
    // ASCII units are copied without iconv.
    if (in[i] < 0x80) {
      out.push_back(static_cast<char>(in[i]));
      continue;
    }
    // Each character is converted on its own from a reset state, so a failure replaces only that
    // character.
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
    // Skips the low half of a pair just converted.
    i += units - 1;
  }
  return true;
}

// Copies 'converted' to the caller's buffer with the Win32 sizing rules.
template <typename Char>
int Deliver(const std::basic_string<Char>& converted, Char* output, int outputLength) {
  // An outputLength of 0 only reports the size: 5 converted units give 5. With an outputLength of
  // 3 the result is 0 with ERROR_INSUFFICIENT_BUFFER. No terminator is added.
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
  // With -1 the terminating NUL is counted, so it is converted and included in the result.
  const size_t length =
      inputLength == -1 ? std::strlen(input) + 1 : static_cast<size_t>(inputLength);
  std::u16string converted;
  if (codePage == CP_UTF8) {
    converted = Utf8ToUtf16(std::string_view(input, length));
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
    // Counts the terminating NUL, as the -1 case does for multibyte input.
    ++length;
  } else {
    length = static_cast<size_t>(inputLength);
  }
  std::string converted;
  bool usedDefault = false;
  if (codePage == CP_UTF8) {
    converted = Utf16ToUtf8(std::u16string_view(input, length));
  } else if (!EncodeGbk(input, length, defaultChar ? *defaultChar : '?', converted, usedDefault)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // Written on both paths; the UTF-8 path always leaves it FALSE.
  if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
  return Deliver(converted, output, outputLength);
}
