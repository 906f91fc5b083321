// The module's host-facing interfaces. A host loads the module, calls the
// exported CreateObject to obtain an IWebUI and gives it back with
// ReleaseObject. Every IWebUI call is made on the host's UI thread, the
// thread that called CreateObject.
//
// Virtual slot order is part of the interface: do not reorder.
#pragma once

#include "Win32.h"

class INMessage;

// A web control the host embeds in its own window; destroyed through
// IWebUI::DestoryWebView.
class IWebView {
 public:
  virtual ~IWebView() = default;
};

// A top-level web window; destroyed through IWebUI::DestoryWebWindow.
class IWebWindow {
 public:
  virtual ~IWebWindow() = default;
};

// The module's web windows, by window id.
class IWebCollection {
 public:
  virtual ~IWebCollection() = default;
};

// The host's handler, handed to Init. The module keeps it only when it is an
// IWebUIHandler.
class IVoHandler {
 public:
  virtual ~IVoHandler() = default;
};
class IWebUIHandler : public IVoHandler {};

// A unit of work run on the module's UI thread. The runner never deletes it.
class ITask {
 public:
  virtual ~ITask() = default;
  virtual void Run() = 0;
};

class ITaskThread {
 public:
  virtual ~ITaskThread() = default;
  virtual bool SendTask(ITask* task) = 0;
  virtual bool PostTask(ITask* task) = 0;
};

// Offered every received message the module does not handle itself; the
// first handler that returns true claims it. Called on the UI thread.
class IReceiveHandler {
 public:
  virtual ~IReceiveHandler() = default;
  virtual bool OnReceive(INMessage* message) = 0;
};

// Builds message objects for payloads the module's own factory does not
// know. Called on the node network's receiving thread.
class IMessageFactory {
 public:
  virtual ~IMessageFactory() = default;
  virtual INMessage* CreateMessage(const void* data, unsigned size) = 0;
};

// Direct access to the node network for the host (UI thread only).
class IWebExpandCommunicator {
 public:
  virtual ~IWebExpandCommunicator() = default;
  virtual bool SendMessageTo(INMessage* message, UINT nodeId, UINT module) = 0;
  virtual bool SendMessageW(INMessage* message) = 0;
  virtual bool WaitResponse(INMessage* request, INMessage* response, UINT timeout) = 0;
};

class IVoModule {
 public:
  virtual ~IVoModule() = default;
  virtual bool Init(UINT hostValue, IVoHandler* handler, UINT ignored) = 0;
  virtual bool Uninit() = 0;
};

class IWebUI : public IVoModule {
 public:
  virtual bool Start(IReceiveHandler* receiveHandler, IMessageFactory* factory) = 0;
  virtual bool Stop() = 0;
  virtual IWebView* CreateWebView() = 0;
  virtual bool DestoryWebView(IWebView* view) = 0;
  virtual IWebWindow* CreateWebWindow(UINT p1, UINT p2, UINT p3, UINT p4, UINT p5, UINT p6,
                                      UINT ignored, const WCHAR* name) = 0;
  virtual bool DestoryWebWindow(IWebWindow* window) = 0;
  virtual bool CloseWebWindow(UINT value) = 0;
  virtual IWebCollection* GetCollection() = 0;
  virtual IWebExpandCommunicator* GetCommunicator() = 0;
  virtual bool NoOp1(UINT a, UINT b) = 0;
  virtual bool NoOp2() = 0;
};

// Exported with C linkage (see ModuleEntry.cpp).
using CreateObjectFunction = bool (*)(IWebUI** out);
using ReleaseObjectFunction = bool (*)(IWebUI* object);
