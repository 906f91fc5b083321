/*
 * Connects one WebKit view's page script to the host. A user script added at document start builds
 * window.vistra, whose postMessage and call send {kind, text} objects through a script message
 * handler with reply. OnScriptMessage checks each message, keeps a call's reply under a fresh id
 * until Settle answers it or a Reject ends it, and hands the text to the observer. Host messages
 * queue in m_waiting, and Pump sends them as one batch of JSON literals through __deliver. m_held
 * and m_inFlight allow at most one batch on its way and none during a navigation, and async
 * callbacks check the shared m_alive flag before touching the channel.
 */
#include "PageChannel.h"

#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>

#include "MainLoop.h"
#include "PageText.h"
#include "Tracer.h"

namespace {

// window.vistra, made before any script of the page runs. The raw handler
// is taken here, before the page can replace it.
constexpr const char* kSource = R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.vistraPage;
  if (!channel || Object.prototype.hasOwnProperty.call(window, 'vistra')) return;
  var send = channel.postMessage.bind(channel);
  var limit = 1048576;
  var encoder = new TextEncoder();
  var listeners = new EventTarget();
  // Host messages that came while the page had no 'message' listener: they
  // wait for its first one, so a page that listens late loses nothing.
  var listening = new Set();
  var waiting = [];
  var flushing = false;
  var maxWaiting = 1024;
  function dispatch(text) {
    listeners.dispatchEvent(new MessageEvent('message', { data: text }));
  }
  function flush() {
    flushing = false;
    while (waiting.length && listening.size) dispatch(waiting.shift());
  }
  function checked(text) {
    text = String(text);
    // A UTF-16 unit is one to three bytes of UTF-8: measure only when it matters.
    if (text.length > limit ||
        (text.length * 3 > limit && encoder.encode(text).length > limit)) {
      throw new RangeError('vistra: the message is larger than 1048576 bytes of UTF-8');
    }
    return text;
  }
  var api = {
    postMessage: function (text) { send({ kind: 'post', text: checked(text) }); },
    call: function (text) {
      try { text = checked(text); } catch (error) { return Promise.reject(error); }
      return send({ kind: 'call', text: text });
    },
    addEventListener: function (type, listener, options) {
      listeners.addEventListener(type, listener, options);
      if (type !== 'message' || !listener) return;
      listening.add(listener);
      // After the code that adds listeners has run: it may add more.
      if (waiting.length && !flushing) { flushing = true; setTimeout(flush, 0); }
    },
    removeEventListener: function (type, listener, options) {
      listeners.removeEventListener(type, listener, options);
      if (type === 'message') listening.delete(listener);
    }
  };
  Object.defineProperty(api, '__deliver', {
    value: function (texts) {
      for (var i = 0; i < texts.length; ++i) {
        if (listening.size && !waiting.length) {
          dispatch(texts[i]);
        } else {
          if (waiting.length >= maxWaiting) waiting.shift();
          waiting.push(texts[i]);
        }
      }
      if (waiting.length && listening.size && !flushing) { flushing = true; setTimeout(flush, 0); }
      return true;
    }
  });
  Object.defineProperty(window, 'vistra', { value: Object.freeze(api), enumerable: true });
  send({ kind: 'ready' });
})();)JS";

// Wraps a batch as a call of the page's hidden __deliver. The script gives true only when
// window.vistra exists, has that function and accepted the array, and the tail closes the array
// and passes window.vistra in. Any other outcome, including an exception, reaches Delivered as not
// delivered.
constexpr const char* kDeliverHead =
    "(function (v) { return !!(v && typeof v.__deliver === 'function' && v.__deliver([";
constexpr const char* kDeliverTail = "])); })(window.vistra)";
// Text of one delivery at most (a single larger message still goes alone).
constexpr size_t kBatchBytes = 4u << 20;
// The kind is copied up to kMaxKindLength + 1 bytes, so an overlong kind still differs from every
// known kind and the copy stays small.
constexpr size_t kMaxKindLength = 16;

// One counter serves every channel in the process and is atomic. After wrap-around, 0 is skipped
// because OnScriptMessage passes 0 to the observer for a post.
UINT NextCallId() {
  static std::atomic<UINT> last{0};
  UINT id = ++last;
  if (id == 0) id = ++last;  // 0 means a post
  return id;
}

