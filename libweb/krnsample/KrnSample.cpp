/*
 * Builds the sample module's three parts and exports them through a plain C interface.
 * SampleFactory accepts only 28-byte request payloads of kSampleCommand and wraps them in
 * SampleMessage objects. SampleHandler takes those messages and records the last value and a
 * running count in file-level atomics. SampleModule owns one handler and one factory and hands
 * them out; CreateObject and ReleaseObject create and delete it. The two getters read the counters
 * back.
 */
#include "KrnSample.h"

#include <atomic>
#include <cstring>

namespace {

// These are atomics so the exported getters can read them while messages are being handled.
std::atomic<UINT> receivedCount{0};
std::atomic<UINT> lastValue{0};

class SampleMessage : public INMessage {
 public:
  bool Parse(const void* data, UINT length) override {
    // Parsing is delegated to ParseImage with the wire struct's own size as the target.
    return ParseImage(&m_wire, sizeof m_wire, data, length);
  }
  const void* GetData() const override { return &m_wire; }
  UINT GetSize() const override { return sizeof m_wire; }
  UINT Value() const { return m_wire.value; }

 protected:
  // Returns the frame inside m_wire, so frame edits land in the bytes GetData returns.
  MessageFrame& MutableFrame() override { return m_wire.frame; }

 private:
  SampleWire m_wire{};
};

class SampleFactory : public IMessageFactory {
 public:
  // Runs on the node network's receiving thread: reads the payload only.
  INMessage* CreateMessage(const void* data, unsigned size) override {
    // Only the exact wire size is accepted; for example, 27 or 29 bytes return null.
    if (!data || size != sizeof(SampleWire)) return nullptr;
    MessageFrame frame;
    // The frame is copied out rather than read in place, so the payload's alignment does not
    // matter.
    std::memcpy(&frame, data, sizeof frame);
    // Responses and other commands return null, leaving them unclaimed by this factory.
    if (frame.isResponse || frame.command != kSampleCommand) return nullptr;
    auto* message = new SampleMessage();
    message->Parse(data, size);
    return message;
  }
};

class SampleHandler : public IReceiveHandler {
 public:
  bool OnReceive(INMessage* message) override {
    auto* sample = dynamic_cast<SampleMessage*>(message);
    // Messages of any other type are declined with false.
    if (!sample) return false;
    lastValue = sample->Value();
    ++receivedCount;
    return true;
  }
};

class SampleModule : public IKrnModule {
 public:
  // Start only checks that a register was given; it stores nothing.
  bool Start(IKrnModuleRegister* moduleRegister) override { return moduleRegister != nullptr; }
  bool Stop() override { return true; }
  IReceiveHandler* GetReceiveHandler() override { return &m_handler; }
  IMessageFactory* GetMessageFactory() override { return &m_factory; }

 private:
  SampleHandler m_handler;
  SampleFactory m_factory;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) bool CreateObject(IKrnModule** out) {
  // A null out parameter fails without allocating; otherwise ReleaseObject must later delete the
  // module.
  if (!out) return false;
  *out = new SampleModule();
  return true;
}

extern "C" __attribute__((visibility("default"))) void ReleaseObject(IKrnModule* object) {
  delete object;
}

extern "C" __attribute__((visibility("default"))) UINT KrnSampleReceivedCount() {
  return receivedCount;
}

extern "C" __attribute__((visibility("default"))) UINT KrnSampleLastValue() { return lastValue; }
