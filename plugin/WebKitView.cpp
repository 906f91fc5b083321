/*
 * Embeds one WebKitGTK view per control into the host's X11 window, or keeps it offscreen when the
 * host has no usable window on this display, and turns engine signals into observer events. Create
 * resolves the host, builds the web view and window, embeds, then connects signals and registers
 * with the engine. During a load, m_loadFailed, m_titleSinceCommit and m_finishPending decide
 * whether Finished goes out at once, when the title arrives, or after a grace timeout. Snapshots,
 * close checks and beforeunload prompts complete asynchronously and check the shared m_alive flag,
 * so a callback that runs after destruction does nothing.
 */
#include "WebKitView.h"

#include <X11/Xlib.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <filesystem>

#include "FramePixels.h"
#include "HoverScript.h"
#include "LeavePrompt.h"
#include "MainLoop.h"
#include "PageChannel.h"
#include "PluginExternal.h"
#include "TextConvert.h"
#include "Tracer.h"
#include "UrlPolicy.h"
#include "WebKitEngine.h"

namespace {

// Default size of an onscreen window, and the size requested for an offscreen one.
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;
// What the hover script may send that is worth reading.
constexpr size_t kMaxCursorName = 64;
// Longer strings are cut with strnlen, so a 10000-byte tooltip keeps its first 8192 bytes.
constexpr size_t kMaxTooltip = 8192;

constexpr const char* kNoScrollSheet = "html, body { overflow: hidden !important; }";
// Colours the one-pixel frame that MakeWindow's border width exposes around the overlay.
constexpr const char* kBorderStyle = "window { background-color: #8c8c8c; }";

// ":0" and ":0.0" name the same display.
std::string DisplayWithoutScreen(std::string name) {
  // "host:10.0" has its colon at 4 and its dot at 7, so it becomes "host:10". A dot before the
  // last colon, as in "a.b:0", is kept.
  const size_t colon = name.rfind(':');
  const size_t dot = name.rfind('.');
  if (colon != std::string::npos && dot != std::string::npos && dot > colon) name.resize(dot);
  return name;
}

// A plain path becomes a file URI; URLs are loaded as given.
std::string EngineUri(const std::u16string& url) {
  const std::string text = Utf16ToUtf8(url);
  // Any scheme, allowed or not, is passed through unchanged.
  if (!UrlPolicy::SchemeOf(url).empty()) return text;
  std::error_code error;
  // A relative path is made absolute against the current directory. If that fails the text is used
  // as it is, and if no URI results the raw text is loaded.
  const std::filesystem::path path = std::filesystem::absolute(text, error);
  gchar* uri = g_filename_to_uri(error ? text.c_str() : path.c_str(), nullptr, nullptr);
  std::string result = uri ? uri : text;
  g_free(uri);
  return result;
}

std::string StringProperty(JSCValue* object, const char* name, size_t limit) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text;
  if (value && jsc_value_is_string(value)) {
    gchar* utf8 = jsc_value_to_string(value);
    // strnlen stops at the limit, so the copy never exceeds it even when no NUL comes within that
    // many bytes.
    if (utf8) text.assign(utf8, strnlen(utf8, limit));
    g_free(utf8);
  }
  if (value) g_object_unref(value);
  return text;
}

UINT ContextValue(WebKitHitTestResult* hit) {
  const guint context = hit ? webkit_hit_test_result_get_context(hit) : 0;
  // kContextPage is always set; a null hit gives just that flag.
  UINT value = kContextPage;
  if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK) value |= kContextLink;
  if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_IMAGE) value |= kContextImage;
  if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_MEDIA) value |= kContextMedia;
  if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE) value |= kContextEditable;
  if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION) value |= kContextSelection;
  if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_SCROLLBAR) value |= kContextScrollbar;
  return value;
}

struct SnapshotCall {
  // Shared with the view, whose destructor sets it to false; SnapshotReady checks it before
  // calling done.
  std::shared_ptr<bool> alive;
  IBrowserView::SnapshotDone done;
};

}  // namespace