// Returns the message's 'kind' as UTF-8, or an empty string when it is missing or not a string;
// the property value obtained here is released before returning.
std::string KindOf(JSCValue* message) {
  JSCValue* kind = jsc_value_object_get_property(message, "kind");
  std::string text;
  if (kind && jsc_value_is_string(kind)) {
    gchar* utf8 = jsc_value_to_string(kind);
    if (utf8) text.assign(utf8, strnlen(utf8, kMaxKindLength + 1));
    g_free(utf8);
  }
  if (kind) g_object_unref(kind);
  return text;
}

// The message's text; false when it has none or it is over the limit.
bool TextOf(JSCValue* message, std::string& text, bool& tooLarge) {
  // The text is taken as raw UTF-8 bytes so its size can be checked before anything is copied. A
  // text exactly at kMaxPageTextBytes is still accepted, and one byte more sets tooLarge.
  tooLarge = false;
  JSCValue* value = jsc_value_object_get_property(message, "text");
  bool ok = false;
  if (value && jsc_value_is_string(value)) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
    if (bytes && size > PluginExternal::kMaxPageTextBytes) {
      tooLarge = true;
    } else if (bytes) {
      // The data pointer may be null for an empty text, and an empty string is assigned then.
      text.assign(data ? data : "", size);
      ok = true;
    }
    if (bytes) g_bytes_unref(bytes);
  }
  if (value) g_object_unref(value);
  return ok;
}

// Context of one delivery batch: the alive flag decides whether the channel may still be touched,
// and count is how many front messages of m_waiting the batch took.
struct DeliveryCall {
  std::shared_ptr<bool> alive;
  PageChannel* channel;
  size_t count;
};

// Context of one host script run; done runs only while the channel is alive.
struct ScriptCall {
  std::shared_ptr<bool> alive;
  IBrowserView::ScriptDone done;
};

}  // namespace

// Each async callback owns its heap context through unique_ptr, so the context is freed whether or
// not the channel still exists.
struct PageChannel::Signals {
  static gboolean Message(WebKitUserContentManager*, JSCValue* value,
                          WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<PageChannel*>(self)->OnScriptMessage(value, reply);
    // Every message, including ignored ones, returns TRUE. A call's reply stays alive through the
    // reference that OnScriptMessage takes.
    return TRUE;
  }
  static void Delivered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<DeliveryCall> call(static_cast<DeliveryCall*>(data));
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // Only a boolean true counts as delivered. An exception, a cancelled evaluation or a page
    // without window.vistra all end as not delivered, and their error is only freed.
    const bool delivered = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    // After Close the flag is false and the channel may already be destroyed, so the result is
    // dropped.
    if (*call->alive) call->channel->OnDelivered(call->count, delivered);
  }
  static void ScriptRan(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    ScriptOutcome outcome;
    if (value) {
      gchar* json = jsc_value_to_json(value, 0);
      outcome.status = ScriptOutcome::Status::kJson;
      // undefined, functions and symbols have no JSON form.
      outcome.text = json ? json : "null";
      g_free(json);
      g_object_unref(value);
    } else {
      // A failed or cancelled run reports the engine's error message, or a fixed text when there
      // is none.
      outcome.text = error && error->message ? error->message : "the script failed";
    }
    if (error) g_error_free(error);
    if (*call->alive) call->done(outcome);
  }
};

const char* PageChannel::Source() { return kSource; }

std::string PageChannel::JsonString(std::string_view utf8) {
  std::string literal;
  literal.reserve(utf8.size() + 2);
  literal.push_back('"');
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == '"' || c == '\\') {
      literal.push_back('\\');
      literal.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      literal.append(escaped);
    } else if (c == 0xE2 && i + 2 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xA8) {
      // U+2028 and U+2029 end a line in older JavaScript.
      literal.append(static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
      // The mask 0xFE on the third byte matches both A8 and A9 in one test. This step skips the
      // two bytes that the escape has already covered.
      i += 2;
    } else {
      literal.push_back(static_cast<char>(c));
    }
  }
  literal.push_back('"');
  return literal;
}

PageChannel::PageChannel(std::string id, IBrowserViewObserver& observer)
    : m_id(std::move(id)), m_observer(observer) {}

PageChannel::~PageChannel() { Close(); }

// Static so it can run on a content manager before any channel exists. The handler is registered
// with no world name, the same world the user script runs in.
void PageChannel::Prepare(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         nullptr);
  WebKitUserScript* script =
      webkit_user_script_new(kSource, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The content manager keeps the script, so the local reference is released.
  webkit_user_script_unref(script);
}

