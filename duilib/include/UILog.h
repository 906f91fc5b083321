// The toolkit's log: skin faults (unreadable files, unknown classes and
// attributes, bad images) and window failures. Lines go to one process-wide
// sink; without one, Warning and worse go to standard error. The module
// routes them into its own log. Any thread may log or set the sink.
#pragma once

namespace DuiLib {

// The same numbers as the module's trace levels.
enum UILogLevel {
  UILOG_ERROR = 2,
  UILOG_WARNING = 3,
  UILOG_INFO = 4,
  UILOG_DEBUG = 5,
};

// 'line' is UTF-8 without a line break; valid during the call only.
using UILogSink = void (*)(int level, const char* line);

// Null restores the default. Returns the previous sink.
UILogSink SetLogSink(UILogSink sink);
void UILog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace DuiLib