// GObject signal handlers; 'self' is the view.
struct WebKitView::Signals {
  static void LoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    static_cast<WebKitView*>(self)->OnLoadChanged(event);
  }
  static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                             gpointer self) {
    return static_cast<WebKitView*>(self)->OnLoadFailed(uri, error);
  }
  static void TitleChanged(GObject*, GParamSpec*, gpointer self) {
    static_cast<WebKitView*>(self)->OnTitleChanged();
  }
  static GtkWidget* Create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    auto* view = static_cast<WebKitView*>(self);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    view->m_observer.OnNewWindowRequested(view->m_id, uri && *uri ? uri : "about:blank");
    return nullptr;  // the module opens the page in a control of its own
  }
  static void Close(WebKitWebView*, gpointer self) {
    static_cast<WebKitView*>(self)->OnCloseSignal();
  }
  static gboolean ScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    return static_cast<WebKitView*>(self)->OnScriptDialog(dialog);
  }
  static gboolean ContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                              WebKitHitTestResult* hit, gpointer self) {
    auto* view = static_cast<WebKitView*>(self);
    view->m_observer.OnContextMenu(view->m_id, ContextValue(hit));
    return FALSE;  // the engine's own menu still shows
  }
  static void ProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                gpointer self) {
    auto* view = static_cast<WebKitView*>(self);
    LOG_ERROR("[!PL-WKV-PT!] web process of [%s] ended, reason %d", view->m_id.c_str(),
              static_cast<int>(reason));
    // A termination requested through the API is not reported.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    // Any other end is handled like a failed load: the pending finish and the title wait are
    // dropped, so no Finished follows Failed, and the channel learns that its page is gone.
    view->m_loadFailed = true;
    view->m_finishPending = false;
    view->CancelTitleWait();
    view->m_channel->OnPageGone();
    view->m_observer.OnPageEvent(view->m_id, PageEvent::kFailed);
  }
  static void HoverMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                           gpointer self) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Messages that are not objects are dropped; missing or non-string properties arrive as empty
    // strings.
    if (!value || !jsc_value_is_object(value)) return;
    static_cast<WebKitView*>(self)->OnHover(StringProperty(value, "cursor", kMaxCursorName),
                                            StringProperty(value, "title", kMaxTooltip));
  }
  static gboolean KeyPressed(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* view = static_cast<WebKitView*>(self);
    // F5 and F12 are consumed here; every other key goes on to GTK's normal handling.
    if (event->keyval == GDK_KEY_F5) {
      view->m_observer.OnRefreshKey(view->m_id);
      return TRUE;
    }
    if (event->keyval == GDK_KEY_F12) {
      view->ShowDevTools();
      return TRUE;
    }
    return FALSE;
  }
  static void WindowDestroyed(GtkWidget*, gpointer self) {
    static_cast<WebKitView*>(self)->OnWindowDestroyed();
  }
  // X events of the embedded window, before GDK sees them.
  static GdkFilterReturn NativeEvent(GdkXEvent* native, GdkEvent*, gpointer self) {
    auto* event = static_cast<XEvent*>(native);
    // No window manager gives an embedded window the focus: it takes the
    // keyboard itself when clicked (the contract's rule for embedded windows).
    if (event->type == ButtonPress) {
      XSetInputFocus(event->xbutton.display, event->xbutton.window, RevertToParent,
                     event->xbutton.time);
    }
    // X destroyed the window with its host. GTK is not told (it would warn
    // about a window it still draws to); the control is dropped instead,
    // and the requests made until then fail inside the loop's error trap.
    if (event->type == DestroyNotify &&
        event->xdestroywindow.window == event->xdestroywindow.event) {
      static_cast<WebKitView*>(self)->OnHostGone();
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }
  static void SnapshotReady(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership of the SnapshotCall allocated in TakeSnapshot, so it is freed on every
    // return path.
    std::unique_ptr<SnapshotCall> call(static_cast<SnapshotCall*>(data));
    GError* error = nullptr;
    cairo_surface_t* surface =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!*call->alive) {  // cancelled with its view
      if (surface) cairo_surface_destroy(surface);
      if (error) g_error_free(error);
      return;
    }
    if (!surface) {
      LOG_ERROR("[!PL-WKV-SR!] snapshot failed: %s", error ? error->message : "?");
      if (error) g_error_free(error);
      // A failure still answers done, with null, so a live view's caller always gets exactly one
      // answer.
      call->done(nullptr);
      return;
    }
    cairo_surface_flush(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    FramePixels pixels;
    pixels.data = cairo_image_surface_get_data(surface);
    pixels.width = cairo_image_surface_get_width(surface);
    pixels.height = cairo_image_surface_get_height(surface);
    pixels.stride = cairo_image_surface_get_stride(surface);
    // Cairo's ARGB32 holds premultiplied alpha.
    pixels.premultiplied = true;
    if (format != CAIRO_FORMAT_ARGB32 || !pixels.Valid()) {
      LOG_ERROR("[!PL-WKV-SR!] snapshot of an unusable surface (format %d, %dx%d)",
                static_cast<int>(format), pixels.width, pixels.height);
      cairo_surface_destroy(surface);
      call->done(nullptr);
      return;
    }
    // The pixels point into the surface, so done must copy whatever it keeps before the surface is
    // destroyed below.
    call->done(&pixels);
    cairo_surface_destroy(surface);
  }
};

