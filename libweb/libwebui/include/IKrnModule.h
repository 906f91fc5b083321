// What a kernel extension module sees of the web module, and what it gives.
//
// A kernel module is a library listed in browser.xml that exports
//   extern "C" bool CreateObject(IKrnModule** out);
//   extern "C" void ReleaseObject(IKrnModule* object);
// The web module loads it at Start, calls Start(register), and offers it
// every received message the module does not handle itself (through its
// receive handler, UI thread) and every payload the module's own factory does
// not know (through its factory, on the node network's receiving thread).
// Virtual slot order is part of the interface.
//
// A module that links the protocol code builds its requests with its own
// sequence counter, so they may share a sequence number with the module's
// own requests: wait only for answers to commands of your own.
#pragma once

#include "IWebUI.h"

class IKrnModuleRegister {
 public:
  virtual ~IKrnModuleRegister() = default;
  // The handler registered under 'name' (web views, the window collection), or null.
  virtual IReceiveHandler* GetHandler(const char* name) = 0;
};

class IKrnModule {
 public:
  virtual ~IKrnModule() = default;
  virtual bool Start(IKrnModuleRegister* moduleRegister) = 0;
  virtual bool Stop() = 0;
  virtual IReceiveHandler* GetReceiveHandler() = 0;
  virtual IMessageFactory* GetMessageFactory() = 0;
};

using KrnCreateObjectFunction = bool (*)(IKrnModule** out);
using KrnReleaseObjectFunction = void (*)(IKrnModule* object);
