/*
 * Writes a module's log lines to files under logs/<date>/ beside the module: a full log, opened
 * only in verbose mode, and an important log for Warning and more severe lines. SetupForModule
 * optionally reads the level from log.config and calls Initialize, which creates the directories
 * and opens the files. Log, LogV and LogW filter by the configured level and format the message.
 * WriteLine then adds the level, thread and timestamp. Fault and Error lines also recreate a mark
 * file beside the module. FormatW is a small printf for UTF-16 formats, and TraceScope logs entry,
 * exit and slow calls.
 */
#include "Tracer.h"
#include "TextConvert.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Process-wide state; set at load time, before other threads run.
int configuredLevel = kTraceWarning;
// Verbose adds the function column to each line and opens the full log.
bool verbose = false;
// A null file means that log is closed, and WriteLine skips it.
std::FILE* fullLog = nullptr;
std::FILE* importantLog = nullptr;
// Module whose file path places the logs, the config and the mark file; null means the
// executable's path.
HMODULE logModule = nullptr;
// Strings live in function statics: the module sets the log up from a static
// initialiser, possibly before this file's own dynamic initialisers have run.
std::string& FullLogPathStorage() {
  static std::string path;
  return path;
}
std::string& ImportantLogPathStorage() {
  static std::string path;
  return path;
}
std::string& MarkFilePathStorage() {
  static std::string path;
  return path;
}

// Bound on one formatted message and on one finished line; longer text is cut.
constexpr size_t kLineBuffer = 1024;
constexpr const char* kMarkFileName = "2048A269-AEA5-4c83-9F16-EB2B537286B4";

// Indexed by the kTrace level values, so LevelName and LevelFromText depend on this order.
const char* const kLevelNames[] = {"Off", "Fault", "Error", "Warning", "Info", "Debug", "Trace"};
const WCHAR* const kLevelNamesW[] = {u"Off",  u"Fault", u"Error", u"Warning",
                                     u"Info", u"Debug", u"Trace"};

std::string ModuleFilePath() {
  char path[4096] = {};
  // On failure the length is 0 and the path empty, so every path built from it becomes relative to
  // the current directory.
  DWORD length = GetModuleFileNameA(logModule, path, sizeof path);
  return std::string(path, length);
}

// "<module file>/../name" as Windows resolves it: the name beside the module.
std::filesystem::path BesideModule(const std::string& name) {
  return std::filesystem::path(ModuleFilePath()).parent_path() / name;
}

void EnsureDirectory(const std::filesystem::path& directory) {
  std::error_code error;
  // Errors are absorbed by error_code; a directory that cannot be made shows up later as a failed
  // fopen.
  if (!std::filesystem::is_directory(directory, error)) {
    std::filesystem::create_directory(directory, error);
  }
}

std::string LocalDate() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char date[32];
  std::snprintf(date, sizeof date, "%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
  return date;
}

bool CloseLog(std::FILE*& file) {
  if (!file) return true;
  std::fflush(file);
  // The pointer is cleared even when fclose fails, so a later OpenLog opens the file afresh.
  const bool closed = std::fclose(file) == 0;
  file = nullptr;
  return closed;
}

bool OpenLog(std::FILE*& file, const std::string& path) {
  // An open log is kept, so a repeated Initialize neither reopens nor truncates it, even if the
  // path changed. On a first open, mode "w" truncates any existing file.
  if (file) return true;
  file = std::fopen(path.c_str(), "w");
  return file != nullptr;
}