WebKitView::WebKitView(WebKitEngine& engine, std::string id, UINT flags,
                       IBrowserViewObserver& observer)
    : m_engine(engine),
      m_id(std::move(id)),
      m_flags(flags),
      m_observer(observer),
      m_channel(std::make_unique<PageChannel>(m_id, observer)) {}

std::unique_ptr<WebKitView> WebKitView::Create(WebKitEngine& engine, const std::string& id,
                                               HWND host, UINT flags,
                                               IBrowserViewObserver& observer) {
  std::unique_ptr<WebKitView> view(new WebKitView(engine, id, flags, observer));
  // A failed Build destroys the half-made view, and its destructor releases whatever had been
  // created.
  if (!view->Build(host)) return nullptr;
  return view;
}

// Returns false only when the handle names no window. A host without an X11 window, or one on
// another display, leaves hostWindow at 0 and the view goes offscreen.
bool WebKitView::ResolveHost(HWND host, std::uint64_t& hostWindow) const {
  hostWindow = 0;
  if (!host) return true;
  NATIVEWINDOWINFO info{};
  if (!GetNativeWindowInfo(host, &info)) {
    if (GetLastError() == ERROR_INVALID_WINDOW_HANDLE) {
      LOG_ERROR("[!PL-WKV-RH!] host window 0x%x does not exist", HandleToValue(host));
      return false;
    }
    LOG_WARN("[!PL-WKV-RH!] host window 0x%x has no X11 window,code = %u", HandleToValue(host),
             GetLastError());
    return true;
  }
  const std::string ours = gdk_display_get_name(m_engine.Display());
  // Screen suffixes are stripped on both sides, so ":0.0" matches ":0".
  if (DisplayWithoutScreen(info.display) != DisplayWithoutScreen(ours)) {
    LOG_WARN("[!PL-WKV-RH!] host window 0x%x is on display %s, we are on %s", HandleToValue(host),
             info.display, ours.c_str());
    return true;
  }
  hostWindow = info.window;
  return true;
}

void WebKitView::MakeWebView() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The hover script runs in its own world and posts cursor and title to this handler, which
  // ConnectSignals listens on.
  webkit_user_content_manager_register_script_message_handler_in_world(
      content, HoverScript::kHandlerName, HoverScript::kWorldName);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      HoverScript::Source(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, HoverScript::kWorldName, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  PageChannel::Prepare(content);
  if (m_flags & PluginExternal::kCreateFlagNoScroll) {
    WebKitUserStyleSheet* sheet =
        webkit_user_style_sheet_new(kNoScrollSheet, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
  }
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", TRUE, "hardware-acceleration-policy",
      m_engine.Settings().hardwareAcceleration ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                               : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      nullptr);
  GObject* object = nullptr;
  // In the shared model the related view supplies the context and the web process; otherwise the
  // engine's context is passed directly.
  if (WebKitWebView* partner = m_engine.ProcessPartner()) {
    object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", partner,
                                   "user-content-manager", content, "settings", settings, nullptr));
  } else {
    object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_engine.Context(),
                                   "user-content-manager", content, "settings", settings, nullptr));
  }
  g_object_unref(settings);
  m_content = content;
  // ref_sink makes m_view own one reference, which the destructor's unref balances; m_content
  // keeps the manager's original reference.
  m_view = WEBKIT_WEB_VIEW(g_object_ref_sink(object));
  m_channel->Attach(m_view, m_content);
}

