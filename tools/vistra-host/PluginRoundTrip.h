// Requests to the plugin through the module's communicator, as a host's own
// code would send them, timed. UI thread.
#pragma once

#include <string>

#include "IWebUI.h"

class PluginRoundTrip {
 public:
  explicit PluginRoundTrip(IWebExpandCommunicator* communicator) : m_communicator(communicator) {}

  // Sends an IeCloseReq and waits for its answer: the first one launches
  // the plugin and completes the handshake. Prints the time taken.
  bool AskCloseAndTime(const char* label);
  // Creates a control, navigates it to 'url' and prints the page's title.
  bool ShowPage(const std::u16string& url);

 private:
  IWebExpandCommunicator* m_communicator;
};
