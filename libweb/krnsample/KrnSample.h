// A sample kernel extension module: the example for module authors.
//
// It claims the messages of one command of its own (kSampleCommand) and
// builds message objects for payloads of that command, which the web
// module's own factory does not know. List the library in browser.xml:
//   <KrnModule><KrnList name="/full/path/libkrnsample.so"/></KrnModule>
// (on Windows, "krnsample.dll").
#pragma once

#include "IKrnModule.h"
#include "INMessage.h"

// A request of this module's own: the 24-byte frame plus a 32-bit value.
constexpr UINT kSampleCommand = 9100;

struct SampleWire {
  MessageFrame frame;
  std::uint32_t value;
};
static_assert(sizeof(SampleWire) == 28);
static_assert(offsetof(SampleWire, value) == 24);

// How many sample messages the module has claimed, and the last value.
extern "C" UINT KrnSampleReceivedCount();
extern "C" UINT KrnSampleLastValue();