void WriteLine(int level, const char* function, const char* message) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char timestamp[64];
  std::snprintf(timestamp, sizeof timestamp, "%04ld-%02ld-%02ld %02ld:%02ld:%02ld %ld",
                static_cast<long>(now.wYear), static_cast<long>(now.wMonth),
                static_cast<long>(now.wDay), static_cast<long>(now.wHour),
                static_cast<long>(now.wMinute), static_cast<long>(now.wSecond),
                static_cast<long>(now.wMilliseconds));
  // The function column is filled only in verbose mode.
  const char* column = verbose && function ? function : "";
  const size_t length = std::strlen(message);
  // A message that already ends in a newline gets no second one from the format.
  const bool endsWithLineFeed = length > 0 && message[length - 1] == '\n';
  char line[kLineBuffer];
  int written = std::snprintf(
      line, sizeof line, endsWithLineFeed ? "%s TH: %d TS: %s %s %s" : "%s TH: %d TS: %s %s %s\n",
      Tracer::LevelName(level), static_cast<int>(GetCurrentThreadId()), timestamp, column, message);
  if (written < 0) return;
  // snprintf returns the untruncated length, so capping at 1023 writes only what fit; a cut line
  // also loses its trailing newline.
  const size_t size = std::min(static_cast<size_t>(written), sizeof line - 1);
  if (fullLog) {
    std::fwrite(line, 1, size, fullLog);
    std::fflush(fullLog);
  }
  // Levels at or below Warning (Off, Fault, Error, Warning) are copied to the important log as
  // well.
  if (importantLog && level <= kTraceWarning) {
    std::fwrite(line, 1, size, importantLog);
    std::fflush(importantLog);
  }
}

template <typename Char>
int LevelFromText(const Char* name) {
  if (!name) return kTraceOff;
  // Matches whole level names, ignoring case. For example, "debug" gives Debug, but "Debug\n"
  // gives Off, because the extra character remains after the name ends.
  for (int level = kTraceFault; level <= kTraceTrace; ++level) {
    const char* candidate = kLevelNames[level];
    size_t i = 0;
    for (; candidate[i] && name[i]; ++i) {
      const auto c = static_cast<unsigned>(name[i]);
      // Any unit above 127 ends the match, so non-ASCII text never matches and tolower only sees
      // ASCII values.
      if (c > 127 || std::tolower(static_cast<int>(c)) != std::tolower(candidate[i])) break;
    }
    if (!candidate[i] && !name[i]) return level;
  }
  return kTraceOff;
}

// --- UTF-16 printf -------------------------------------------------------

void AppendUtf8(std::u16string& out, const char* text, int length = -1) {
  // Null text is appended as "(null)".
  if (!text) text = "(null)";
  if (length < 0) length = static_cast<int>(std::strlen(text));
  out += Utf8ToUtf16(std::string_view(text, static_cast<size_t>(length)));
}

void AppendPadded(std::u16string& out, std::u16string_view text, bool leftAlign, int width) {
  // Pads with spaces up to 'width'; a width of -1, or one no longer than the text, adds nothing.
  // For example, "ab" at width 5 gives "   ab", or "ab   " with '-'.
  const int padding =
      width > static_cast<int>(text.size()) ? width - static_cast<int>(text.size()) : 0;
  if (!leftAlign) out.append(static_cast<size_t>(padding), u' ');
  out.append(text);
  if (leftAlign) out.append(static_cast<size_t>(padding), u' ');
}

struct Conversion {
  std::string flags;
  int width = -1;
  int precision = -1;
  std::string length;
  char conversion = 0;
};

// Formats one numeric or pointer argument with the narrow printf.
std::string FormatNumber(const Conversion& conversion, va_list& args) {
  // Rebuilds a narrow format from the parsed pieces. For integers, the length modifier is always
  // "ll" and the value is widened to long long first, so one snprintf call serves every integer
  // size.
  std::string format(1, '%');
  format += conversion.flags;
  if (conversion.width >= 0) format += std::to_string(conversion.width);
  if (conversion.precision >= 0) {
    format += '.';
    format += std::to_string(conversion.precision);
  }
  char buffer[128];
  const char c = conversion.conversion;
  if (c == 'p') {
    format += 'p';
    std::snprintf(buffer, sizeof buffer, format.c_str(), va_arg(args, void*));
  } else if (std::strchr("fFeEgGaA", c)) {
    format += c;
    std::snprintf(buffer, sizeof buffer, format.c_str(), va_arg(args, double));
  } else {
    const bool isSigned = c == 'd' || c == 'i';
    format += "ll";
    format += c;
    long long value;
    // The length picks how the argument is read: ll, I64 and j read long long; l reads long; z and
    // t read size_t. Without one, an int is read, and h or hh then narrow it. For example, %hx of
    // 0x12345 prints 2345.
    if (conversion.length == "ll" || conversion.length == "I64" || conversion.length == "j") {
      value = va_arg(args, long long);
    } else if (conversion.length == "l") {
      // An unsigned long is read unsigned before widening, so %lu of 0xFFFFFFFF prints 4294967295
      // rather than -1.
      value = isSigned ? va_arg(args, long) : static_cast<long long>(va_arg(args, unsigned long));
    } else if (conversion.length == "z" || conversion.length == "t") {
      value = static_cast<long long>(va_arg(args, size_t));
    } else {
      value = isSigned ? va_arg(args, int) : static_cast<long long>(va_arg(args, unsigned int));
      if (conversion.length == "h")
        value = isSigned ? static_cast<short>(value) : static_cast<unsigned short>(value);
      if (conversion.length == "hh")
        value = isSigned ? static_cast<signed char>(value) : static_cast<unsigned char>(value);
    }
    std::snprintf(buffer, sizeof buffer, format.c_str(), value);
  }
  return buffer;
}

}  // namespace