void WebKitView::MakeWindow(bool onScreen) {
  // The offscreen window lets the page draw without appearing on any screen.
  m_window = onScreen ? gtk_window_new(GTK_WINDOW_TOPLEVEL) : gtk_offscreen_window_new();
  gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);
  if (onScreen) gtk_window_set_default_size(GTK_WINDOW(m_window), kDefaultWidth, kDefaultHeight);
  if (!(m_flags & PluginExternal::kCreateFlagNoBorder)) {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kBorderStyle, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(m_window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    gtk_container_set_border_width(GTK_CONTAINER(m_window), 1);
  }
  m_overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(m_overlay), GTK_WIDGET(m_view));
  gtk_container_add(GTK_CONTAINER(m_window), m_overlay);
  // The leave prompt lives in the overlay above the web view.
  m_prompt = std::make_unique<LeavePrompt>(m_overlay);
  gtk_widget_show(GTK_WIDGET(m_view));
  gtk_widget_show(m_overlay);
  // Realized now so that its GdkWindow exists before Embed reparents it.
  gtk_widget_realize(m_window);
}

bool WebKitView::Build(HWND host) {
  std::uint64_t hostWindow = 0;
  if (!ResolveHost(host, hostWindow)) return false;
  m_handle = CreateWindowExW(0, u"Message", u"VistraPluginBrowser", 0, 0, 0, 0, 0, HWND_MESSAGE,
                             nullptr, nullptr, nullptr);
  MakeWebView();
  m_cancellable = g_cancellable_new();
  MakeWindow(hostWindow != 0);
  // On an embedding failure Build returns false, and the destructor tears down the window and the
  // view made so far.
  if (hostWindow && !Embed(host, hostWindow)) return false;
  if (!hostWindow) {  // offscreen: drawn, never on screen
    // Sizes the overlay to 800 by 600; the offscreen window takes the size of its child.
    gtk_widget_set_size_request(m_overlay, kDefaultWidth, kDefaultHeight);
    gtk_widget_show(m_window);
  }
  // Signals are connected and the view registered only after every step that can fail, so a failed
  // build never reaches the observer or the engine's list.
  gtk_widget_grab_focus(GTK_WIDGET(m_view));
  ConnectSignals();
  m_engine.AddView(m_view);
  return true;
}

bool WebKitView::Embed(HWND host, std::uint64_t hostWindow) {
  GdkDisplay* display = m_engine.Display();
  // The trap collects the X errors of the foreign-window lookup and the reparent; gdk_display_sync
  // makes them arrive before the pop reads the error code.
  gdk_x11_display_error_trap_push(display);
  GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, hostWindow);
  if (foreign) gdk_window_reparent(gtk_widget_get_window(m_window), foreign, 0, 0);
  gdk_display_sync(display);
  const int error = gdk_x11_display_error_trap_pop(display);
  if (!foreign || error != 0) {
    LOG_ERROR("[!PL-WKV-E!] cannot embed in host window 0x%x (X11 0x%llx): X error %d",
              HandleToValue(host), static_cast<unsigned long long>(hostWindow), error);
    if (foreign) g_object_unref(foreign);
    return false;
  }
  m_foreignHost = foreign;
  // The filter is installed only for embedded windows, which is why the destructor removes it only
  // when m_foreignHost is set.
  gdk_window_add_filter(gtk_widget_get_window(m_window), Signals::NativeEvent, this);
  LOG_INFO("WKV -- e -- [%s] in host window 0x%x (X11 0x%llx)", m_id.c_str(), HandleToValue(host),
           static_cast<unsigned long long>(hostWindow));
  return true;
}

