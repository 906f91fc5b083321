// Process-wide tracing log.
//
// Two files per process beside the module file, in logs/<YYYY-MM-DD>/: the
// full log "<module>_<pid>.log" (only with log generation on) and the
// important log "<module>_<pid>_imp.log" (Warning and worse). An Error or
// Fault line re-creates the mark file next to the module so an outside party
// can tell that the run produced errors.
//
// Any thread may log; each line is one stdio write plus flush. Initialize and
// the settings are not locked: they run at load time, before other threads.
#pragma once

#include <cstdarg>
#include <string>

#include "Win32.h"

enum TraceLevel {
  kTraceOff = 0,
  kTraceFault = 1,
  kTraceError = 2,
  kTraceWarning = 3,
  kTraceInfo = 4,
  kTraceDebug = 5,
  kTraceTrace = 6,
};

class Tracer {
 public:
  // Load-time set-up: level 3, and with log generation on, verbose plus the
  // level read from "log.config" beside the module. 'module' places the files.
  static void SetupForModule(HMODULE module, bool logGeneration);

  static bool Initialize(int level, bool verbose);

  static void Log(const char* file, const char* function, int line, const char* logger, int level,
                  const char* format, ...) __attribute__((format(printf, 6, 7)));
  // Wide variant: a UTF-16 format in which %s takes a UTF-16 string and %S
  // (or %hs) a narrow one; the finished line is written in code page 936.
  static void LogW(const char* file, const char* function, int line, const char* logger, int level,
                   const WCHAR* format, ...);
  static void LogV(const char* function, int level, const char* format, va_list args);

  static void MarkSendLog();

  static int LevelFromName(const char* name);
  static int LevelFromName(const WCHAR* name);
  static const char* LevelName(int level);
  static const WCHAR* LevelNameW(int level);

  static int Level();
  static bool Verbose();
  // Paths the files were (or would be) opened at; empty before Initialize.
  static std::string FullLogPath();
  static std::string ImportantLogPath();
  static std::string MarkFilePath();

  // "Class::Method" out of a compiler's pretty function signature.
  static std::string FunctionName(const char* prettyFunction);
  // Formats a UTF-16 format as LogW does (exposed for tests).
  static std::u16string FormatW(const WCHAR* format, va_list args);
};

// Logs entry on construction, exit and time spent on destruction.
class TraceScope {
 public:
  TraceScope(const char* file, const char* function, int line);
  ~TraceScope();
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  const char* file_;
  const char* function_;
  int line_;
  DWORD start_;
};

#define VISTRA_FUNCTION_NAME                                      \
  ([](const char* pretty) -> const char* {                        \
    static const std::string name = Tracer::FunctionName(pretty); \
    return name.c_str();                                          \
  }(__PRETTY_FUNCTION__))

#define TRACE_SCOPE() TraceScope vistraTraceScope_(__FILE__, VISTRA_FUNCTION_NAME, __LINE__)

// Narrow and wide log lines with logger "root".
#define TLOG(level, ...) \
  Tracer::Log(__FILE__, VISTRA_FUNCTION_NAME, __LINE__, "root", (level), __VA_ARGS__)
#define TLOGW(level, ...) \
  Tracer::LogW(__FILE__, VISTRA_FUNCTION_NAME, __LINE__, "root", (level), __VA_ARGS__)

#define LOG_FAULT(...) TLOG(kTraceFault, __VA_ARGS__)
#define LOG_ERROR(...) TLOG(kTraceError, __VA_ARGS__)
#define LOG_WARN(...) TLOG(kTraceWarning, __VA_ARGS__)
#define LOG_INFO(...) TLOG(kTraceInfo, __VA_ARGS__)
#define LOG_DEBUG(...) TLOG(kTraceDebug, __VA_ARGS__)
#define LOG_TRACE(...) TLOG(kTraceTrace, __VA_ARGS__)

// A missing collaborator: "ASSERT %s" / "ASSERT %s %d" at Error, then the
// caller returns its empty result. Never stops the process.
#define VISTRA_ASSERT_LINE(text) TLOG(kTraceError, "ASSERT %s", (text))
#define VISTRA_ASSERT_LINE2(text, value) TLOG(kTraceError, "ASSERT %s %d", (text), (int)(value))