// Without logGeneration, the level is Warning and verbose is off. With it, verbose is on and the
// level comes from up to 63 bytes of log.config beside the module, matched whole. "Info" works,
// but "Info\n" or any extra text gives Off, which closes the logs. A missing file keeps Warning.
void Tracer::SetupForModule(HMODULE module, bool logGeneration) {
  int level = kTraceWarning;
  verbose = false;
  logModule = module;
  if (logGeneration) {
    verbose = true;
    const auto configPath = BesideModule("log.config");
    if (std::FILE* config = std::fopen(configPath.c_str(), "r")) {
      char buffer[64] = {};
      const size_t read = std::fread(buffer, 1, 63, config);
      buffer[read] = '\0';
      level = LevelFromName(buffer);
      std::fclose(config);
    }
  }
  MarkFilePathStorage() = BesideModule(kMarkFileName).string();
  Initialize(level, verbose);
}

bool Tracer::Initialize(int level, bool verboseFlag) {
  configuredLevel = level;
  verbose = verboseFlag;
  // Off or lower closes both logs and opens none; the result says whether both closes succeeded.
  if (level <= 0) {
    const bool fullClosed = CloseLog(fullLog);
    const bool importantClosed = CloseLog(importantLog);
    return fullClosed && importantClosed;
  }
  const std::filesystem::path modulePath(ModuleFilePath());
  const auto root = modulePath.parent_path() / "logs";
  EnsureDirectory(root);
  const auto day = root / LocalDate();
  EnsureDirectory(day);
  // Files carry the module's file name and the process id, so processes loading the same module
  // write separate logs. For example, stem "x.dll_1234" gives x.dll_1234.log and
  // x.dll_1234_imp.log.
  const std::string stem =
      modulePath.filename().string() + "_" + std::to_string(GetCurrentProcessId());
  FullLogPathStorage() = (day / (stem + ".log")).string();
  ImportantLogPathStorage() = (day / (stem + "_imp.log")).string();
  // The full log opens only in verbose mode; if it fails, false is returned before the important
  // log is tried.
  if (verbose && !OpenLog(fullLog, FullLogPathStorage())) return false;
  return OpenLog(importantLog, ImportantLogPathStorage());
}

void Tracer::Log(const char*, const char* function, int, const char*, int level, const char* format,
                 ...) {
  // The filter runs before va_start, so dropped levels cost no formatting.
  if (level > configuredLevel) return;
  va_list args;
  va_start(args, format);
  LogV(function, level, format, args);
  va_end(args);
}

void Tracer::LogV(const char* function, int level, const char* format, va_list args) {
  if (level > configuredLevel || !format) return;
  // Fault and Error recreate the mark file before formatting, even while both log files are
  // closed.
  if (level == kTraceFault || level == kTraceError) MarkSendLog();
  char message[kLineBuffer];
  std::vsnprintf(message, sizeof message, format, args);
  WriteLine(level, function, message);
}