void WebKitView::ConnectSignals() {
  g_signal_connect(m_view, "load-changed", G_CALLBACK(Signals::LoadChanged), this);
  g_signal_connect(m_view, "load-failed", G_CALLBACK(Signals::LoadFailed), this);
  g_signal_connect(m_view, "notify::title", G_CALLBACK(Signals::TitleChanged), this);
  g_signal_connect(m_view, "create", G_CALLBACK(Signals::Create), this);
  g_signal_connect(m_view, "close", G_CALLBACK(Signals::Close), this);
  g_signal_connect(m_view, "script-dialog", G_CALLBACK(Signals::ScriptDialog), this);
  g_signal_connect(m_view, "context-menu", G_CALLBACK(Signals::ContextMenu), this);
  g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(Signals::ProcessTerminated), this);
  const std::string hover = std::string("script-message-received::") + HoverScript::kHandlerName;
  g_signal_connect(m_content, hover.c_str(), G_CALLBACK(Signals::HoverMessage), this);
  g_signal_connect(m_window, "key-press-event", G_CALLBACK(Signals::KeyPressed), this);
  g_signal_connect(m_window, "destroy", G_CALLBACK(Signals::WindowDestroyed), this);
}

WebKitView::~WebKitView() {
  *m_alive = false;
  // Set before the window is destroyed, so OnWindowDestroyed recognises the destroy as the view's
  // own.
  m_destroying = true;
  m_channel->Close();  // its calls are answered while the page can still hear it
  CancelTitleWait();
  if (m_cancellable) {
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
  }
  // A pending close check is dropped without an answer, and an open beforeunload dialog is
  // answered "stay".
  m_closeDone = nullptr;
  if (m_dialog) AnswerDialog(false);
  m_prompt.reset();
  if (m_view) {
    // Handlers are disconnected before teardown, so no signal reaches the half-destroyed view.
    g_signal_handlers_disconnect_by_data(m_view, this);
    m_engine.RemoveView(m_view);
  }
  if (m_window) {
    g_signal_handlers_disconnect_by_data(m_window, this);
    // The host window may be gone already: its X errors are expected.
    GdkDisplay* display = m_engine.Display();
    gdk_x11_display_error_trap_push(display);
    if (m_foreignHost) {
      gdk_window_remove_filter(gtk_widget_get_window(m_window), Signals::NativeEvent, this);
    }
    gtk_widget_destroy(m_window);
    gdk_x11_display_error_trap_pop_ignored(display);
  }
  // Unreffed only after the window has destroyed its widget tree, dropping the reference taken by
  // ref_sink.
  if (m_view) g_object_unref(m_view);
  if (m_content) {
    g_signal_handlers_disconnect_by_data(m_content, this);
    g_object_unref(m_content);
  }
  if (m_foreignHost) g_object_unref(m_foreignHost);
  if (m_handle) DestroyWindow(m_handle);
}

void WebKitView::OnHostGone() {
  // m_lost is shared with OnWindowDestroyed, so the observer hears of the loss only once per view.
  if (m_lost) return;
  m_lost = true;
  LOG_ERROR("[!PL-WKV-OHG!] [%s]: the host window was destroyed under the page", m_id.c_str());
  m_closeDone = nullptr;
  if (m_dialog) AnswerDialog(false);
  // Leaving the engine's list keeps new views from choosing this one as their process partner.
  m_engine.RemoveView(m_view);
  m_observer.OnViewLost(m_id);
}

void WebKitView::OnWindowDestroyed() {
  if (m_destroying) return;
  // Not ours: GTK let the window go.
  if (m_dialog) AnswerDialog(false);
  m_prompt.reset();  // its widgets go with the window
  // Clearing m_window stops Place and the destructor from using the gone window.
  g_signal_handlers_disconnect_by_data(m_window, this);
  m_window = nullptr;
  if (m_lost) return;
  m_lost = true;
  m_engine.RemoveView(m_view);
  m_observer.OnViewLost(m_id);
}

