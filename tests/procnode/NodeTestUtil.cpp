/*
 * Searches only the log text appended since construction or the last Reset, which store the log
 * file's current size as an offset. The constructor first makes sure tracing is at trace level and
 * verbose.
 */
#include "NodeTestUtil.h"

#include "TestSupport.h"
#include "Tracer.h"

namespace nodetest {

LogCapture::LogCapture() {
  if (Tracer::Level() != kTraceTrace || !Tracer::Verbose()) Tracer::Initialize(kTraceTrace, true);
  Reset();
}

void LogCapture::Reset() { m_offset = testsupport::ReadFile(Tracer::FullLogPath()).size(); }

std::string LogCapture::Text() {
  const std::string text = testsupport::ReadFile(Tracer::FullLogPath());
  // If the file is now shorter than the offset, the whole text is searched instead.
  return text.size() >= m_offset ? text.substr(m_offset) : text;
}

bool LogCapture::Saw(const std::string& text) { return Text().find(text) != std::string::npos; }

}  // namespace nodetest