// The cancellable lets Close cancel every evaluation still running. The signal's data is this,
// which Close uses to disconnect it.
void PageChannel::Attach(WebKitWebView* view, WebKitUserContentManager* content) {
  m_view = view;
  m_content = content;
  m_cancellable = g_cancellable_new();
  // The detail part of the signal name limits it to messages sent to kHandlerName.
  const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  g_signal_connect(m_content, signal.c_str(), G_CALLBACK(Signals::Message), this);
}

// The flag goes false first, so callbacks that arrive during or after the rejections do nothing.
// Later runs, such as the destructor's, find nothing left to release.
void PageChannel::Close() {
  *m_alive = false;
  RejectAll("vistra: the page is closed");
  if (m_cancellable) {
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
    m_cancellable = nullptr;
  }
  if (m_content) g_signal_handlers_disconnect_by_data(m_content, this);
  m_content = nullptr;
  m_view = nullptr;
  m_waiting.clear();
  m_waitingBytes = 0;
}

void PageChannel::OnScriptMessage(JSCValue* value, WebKitScriptMessageReply* reply) {
  // After Close, or for a value that is not an object, the message is dropped without any reply,
  // even for a call.
  if (!*m_alive || !value || !jsc_value_is_object(value)) return;
  const std::string kind = KindOf(value);
  // The new page's user script sends 'ready' once window.vistra exists, so messages held since the
  // navigation may go now.
  if (kind == "ready") {
    m_held = false;
    Pump();
    return;
  }
  if (kind != "post" && kind != "call") {
    LOG_WARN("[!PL-PC-OSM!] [%s] page message of no known kind ignored", m_id.c_str());
    return;
  }
  std::string text;
  bool tooLarge = false;
  if (!TextOf(value, text, tooLarge)) {
    LOG_WARN("[!PL-PC-OSM!] [%s] page %s without usable text refused%s", m_id.c_str(), kind.c_str(),
             tooLarge ? " (over 1048576 bytes)" : "");
    // Only a call has a promise waiting for an answer; a post is just logged.
    if (kind == "call") {
      webkit_script_message_reply_return_error_message(
          reply, tooLarge ? "vistra: the message is larger than 1048576 bytes of UTF-8"
                          : "vistra: the message has no text");
    }
    return;
  }
  UINT callId = 0;
  // Counts calls still waiting for Settle. For example, with 1024 waiting, the 1025th is rejected
  // at once and never reaches the observer.
  if (kind == "call" && m_calls.size() >= kMaxWaitingCalls) {
    LOG_WARN("[!PL-PC-OSM!] [%s] %zu calls wait for the host; one more refused", m_id.c_str(),
             m_calls.size());
    webkit_script_message_reply_return_error_message(reply,
                                                     "vistra: too many calls wait for the host");
    return;
  }
  if (kind == "call") {
    // A post keeps callId 0. A call's reply and JS context are referenced here and released by
    // Settle or Reject.
    callId = NextCallId();
    Call& call = m_calls[callId];
    call.reply = webkit_script_message_reply_ref(reply);
    call.context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  }
  // The call is stored before the observer runs, so the observer may Settle it at once.
  m_observer.OnPageMessage(m_id, callId, std::move(text));
}