void WebKitView::Place(const ControlPlacement& placement) {
  m_placement = placement;
  if (!m_window) return;
  // A zero or negative size keeps the current size; position and visibility are still applied.
  const bool sized = placement.width > 0 && placement.height > 0;
  if (!Embedded()) {
    // Offscreen windows take their child's size: only the size matters.
    if (sized) gtk_widget_set_size_request(m_overlay, placement.width, placement.height);
    return;
  }
  if (sized) gtk_window_resize(GTK_WINDOW(m_window), placement.width, placement.height);
  if (placement.Visible()) {
    gtk_window_move(GTK_WINDOW(m_window), placement.x, placement.y);
    gtk_widget_show(m_window);
  } else {
    gtk_widget_hide(m_window);
  }
}

void WebKitView::Navigate(const std::u16string& url) {
  // Stored even without a view, so Title can fall back on it.
  m_requestedUrl = url;
  if (!m_view) return;
  const std::string uri = EngineUri(url);
  LOG_INFO("WKV -- n -- [%s] %s", m_id.c_str(), uri.c_str());
  webkit_web_view_load_uri(m_view, uri.c_str());
}

std::u16string WebKitView::Title() const {
  // Falls back from the page title to the current URI and then to the requested URL; for example,
  // a page loading without a title shows its URI.
  if (m_view) {
    const char* title = webkit_web_view_get_title(m_view);
    if (title && *title) return Utf8ToUtf16(title);
    const char* uri = webkit_web_view_get_uri(m_view);
    if (uri && *uri) return Utf8ToUtf16(uri);
  }
  return m_requestedUrl;
}

void WebKitView::TakeSnapshot(SnapshotDone done) {
  if (!m_view) {
    // Answered through the main loop rather than at once, so done never runs inside the caller's
    // own call.
    MainLoop::Post([done = std::move(done)] { done(nullptr); });
    return;
  }
  // The destructor cancels m_cancellable. SnapshotReady still runs and frees the call, while the
  // false m_alive keeps done from running.
  webkit_web_view_get_snapshot(m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               m_cancellable, Signals::SnapshotReady,
                               new SnapshotCall{m_alive, std::move(done)});
}

void WebKitView::CheckClose(CloseDone done) {
  if (!m_view) {
    MainLoop::Post([done = std::move(done)] { done(true); });
    return;
  }
  // A newer check replaces an older one, whose callback is then never called.
  m_closeDone = std::move(done);
  // The page's beforeunload handler decides; "close" follows when it lets go.
  webkit_web_view_try_close(m_view);
}

void WebKitView::AbortCloseCheck() {
  m_closeDone = nullptr;
  // Any open beforeunload prompt is answered "stay"; the check was cleared first, so no one is
  // told.
  if (m_dialog) AnswerDialog(false);
}

bool WebKitView::ShowDevTools() {
  if (!m_view) return false;
  webkit_web_inspector_show(webkit_web_view_get_inspector(m_view));
  return true;
}

bool WebKitView::PostToPage(std::string text) { return m_channel->Post(std::move(text)); }

bool WebKitView::SettleCall(UINT callId, bool ok, const std::string& text) {
  return m_channel->Settle(callId, ok, text);
}

void WebKitView::RunScript(const std::string& script, ScriptDone done) {
  m_channel->Run(script, std::move(done));
}

void WebKitView::OnLoadChanged(int event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // A new load resets the failure and title state and drops any pending finish, so events of
      // the old load cannot finish the new one.
      m_channel->OnLoadStarted();
      m_loadFailed = false;
      m_titleSinceCommit = false;
      m_finishPending = false;
      CancelTitleWait();
      m_observer.OnPageEvent(m_id, PageEvent::kStarted);
      break;
    case WEBKIT_LOAD_COMMITTED:
      m_channel->OnLoadCommitted();
      // Titles seen before the commit belong to the old page and do not count.
      m_titleSinceCommit = false;
      m_observer.OnPageEvent(m_id, PageEvent::kCommitted);
      break;
    case WEBKIT_LOAD_FINISHED:
      m_channel->OnLoadFinished();
      if (m_loadFailed) break;  // reported as a failure already
      // A title already set since the commit lets Finished go out at once.
      if (m_titleSinceCommit) {
        ReportFinished();
        break;
      }
      // The title comes from the web process after the load (also when
      // the page's script sets it): wait a little for it.
      m_finishPending = true;
      // The timer captures m_alive, so firing after destruction does nothing. If the title arrives
      // first, ReportFinished cancels the timer.
      m_titleWait = MainLoop::AddTimeout(kTitleGraceMs, [this, alive = m_alive] {
        if (!*alive) return;
        m_titleWait = 0;
        if (m_finishPending) ReportFinished();
      });
      break;
    default:
      break;
  }
}