void Tracer::LogW(const char*, const char* function, int, const char*, int level,
                  const WCHAR* format, ...) {
  if (level > configuredLevel || !format) return;
  if (level == kTraceFault || level == kTraceError) MarkSendLog();
  va_list args;
  va_start(args, format);
  std::u16string wide = FormatW(format, args);
  va_end(args);
  // The text is cut to 1023 UTF-16 units before conversion. One unit may take several bytes, so
  // the converted text is cut at 1023 bytes again below.
  if (wide.size() > kLineBuffer - 1) wide.resize(kLineBuffer - 1);
  char message[kLineBuffer * 2] = {};
  // The finished line is written in the system code page, as the log readers expect.
  int length = wide.empty()
                   ? 0
                   : WideCharToMultiByte(CP_GBK, 0, wide.data(), static_cast<int>(wide.size()),
                                         message, sizeof message - 1, nullptr, nullptr);
  // A failed conversion returns 0, which logs an empty message.
  message[std::clamp(length, 0, static_cast<int>(kLineBuffer) - 1)] = '\0';
  WriteLine(level, function, message);
}

// Walks the format by hand and reads arguments from a copy of 'args'. It handles flags, width and
// precision (including '*'), length letters, %s/%S, %c/%C and numeric conversions. An unknown
// conversion is copied through as '%' plus its character, without reading an argument.
std::u16string Tracer::FormatW(const WCHAR* format, va_list args) {
  std::u16string out;
  va_list local;
  va_copy(local, args);
  for (const WCHAR* p = format; p && *p; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    ++p;
    if (*p == u'%') {
      out.push_back(u'%');
      continue;
    }
    Conversion conversion;
    // Flags are characters from "-+ #0"; for example, "%-8s" gives flags "-" and width 8.
    while (*p && std::strchr("-+ #0", static_cast<int>(*p)) && *p < 128)
      conversion.flags += static_cast<char>(*p++);
    // '*' takes the width from the next int argument, read before the value itself.
    if (*p == u'*') {
      conversion.width = va_arg(local, int);
      ++p;
    } else {
      while (*p >= u'0' && *p <= u'9')
        conversion.width = (conversion.width < 0 ? 0 : conversion.width * 10) + (*p++ - u'0');
    }
    // A bare '.' sets precision 0, so "%.s" prints none of the string.
    if (*p == u'.') {
      ++p;
      conversion.precision = 0;
      if (*p == u'*') {
        conversion.precision = va_arg(local, int);
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9')
          conversion.precision = conversion.precision * 10 + (*p++ - u'0');
      }
    }
    // Length letters are collected as text, such as "I64" or "ll"; only the string and numeric
    // paths look at them.
    while (*p == u'h' || *p == u'l' || *p == u'z' || *p == u'j' || *p == u't' || *p == u'w' ||
           *p == u'L' || *p == u'I' || *p == u'6' || *p == u'4') {
      conversion.length += static_cast<char>(*p++);
    }
    // A format that ends inside a conversion stops the output there.
    if (!*p) break;
    conversion.conversion = static_cast<char>(*p);
    const bool leftAlign = conversion.flags.find('-') != std::string::npos;
    switch (*p) {
      case u's':
      case u'S': {
        // %s is wide and %S narrow, and an 'h' flips either one: %hs is narrow and %hS wide. "l"
        // does not change the choice.
        const bool narrow = (*p == u'S') != (conversion.length == "h");
        std::u16string text;
        if (narrow) {
          AppendUtf8(text, va_arg(local, const char*));
        } else {
          const WCHAR* wide = va_arg(local, const WCHAR*);
          text = wide ? std::u16string(wide) : std::u16string(u"(null)");
        }
        // Precision cuts the text first, then width pads what is left.
        if (conversion.precision >= 0 && text.size() > static_cast<size_t>(conversion.precision)) {
          text.resize(static_cast<size_t>(conversion.precision));
        }
        AppendPadded(out, text, leftAlign, conversion.width);
        break;
      }
      case u'c':
      case u'C': {
        // %c reads an int and keeps its low 16 bits as one UTF-16 unit.
        const WCHAR c = static_cast<WCHAR>(va_arg(local, int));
        AppendPadded(out, std::u16string_view(&c, 1), leftAlign, conversion.width);
        break;
      }
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o':
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
      case u'p': {
        const std::string number = FormatNumber(conversion, local);
        AppendUtf8(out, number.c_str());
        break;
      }
      default:
        out.push_back(u'%');
        out.push_back(*p);
        break;
    }
  }
  va_end(local);
  return out;
}

