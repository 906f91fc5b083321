// The page's side of the messages between page script and host, for one
// WebKit view: the object window.vistra that a user script gives the top
// frame of every page (main world, at document start), the script message
// handler it talks through, the host's messages on their way into the page,
// the page's calls waiting for the host's answer, and scripts the host runs.
//
// window.vistra: postMessage(text), call(text) -> Promise of the answer's
// text, addEventListener('message', listener) / removeEventListener (the
// host's messages as MessageEvents, text in 'data'; those that come while
// the page has no listener wait in the page, up to 1024, for its first one).
// Text over 1 MiB of UTF-8 is refused in the page (RangeError) before it is
// sent.
//
// Nothing the page sends is run or spliced into script: the host's messages
// enter the page as JSON string literals, the answers to calls as the
// engine's replies to the page's own script message, so an answer reaches
// only the page that asked. Any script of the view's page (its frames'
// included, through the raw handler) can send; the handler checks the shape
// and size of every message.
//
// Host messages are delivered in order, one batch at a time. From the start
// of a navigation until the new page's object is ready (or the load ended
// otherwise) they wait, so they reach the new page. Calls of a page that is
// left are rejected.
//
// Main thread only. Owned by its WebKitView; Close before the web view goes.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "BrowserEngine.h"

struct _WebKitWebView;
struct _WebKitUserContentManager;
struct _WebKitScriptMessageReply;
struct _JSCValue;
struct _JSCContext;
struct _GCancellable;
struct _GObject;
struct _GAsyncResult;

class PageChannel {
 public:
  static constexpr const char* kHandlerName = "vistraPage";
  // Host messages a view keeps at most while its page cannot take them.
  static constexpr size_t kMaxWaitingMessages = 256;
  static constexpr size_t kMaxWaitingBytes = 32u << 20;
  // Calls of one page that wait for the host at most; more are rejected.
  static constexpr size_t kMaxWaitingCalls = 1024;

  // The user script that makes window.vistra.
  static const char* Source();
  // 'utf8' (valid UTF-8) as a JSON string literal that is also a JavaScript
  // one: quotes, backslashes, control characters, U+2028 and U+2029 escaped.
  static std::string JsonString(std::string_view utf8);

  PageChannel(std::string id, IBrowserViewObserver& observer);
  ~PageChannel();
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  // Registers the handler and adds the user script to 'content'.
  static void Prepare(_WebKitUserContentManager* content);
  // Starts serving 'view', whose content manager 'content' is.
  void Attach(_WebKitWebView* view, _WebKitUserContentManager* content);
  // Rejects every waiting call and lets the view go; nothing reaches the
  // page or the observer afterwards.
  void Close();

  // The view's loads. A load that failed may be followed by the load that
  // replaced it; one that finished is over.
  void OnLoadStarted();
  void OnLoadCommitted();
  void OnLoadFinished();
  void OnLoadFailed();
  void OnPageGone();

  bool Post(std::string text);
  bool Settle(UINT callId, bool ok, const std::string& text);
  void Run(const std::string& script, IBrowserView::ScriptDone done);

  struct Signals;

 private:
  struct Call {
    _WebKitScriptMessageReply* reply = nullptr;
    _JSCContext* context = nullptr;  // where the answer's value is made
  };

  void OnScriptMessage(_JSCValue* value, _WebKitScriptMessageReply* reply);
  void Reject(Call& call, const char* message);
  void RejectAll(const char* message);
  // Sends the next batch of waiting messages when nothing is on its way.
  void Pump();
  void OnDelivered(size_t count, bool delivered);
  bool Loading() const;

  std::string m_id;
  IBrowserViewObserver& m_observer;
  _WebKitWebView* m_view = nullptr;
  _WebKitUserContentManager* m_content = nullptr;
  _GCancellable* m_cancellable = nullptr;

  std::map<UINT, Call> m_calls;
  std::deque<std::string> m_waiting;
  size_t m_waitingBytes = 0;
  size_t m_inFlight = 0;  // messages of the batch on its way
  bool m_held = true;     // no page to take messages yet
  // Outlives the channel: callbacks that run late check it.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