bool WebKitView::OnLoadFailed(const char* uri, const void* opaque) {
  const auto* error = static_cast<const GError*>(opaque);
  m_channel->OnLoadFailed();
  // Cancellations and policy interruptions still reset the channel, but no event is sent.
  if ((error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
      (error->domain == WEBKIT_POLICY_ERROR &&
       error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return true;  // replaced by another load, or handed to a download: no failure
  }
  LOG_WARN("[!PL-WKV-LF!] [%s] load of %s failed: %s", m_id.c_str(), uri ? uri : "?",
           error->message);
  m_loadFailed = true;
  m_finishPending = false;
  CancelTitleWait();
  m_observer.OnPageEvent(m_id, PageEvent::kFailed);
  return true;  // no error page of the engine's: the module shows its own
}

void WebKitView::OnTitleChanged() {
  const char* title = webkit_web_view_get_title(m_view);
  // An empty title does not count, so a page that clears its title keeps the finish waiting.
  if (!title || !*title) return;
  m_titleSinceCommit = true;
  if (m_finishPending) ReportFinished();
}

void WebKitView::ReportFinished() {
  // Clearing m_finishPending first makes Finished go out at most once per load, whichever of title
  // and timer comes first.
  m_finishPending = false;
  CancelTitleWait();
  m_observer.OnPageEvent(m_id, PageEvent::kFinished);
}

void WebKitView::CancelTitleWait() {
  MainLoop::CancelTimeout(m_titleWait);
  // Zero marks that no title wait is pending.
  m_titleWait = 0;
}

void WebKitView::OnCloseSignal() {
  // A close that answers a CheckClose resolves it with true. A close the page starts by itself,
  // such as window.close(), goes to the observer instead.
  if (m_closeDone) {
    CloseDone done = std::move(m_closeDone);
    m_closeDone = nullptr;
    done(true);
    return;
  }
  m_observer.OnCloseRequested(m_id);
}

bool WebKitView::OnScriptDialog(WebKitScriptDialog* dialog) {
  // Only beforeunload confirmations are handled here; returning true keeps the engine from showing
  // its own.
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    return false;  // alert, confirm, prompt: the engine's own dialogs
  }
  // A second prompt replaces the first, which is answered "stay"; that also fails any pending
  // close check.
  if (m_dialog) AnswerDialog(false);
  // Referenced so the dialog outlives this handler until AnswerDialog confirms and closes it.
  m_dialog = webkit_script_dialog_ref(dialog);
  const char* message = webkit_script_dialog_get_message(dialog);
  m_prompt->Ask(message ? message : "", [this, alive = m_alive](bool leave) {
    if (*alive) AnswerDialog(leave);
  });
  return true;
}

void WebKitView::AnswerDialog(bool leave) {
  // Each step checks its own state, so a call with no prompt, no dialog and no check does nothing.
  if (m_prompt && m_prompt->Showing()) m_prompt->Withdraw();
  if (m_dialog) {
    WebKitScriptDialog* dialog = m_dialog;
    m_dialog = nullptr;
    // For a beforeunload dialog, confirmed means leaving the page.
    webkit_script_dialog_confirm_set_confirmed(dialog, leave);
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
  }
  // Leaving: the engine's "close" answers the check. Staying: nothing will.
  if (!leave && m_closeDone) {
    CloseDone done = std::move(m_closeDone);
    m_closeDone = nullptr;
    done(false);
  }
}

void WebKitView::OnHover(const std::string& cursor, const std::string& title) {
  // The observer is called only on a change, so repeated hover messages with the same cursor and
  // title send nothing.
  const UINT id = HoverScript::CursorId(cursor);
  if (id != m_cursor) {
    m_cursor = id;
    m_observer.OnCursorChanged(m_id, id);
  }
  if (title != m_tooltip) {
    m_tooltip = title;
    m_observer.OnTooltipChanged(m_id, title);
  }
}
