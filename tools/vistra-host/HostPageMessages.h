// The host's handler of page messages, registered for each web window and
// web view that vistra-host opens: prints what a page sent ("page: <text>",
// escaped and cut), greets each page once through its message listeners,
// and answers each call with the host's time ("host answered: <text>").
// UI thread; registered with SetKrnHandler, so it must outlive its views.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "IWebUI.h"

class HostPageMessages : public IReceiveHandler {
 public:
  // How much of a page's text a line shows.
  static constexpr size_t kShownBytes = 200;

  explicit HostPageMessages(IWebPageMessenger* messenger) : m_messenger(messenger) {}

  bool OnReceive(INMessage* message) override;

  // 'text' for a terminal line: printable, control characters and backslash
  // escaped, at most 'limit' bytes of it (never inside a character), with
  // the full length added when cut.
  static std::string Printable(std::string_view text, size_t limit = kShownBytes);
  // What the host answers a call with.
  static std::string AnswerTo(std::string_view question);

  int Received() const { return m_received; }
  int Answered() const { return m_answered; }

 private:
  IWebPageMessenger* m_messenger;
  std::set<std::string> m_greeted;
  int m_received = 0;
  int m_answered = 0;
};
