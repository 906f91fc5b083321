// The module's host-facing interfaces. A host loads the module, calls the
// exported CreateObject to obtain an IWebUI and gives it back with
// ReleaseObject. Every IWebUI call is made on the host's UI thread, the
// thread that called CreateObject.
//
// Virtual slot order is part of the interface: do not reorder.
#pragma once

#include <cstdint>
#include <string>

#include "Win32.h"

class INMessage;

namespace DuiLib {
class CControlUI;
}

class IReceiveHandler;

// The receiver of a browser control's events (a web view's host window or a
// web window). UI thread. Slot order is part of the interface.
class IWebviewEventHandler {
 public:
  virtual ~IWebviewEventHandler() = default;
  // A page asks for a new window: write the control id that is to show it
  // into 'buffer' (NUL-terminated) when *size exceeds its length, else store
  // the size needed (length + 1) in *size.
  virtual void OnNewWindow(char* buffer, UINT* size) = 0;
  virtual void OnStateChange() = 0;
  virtual void OnNavigateComplete() = 0;
  virtual void OnNavigateError() = 0;
  virtual void OnDocumentComplete() = 0;
  // Whether the page may close.
  virtual bool OnClosing() = 0;
  virtual void OnRefresh() = 0;
  // A standard cursor (the IDC_ value, as the plugin sends it).
  virtual void OnCursorChanged(HCURSOR cursor) = 0;
  virtual void OnTooltip(const char* text) = 0;
  virtual void OnContextMenu(UINT value) = 0;
  // The plugin process has gone; the control is lost.
  virtual void OnPluginShutdown() = 0;
};

// Opens a web window for a page that asked for one (IWebView's new-window
// handling); returns the control id of the new window's view.
class IWebviewWindowHandler {
 public:
  virtual ~IWebviewWindowHandler() = default;
  virtual std::string CreateWebWindow() = 0;
};

// A web control the host embeds in its own DuiLib window: put GetControl()
// into the window's layout (usually from the dialog builder's callback for
// "ZelRemoteActiveXControlUI"), call Init once the layout has initialised the
// control, then Navigate. Text getters take a buffer and a pointer to its
// capacity in characters: the text is copied when the capacity exceeds its
// length, else *capacity is set to length + 1. UI thread only; destroyed
// through IWebUI::DestoryWebView. Slot order is part of the interface.
class IWebView {
 public:
  virtual ~IWebView() = default;
  virtual bool SetEventHandler(IWebviewEventHandler* handler) = 0;
  // Registers a kernel-extension handler under the view's control id; it
  // also receives the page's messages (IWebPageMessenger). Forgotten when the
  // view's control or the view is destroyed; the handler must live until then.
  virtual void SetKrnHandler(IReceiveHandler* handler) = 0;
  // The view's control, created on first call; the layout that holds it owns it.
  virtual DuiLib::CControlUI* GetControl() = 0;
  virtual void DestoryControl() = 0;
  virtual void GetViewId(char* buffer, UINT* capacity) = 0;
  virtual bool GetTitle(WCHAR* buffer, UINT* capacity) = 0;
  virtual bool Init() = 0;
  virtual void Navigate(const WCHAR* url) = 0;
  virtual void Refresh() = 0;
  virtual void GoForward() = 0;
  virtual void GoBack() = 0;
  // While the host window moves or sizes: a still image instead of the page.
  virtual void StartSnapshootMode() = 0;
  virtual void StopSnapshootMode() = 0;
  virtual void DisplayChange(bool show) = 0;
  virtual bool CloseCheck() = 0;
  virtual bool IsVisible() = 0;
  virtual bool SetVisible(bool visible) = 0;
  virtual bool ShowDevTools(UINT unused) = 0;
  // The plugin's browser window.
  virtual HWND GetIeWnd() = 0;
};

// A top-level web window; destroyed through IWebUI::DestoryWebWindow. UI
// thread only. Rectangles are in the window's client coordinates without
// its padding. Slot order is part of the interface.
class IWebWindow {
 public:
  virtual ~IWebWindow() = default;
  // The area that drags the window.
  virtual bool SetCaption(int left, int top, int right, int bottom) = 0;
  // An area inside the caption that belongs to the page after all.
  virtual bool SetClientHole(int left, int top, int right, int bottom) = 0;
  virtual bool Show(bool show) = 0;
  virtual HWND GetHWND() = 0;
  virtual void GetWindowId(char* buffer, UINT* capacity) = 0;
};

// The module's web windows by window id, and the host windows of web views
// by control id. UI thread only. Slot order is part of the interface.
class IWebCollection {
 public:
  virtual ~IWebCollection() = default;
  virtual HWND GetWindowHandle(const char* id) = 0;
  virtual IWebWindow* GetWindow(const char* id) = 0;
  virtual bool GetWindowId(const char* id) = 0;
  virtual bool SetCaption(const char* id) = 0;
  virtual bool SetClientHole(const char* id) = 0;
  // Flags 0x10: navigate again before showing.
  virtual bool Show(const char* id, bool centre, bool modal, UINT flags) = 0;
  // As IWebView::SetKrnHandler for the view of web window 'id'.
  virtual bool SetKrnHandler(const char* id, IReceiveHandler* handler) = 0;
};

