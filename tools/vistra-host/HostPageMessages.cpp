/*
 * Formats and answers page messages for the host. OnReceive reads a message through the messenger,
 * prints its text via Printable, answers calls with AnswerTo's text, and posts the greeting once
 * per view id. m_greeted remembers the views already greeted, and the two counters count the
 * messages read and the answers delivered.
 */
#include "HostPageMessages.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr std::string_view kGreeting = "Hello, page: vistra-host is listening.";

bool ContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string HostPageMessages::Printable(std::string_view text, size_t limit) {
  size_t end = std::min(text.size(), limit);
  while (end > 0 && end < text.size() && ContinuationByte(text[end])) --end;
  std::string line;
  for (size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The backslash is doubled so an escape in the output cannot be confused with the same
    // characters in the text.
    if (c == '\\') {
      line += "\\\\";
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\t') {
      line += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      line += escaped;
    } else {
      line.push_back(static_cast<char>(c));  // UTF-8 as it came (the module checked it)
    }
  }
  // Only a cut line gets the suffix, and the suffix gives the full size in bytes.
  if (end < text.size()) line += "... (" + std::to_string(text.size()) + " bytes)";
  return line;
}

std::string HostPageMessages::AnswerTo(std::string_view question) {
  const std::time_t now = std::time(nullptr);
  char clock[16] = {};
  std::strftime(clock, sizeof clock, "%H:%M:%S", std::localtime(&now));
  return "vistra-host (process " + std::to_string(GetCurrentProcessId()) + ") says it is " + clock +
         "; your question had " + std::to_string(question.size()) + " bytes.";
}

bool HostPageMessages::OnReceive(INMessage* message) {
  PageMessage page;
  // Returns false without counting when there is no messenger or the message does not read as a
  // page message.
  if (!m_messenger || !m_messenger->ReadPageMessage(message, &page)) return false;
  ++m_received;
  std::printf("page: %s\n", Printable(page.text).c_str());
  std::fflush(stdout);
  // A call id of zero expects no answer, so only a nonzero one is answered.
  if (page.callId != 0) {
    const std::string answer = AnswerTo(page.text);
    if (m_messenger->AnswerCall(page.viewId.c_str(), page.callId, true, answer.data(),
                                static_cast<UINT>(answer.size()))) {
      ++m_answered;
      std::printf("host answered: %s\n", Printable(answer).c_str());
    } else {
      std::fprintf(stderr, "vistra-host: the answer did not reach the page\n");
    }
    std::fflush(stdout);
  }
  // insert reports true only the first time a view id is seen, so each view is greeted once.
  if (m_greeted.insert(page.viewId).second) {
    m_messenger->PostToPage(page.viewId.c_str(), kGreeting.data(),
                            static_cast<UINT>(kGreeting.size()));
  }
  return true;
}