void Tracer::MarkSendLog() {
  // The path is filled on first use when SetupForModule has not set it.
  if (MarkFilePathStorage().empty()) MarkFilePathStorage() = BesideModule(kMarkFileName).string();
  // trunc creates the file or empties it; the file's existence is the mark, and it has no content.
  std::ofstream mark(MarkFilePathStorage(), std::ios::binary | std::ios::trunc);
  if (!mark) {
    const int error = errno;
    // This is logged at Warning, which does not call MarkSendLog again, so a failing mark file
    // cannot recurse.
    LogW(__FILE__, "Tracer::MarkSendLog", __LINE__, "root", kTraceWarning,
         u"Create mark file failed. errorcode[%d]", error);
  }
}

int Tracer::LevelFromName(const char* name) { return LevelFromText(name); }
int Tracer::LevelFromName(const WCHAR* name) { return LevelFromText(name); }

const char* Tracer::LevelName(int level) {
  // Out-of-range levels, like Off itself, give "Off".
  return level >= kTraceFault && level <= kTraceTrace ? kLevelNames[level] : kLevelNames[0];
}
const WCHAR* Tracer::LevelNameW(int level) {
  return level >= kTraceFault && level <= kTraceTrace ? kLevelNamesW[level] : kLevelNamesW[0];
}

int Tracer::Level() { return configuredLevel; }
bool Tracer::Verbose() { return verbose; }
std::string Tracer::FullLogPath() { return FullLogPathStorage(); }
std::string Tracer::ImportantLogPath() { return ImportantLogPathStorage(); }
std::string Tracer::MarkFilePath() {
  if (MarkFilePathStorage().empty()) MarkFilePathStorage() = BesideModule(kMarkFileName).string();
  return MarkFilePathStorage();
}

// For example, "void ns::Cls<int>::Run(int)" ends at the '(' after Run and starts after the space
// at depth 0, giving "ns::Cls<int>::Run". In "int *Foo()", the leading '*' is then stripped,
// giving "Foo".
std::string Tracer::FunctionName(const char* prettyFunction) {
  if (!prettyFunction) return {};
  const std::string pretty(prettyFunction);
  // The name ends at the '(' of the parameter list, outside template brackets.
  int depth = 0;
  size_t end = pretty.size();
  for (size_t i = 0; i < pretty.size(); ++i) {
    if (pretty[i] == '<') ++depth;
    if (pretty[i] == '>') --depth;
    if (pretty[i] == '(' && depth == 0) {
      end = i;
      break;
    }
  }
  depth = 0;
  size_t begin = 0;
  for (size_t i = end; i > 0; --i) {
    const char c = pretty[i - 1];
    if (c == '>') ++depth;
    if (c == '<') --depth;
    if (c == ' ' && depth == 0) {
      begin = i;
      break;
    }
  }
  std::string name = pretty.substr(begin, end - begin);
  while (!name.empty() && (name[0] == '*' || name[0] == '&')) name.erase(0, 1);
  return name;
}

TraceScope::TraceScope(const char* file, const char* function, int line)
    : file_(file), function_(function), line_(line), start_(timeGetTime()) {
  Tracer::Log(file_, function_, line_, "trace", kTraceTrace, "Entry function %s\n", function_);
}

TraceScope::~TraceScope() {
  // timeGetTime counts milliseconds, and unsigned subtraction keeps the elapsed time right across
  // the counter's wrap.
  const DWORD elapsed = timeGetTime() - start_;
  Tracer::Log(file_, function_, line_, "trace", kTraceTrace, "Exit function %s time cost %u\n",
              function_, elapsed);
  // Besides the Trace pair, calls over 50 ms log at Info and calls over 20 ms at Debug. For
  // example, a 35 ms call appears only at Debug level or finer.
  if (elapsed > 50) {
    Tracer::Log(file_, function_, line_, "trace", kTraceInfo, "Function %s time cost %u\n",
                function_, elapsed);
  } else if (elapsed > 20) {
    Tracer::Log(file_, function_, line_, "trace", kTraceDebug, "Function %s time cost %u\n",
                function_, elapsed);
  }
}