// The host's handler, handed to Init. The module keeps it only when it is an
// IWebUIHandler.
class IVoHandler {
 public:
  virtual ~IVoHandler() = default;
};
class IWebUIHandler : public IVoHandler {};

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

// A message from a page script (window.vistra.postMessage or .call), as a
// handler registered with SetKrnHandler for the page's view reads it.
struct PageMessage {
  std::string viewId;  // the control id of the view whose page sent it
  UINT callId = 0;     // 0: a post; else a call that waits for AnswerCall
  std::string text;    // UTF-8 (may contain NUL), at most kMaxPageMessageBytes
};

// Largest message text in either direction, and largest script, in bytes of
// UTF-8. Larger text is refused on both sides.
constexpr UINT kMaxPageMessageBytes = 1u << 20;

// Talks with the script of the pages the module's views show. Each page has
// an object window.vistra with postMessage(text), call(text) (a promise of
// the host's answer) and addEventListener('message', listener) (the host's
// posts, as MessageEvents whose data is the text).
//
// Page messages reach the handler registered for the page's view
// (IWebView::SetKrnHandler, IWebCollection::SetKrnHandler), in the order the
// page sent them, as INMessage objects that ReadPageMessage decodes; the
// handler returns true to take one. A page message no handler takes, and a
// call not answered within 30 s, end the page's call with an error. A page
// can reach only its own view's handler.
//
// UI thread only (the host's UI thread, which runs the module). The calls
// below wait for the plugin's answer while the module's message window keeps
// working, so handlers may be called again (for the next page message)
// inside them. Failures are logged and returned as false; nothing throws.
// Owned by the module object (IWebUI::GetPageMessenger).
class IWebPageMessenger {
 public:
  virtual ~IWebPageMessenger() = default;
  // Decodes a message a handler received: false when it is no page message.
  // The text lives in 'out'; the message itself is the module's.
  virtual bool ReadPageMessage(INMessage* message, PageMessage* out) = 0;
  // Settles the page's call 'callId' of view 'viewId': ok resolves its
  // promise with the text, else rejects it with an Error whose message is
  // the text. False when the text is over the limit or not UTF-8, the view
  // or the call is gone (settled already, timed out, the page navigated), or
  // the plugin did not answer within 5 s.
  virtual bool AnswerCall(const char* viewId, UINT callId, bool ok, const char* text,
                          UINT length) = 0;
  // Gives the page's 'message' listeners the text. Posts of one view arrive
  // in order; posts made while the page navigates go to the new page. False
  // as for AnswerCall.
  virtual bool PostToPage(const char* viewId, const char* text, UINT length) = 0;
  // Runs 'script' in the page and waits (up to 10 s) for its value, as JSON
  // text in *json ("null" for values JSON cannot express; a promise is not
  // awaited). False with the reason in *error: the script's exception
  // message, "not supported by the engine" (the built-in engine runs no
  // script), a gone view, a time-out, or a script or result over the limit.
  virtual bool RunScript(const char* viewId, const char* script, UINT length, std::string* json,
                         std::string* error) = 0;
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
  // p1..p4: x, y, width and height of the window (all zero: 800 x 600,
  // centred); p5, p6: the page address, a NUL-terminated UTF-16 string the
  // call reads, as the low and high halves of its pointer (WebWindowAddress).
  // 'name' is the window's identity: a second call with the same name returns
  // the same window while it lives.
  virtual IWebWindow* CreateWebWindow(UINT p1, UINT p2, UINT p3, UINT p4, UINT p5, UINT p6,
                                      UINT ignored, const WCHAR* name) = 0;
  virtual bool DestoryWebWindow(IWebWindow* window) = 0;
  virtual bool CloseWebWindow(UINT value) = 0;
  virtual IWebCollection* GetCollection() = 0;
  virtual IWebExpandCommunicator* GetCommunicator() = 0;
  virtual bool NoOp1(UINT a, UINT b) = 0;
  virtual bool NoOp2() = 0;
  // The page messenger, which the module object owns.
  virtual IWebPageMessenger* GetPageMessenger() = 0;
};

// Splits a page address for CreateWebWindow's p5 and p6, and joins it again.
inline void WebWindowAddress(const WCHAR* address, UINT* low, UINT* high) {
  const auto value = reinterpret_cast<std::uint64_t>(address);
  *low = static_cast<UINT>(value & 0xFFFFFFFFu);
  *high = static_cast<UINT>(value >> 32);
}
inline const WCHAR* WebWindowAddress(UINT low, UINT high) {
  return reinterpret_cast<const WCHAR*>((static_cast<std::uint64_t>(high) << 32) | low);
}

// Exported with C linkage (see ModuleEntry.cpp).
using CreateObjectFunction = bool (*)(IWebUI** out);
using ReleaseObjectFunction = bool (*)(IWebUI* object);
