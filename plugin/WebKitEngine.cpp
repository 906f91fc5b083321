/*
 * Sets up the process's single WebKitGTK web context on an X11 GDK display. Website data is
 * persistent or ephemeral depending on the folders, and the web-process sandbox is turned on only
 * after a trial bubblewrap run succeeds. Create returns null when GTK or the X11 display cannot be
 * had. Views register through AddView and RemoveView, and in the shared model ProcessPartner gives
 * each new view the earliest still-registered view to share a web process with.
 */
#include "WebKitEngine.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "Tracer.h"
#include "WebKitView.h"

struct WebKitEngine::Views {
  // WebKitWebView pointers in registration order, holding no reference; each WebKitView adds and
  // removes its own.
  std::vector<WebKitWebView*> live;
};

namespace {

// The web process sandbox needs bubblewrap and the D-Bus proxy, and a
// kernel that lets bubblewrap make its namespaces: try it once.
bool SandboxWorks() {
  gchar* bwrap = g_find_program_in_path("bwrap");
  gchar* proxy = g_find_program_in_path("xdg-dbus-proxy");
  const bool present = bwrap && proxy;
  bool works = false;
  if (present) {
    // Runs true inside bubblewrap with / bound read-only and every namespace unshared. Only a
    // spawn that succeeds with exit status 0 counts as working.
    const gchar* argv[] = {bwrap,           "--ro-bind",         "/",    "/",
                           "--unshare-all", "--die-with-parent", "true", nullptr};
    gint status = -1;
    GError* error = nullptr;
    works = g_spawn_sync(
                nullptr, const_cast<gchar**>(argv), nullptr,
                static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                nullptr, nullptr, nullptr, nullptr, &status, &error) &&
            g_spawn_check_wait_status(status, nullptr);
    if (error) g_error_free(error);
  }
  g_free(bwrap);
  g_free(proxy);
  if (!works) {
    LOG_WARN("WKE -- sw -- web process sandbox off: %s",
             present ? "bubblewrap cannot run here" : "bubblewrap or xdg-dbus-proxy missing");
  }
  return works;
}

}  // namespace

std::unique_ptr<WebKitEngine> WebKitEngine::Create(const PluginFolders& folders,
                                                   const Options& options) {
  // The browser windows are X11 windows parented into the host's X11 windows.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    LOG_ERROR("[!PL-WKE-C!] GTK cannot open the display");
    return nullptr;
  }
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) {
    LOG_ERROR("[!PL-WKE-C!] no X11 display");
    return nullptr;
  }
  std::unique_ptr<WebKitEngine> engine(new WebKitEngine);
  engine->m_display = display;
  engine->m_options = options;
  engine->m_views = std::make_unique<Views>();

  WebKitWebsiteDataManager* data = nullptr;
  // With usable folders, data, cache and cookies persist in webkit subfolders; for example, data
  // "/d" keeps cookies in "/d/webkit/cookies.sqlite". Otherwise everything stays in memory.
  if (folders.Usable()) {
    const std::string webData = folders.data + "/webkit";
    const std::string webCache = folders.cache + "/webkit";
    data = webkit_website_data_manager_new("base-data-directory", webData.c_str(),
                                           "base-cache-directory", webCache.c_str(), nullptr);
    const std::string cookies = webData + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(data), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  engine->m_context = webkit_web_context_new_with_website_data_manager(data);
  // The local reference is dropped once the context has been built with the manager.
  g_object_unref(data);
  webkit_web_context_set_cache_model(engine->m_context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  engine->m_sandboxed = SandboxWorks();
  // Where the trial failed the sandbox is left at the context's default, and the warning above
  // records why.
  if (engine->m_sandboxed) webkit_web_context_set_sandbox_enabled(engine->m_context, TRUE);
  LOG_WARN("WKE -- c -- WebKitGTK %u.%u.%u, sandbox %s, %s, %s", webkit_get_major_version(),
           webkit_get_minor_version(), webkit_get_micro_version(),
           engine->m_sandboxed ? "on" : "off",
           options.processModel == ProcessModel::kSharedProcess ? "one shared web process"
                                                                : "a web process per view",
           options.hardwareAcceleration ? "GL compositing" : "CPU drawing");
  return engine;
}

WebKitEngine::~WebKitEngine() {
  if (m_context) g_object_unref(m_context);
}

MainLoop::IterationGuard WebKitEngine::LoopGuard() const {
  GdkDisplay* display = m_display;
  // The lambdas copy the display pointer, so the guard does not refer back to the engine.
  return {[display] { gdk_x11_display_error_trap_push(display); },
          [display] { gdk_x11_display_error_trap_pop_ignored(display); }};
}

std::unique_ptr<IBrowserView> WebKitEngine::CreateView(const std::string& id, HWND host, UINT flags,
                                                       IBrowserViewObserver& observer) {
  return WebKitView::Create(*this, id, host, flags, observer);
}

WebKitWebView* WebKitEngine::ProcessPartner() const {
  // In the per-view model, or with no live view yet, the new view is built on the engine's context
  // instead.
  if (m_options.processModel != ProcessModel::kSharedProcess || m_views->live.empty()) {
    return nullptr;
  }
  return m_views->live.front();
}

void WebKitEngine::AddView(WebKitWebView* view) { m_views->live.push_back(view); }

// Removes every entry equal to the view; a view that is not in the list leaves it unchanged.
void WebKitEngine::RemoveView(WebKitWebView* view) { std::erase(m_views->live, view); }
