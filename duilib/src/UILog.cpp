/*
 * Formats log messages and hands them to the sink set by SetLogSink; with no sink, levels up to
 * UILOG_WARNING go to standard error.
 */
#include "UILog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace DuiLib {

namespace {

std::atomic<UILogSink> currentSink{nullptr};

}  // namespace

UILogSink SetLogSink(UILogSink sink) { return currentSink.exchange(sink); }

void UILog(int level, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 1023 bytes; vsnprintf always terminates the buffer.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (UILogSink sink = currentSink.load()) {
    sink(level, buffer);
  } else if (level <= UILOG_WARNING) {
    std::fprintf(stderr, "duilib: %s\n", buffer);
  }
}

}  // namespace DuiLib