// Returns false for an unknown id, or for one already settled or rejected. The entry is removed
// before answering, so a second Settle of the same id fails.
bool PageChannel::Settle(UINT callId, bool ok, const std::string& text) {
  const auto found = m_calls.find(callId);
  if (found == m_calls.end()) return false;
  Call call = found->second;
  m_calls.erase(found);
  if (ok) {
    // The answer is built from bytes in the asking page's context, so text with NUL bytes reaches
    // the page whole.
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* answer = jsc_value_new_string_from_bytes(call.context, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(call.reply, answer);
    g_object_unref(answer);
  } else {
    // The message ends at a NUL: error texts are for people.
    webkit_script_message_reply_return_error_message(call.reply, text.c_str());
  }
  webkit_script_message_reply_unref(call.reply);
  g_object_unref(call.context);
  return true;
}

void PageChannel::Reject(Call& call, const char* message) {
  webkit_script_message_reply_return_error_message(call.reply, message);
  webkit_script_message_reply_unref(call.reply);
  g_object_unref(call.context);
}

void PageChannel::RejectAll(const char* message) {
  // The map is moved out before the replies go out. clear() then puts m_calls in a known empty
  // state, since a moved-from map is only left valid.
  std::map<UINT, Call> calls = std::move(m_calls);
  m_calls.clear();
  for (auto& [id, call] : calls) Reject(call, message);
}

// From the start of a load, messages wait for the next page.
void PageChannel::OnLoadStarted() { m_held = true; }

void PageChannel::OnLoadCommitted() {
  // The page that asked is gone: nobody is left to hear the answers.
  RejectAll("vistra: the page navigated away");
  // Held until the new page reports ready or the load ends.
  m_held = true;
}

void PageChannel::OnLoadFinished() {
  // Pages without window.vistra (images, text) never say they are ready.
  m_held = false;
  Pump();
}

void PageChannel::OnLoadFailed() {
  // The page before stays, unless a new load replaced this one.
  if (Loading()) return;
  m_held = false;
  Pump();
}

// With the page's process gone there is no page: calls are rejected, and messages wait until a
// later load reports ready or ends.
void PageChannel::OnPageGone() {
  RejectAll("vistra: the page's process ended");
  m_held = true;
}

bool PageChannel::Loading() const { return m_view && webkit_web_view_is_loading(m_view); }

// Returns false without a view, or when the queue is full by count or by bytes. For example, with
// 30 MiB waiting, a 3 MiB message is refused. Queuing before Pump keeps the order even while a
// batch is on its way.
bool PageChannel::Post(std::string text) {
  if (!m_view) return false;
  if (m_waiting.size() >= kMaxWaitingMessages || m_waitingBytes + text.size() > kMaxWaitingBytes) {
    LOG_WARN("[!PL-PC-P!] [%s] %zu messages (%zu bytes) wait for the page; one more refused",
             m_id.c_str(), m_waiting.size(), m_waitingBytes);
    return false;
  }
  m_waitingBytes += text.size();
  m_waiting.push_back(std::move(text));
  Pump();
  return true;
}

void PageChannel::Pump() {
  // Only one batch is in the page at a time and none while held, which keeps messages in order
  // across navigations.
  if (!m_view || m_held || m_inFlight != 0 || m_waiting.empty()) return;
  std::string script = kDeliverHead;
  size_t count = 0;
  size_t bytes = 0;
  // A batch takes messages while their sum stays within kBatchBytes, but always at least one. For
  // example, with 3 MiB and 2 MiB waiting, the first goes alone because 5 MiB exceeds 4 MiB.
  while (count < m_waiting.size() &&
         (count == 0 || bytes + m_waiting[count].size() <= kBatchBytes)) {
    if (count != 0) script.push_back(',');
    script += JsonString(m_waiting[count]);
    bytes += m_waiting[count].size();
    ++count;
  }
  script += kDeliverTail;
  // The batch stays in m_waiting until OnDelivered, and a nonzero m_inFlight blocks further Pumps
  // until then.
  m_inFlight = count;
  webkit_web_view_evaluate_javascript(m_view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, "vistra-message", m_cancellable, Signals::Delivered,
                                      new DeliveryCall{m_alive, this, count});
}

void PageChannel::OnDelivered(size_t count, bool delivered) {
  // An undelivered batch during a load or hold stays at the front of the queue. The next Pump
  // after ready or load end sends it again.
  m_inFlight = 0;
  if (!delivered) {
    if (Loading() || m_held) {
      // Between two pages: the batch waits for the next one.
      m_held = true;
      return;
    }
    LOG_WARN("[!PL-PC-OD!] [%s] the page has no window.vistra; %zu messages dropped", m_id.c_str(),
             count);
  }
  // Drops the batch's messages from the front and takes their sizes off m_waitingBytes; the loop
  // stops early if the queue is empty.
  for (size_t i = 0; i < count && !m_waiting.empty(); ++i) {
    m_waitingBytes -= m_waiting.front().size();
    m_waiting.pop_front();
  }
  Pump();
}

// Without a view the failure still arrives later through the main loop, so done never runs inside
// Run, and it runs only if the channel is still alive by then.
void PageChannel::Run(const std::string& script, IBrowserView::ScriptDone done) {
  if (!m_view) {
    MainLoop::Post([alive = m_alive, done = std::move(done)] {
      if (*alive) done({ScriptOutcome::Status::kError, "the page is closed"});
    });
    return;
  }
  webkit_web_view_evaluate_javascript(m_view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, "vistra-host-script", m_cancellable,
                                      Signals::ScriptRan, new ScriptCall{m_alive, std::move(done)});
}
