// The baseline of the plugin benchmark: a minimal WebKitGTK program of ours
// doing the plugin's work the plain way (top-level windows, no node network,
// no plugin protocol), with the same engine settings. It writes its figures
// as "name value" lines to the file given with --out.
//
//   webkit_baseline --t0 <steady-clock ns of the launch> --page URL --second URL
//                   --data DIR --out FILE [--sandbox] [--shared-process] [--gl]
//                   [--views N] [--cycles N] [--snapshots N]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessTreeMemory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs in one process the same sequence the plugin session runs. main parses the flags into
// Options and builds a Baseline whose WebKit context holds the data folders and sandbox setting.
// It then opens top-level 800 × 600 windows, loads pages to title, takes snapshots and closes
// windows. Every wait goes through RunUntil, which turns the GLib main loop by hand until a
// condition holds or a deadline passes. PSS is read from this process and its descendants, and the
// figures are written with the names the plugin session uses.
struct Options {
  // Count from the launching process's steady clock, read here as nanoseconds; main measures
  // first_title_ms from it, so process start-up is included.
  long long t0 = 0;
  std::string page;
  std::string second;
  std::string data;
  std::string out;
  bool sandbox = false;
  bool shared = false;
  bool gl = false;
  // Defaults apply when the matching flag is absent.
  int views = 10;
  int cycles = 20;
  int snapshots = 20;
};

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the main loop until 'done' holds or 'seconds' passed.
template <class Done>
bool RunUntil(Done done, int seconds = 30) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    // Blocks until some source is ready, so the deadline is checked only after each event; Settle
    // adds a timer for that reason.
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

void Settle(int milliseconds) {
  const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
  // A one-shot timer that fires at the end of the wait, waking the blocking iteration in RunUntil
  // so it sees the time has passed.
  guint timer = g_timeout_add(
      milliseconds, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr);
  (void)timer;
  RunUntil([&] { return Clock::now() >= until; });
}

class Baseline {
 public:
  explicit Baseline(const Options& options) : m_options(options) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", (options.data + "/data").c_str(), "base-cache-directory",
        (options.data + "/cache").c_str(), nullptr);
    m_context = webkit_web_context_new_with_website_data_manager(data);
    // The context keeps its own reference to the manager, so the local one is dropped.
    g_object_unref(data);
    webkit_web_context_set_cache_model(m_context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
    if (options.sandbox) webkit_web_context_set_sandbox_enabled(m_context, TRUE);
  }

  // A window and the web view inside it; destroying the window also destroys the view it contains.
  struct View {
    GtkWidget* window = nullptr;
    WebKitWebView* web = nullptr;
  };

  View Open() {
    View view;
    WebKitSettings* settings =
        webkit_settings_new_with_settings("hardware-acceleration-policy",
                                          m_options.gl ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                       : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
                                          nullptr);
    // With --shared-process, every view after the first is created related to the first, which
    // WebKit places in the same web process; otherwise each view is created on the context alone.
    if (m_options.shared && !m_views.empty()) {
      view.web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view",
                                              m_views.front().web, "settings", settings, nullptr));
    } else {
      view.web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context,
                                              "settings", settings, nullptr));
    }
    // The view holds the settings, so the local reference is dropped.
    g_object_unref(settings);
    view.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(view.window), 800, 600);
    gtk_container_add(GTK_CONTAINER(view.window), GTK_WIDGET(view.web));
    gtk_widget_show_all(view.window);
    m_views.push_back(view);
    return view;
  }

  void Close(const View& view) {
    // Finds the view by its web pointer; a view not in the list is still destroyed.
    for (auto it = m_views.begin(); it != m_views.end(); ++it) {
      if (it->web == view.web) {
        m_views.erase(it);
        break;
      }
    }
    gtk_widget_destroy(view.window);
  }

  // Loads 'url' and waits for the page's title.
  bool LoadToTitle(const View& view, const std::string& url) {
    std::string title;
    // The handler copies each non-empty title into the local string, so the load ends at the first
    // non-empty title the view reports; it is disconnected before returning because 'title' goes
    // out of scope.
    const gulong handler = g_signal_connect(
        view.web, "notify::title", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer out) {
          const char* text = webkit_web_view_get_title(WEBKIT_WEB_VIEW(object));
          if (text && *text) *static_cast<std::string*>(out) = text;
        }),
        &title);
    webkit_web_view_load_uri(view.web, url.c_str());
    const bool done = RunUntil([&] { return !title.empty(); });
    g_signal_handler_disconnect(view.web, handler);
    return done;
  }

  // Times one visible-region snapshot from request to callback; the image surface is destroyed
  // unread.
  double SnapshotMs(const View& view) {
    bool ready = false;
    const auto start = Clock::now();
    webkit_web_view_get_snapshot(
        view.web, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer flag) {
          cairo_surface_t* surface =
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (surface) cairo_surface_destroy(surface);
          *static_cast<bool*>(flag) = true;
        },
        &ready);
    RunUntil([&] { return ready; });
    return MsSince(start);
  }

 private:
  Options m_options;
  WebKitWebContext* m_context = nullptr;
  std::vector<View> m_views;
};

Options Parse(int argc, char** argv) {
  Options options;
  // Arguments not listed here are ignored.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Takes the next argument and moves i past it; a flag at the end gets an empty value, which
    // std::stoi and std::stoll reject by throwing.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (argument == "--t0") options.t0 = std::stoll(value());
    if (argument == "--page") options.page = value();
    if (argument == "--second") options.second = value();
    if (argument == "--data") options.data = value();
    if (argument == "--out") options.out = value();
    if (argument == "--views") options.views = std::stoi(value());
    if (argument == "--cycles") options.cycles = std::stoi(value());
    if (argument == "--snapshots") options.snapshots = std::stoi(value());
    if (argument == "--sandbox") options.sandbox = true;
    if (argument == "--shared-process") options.shared = true;
    if (argument == "--gl") options.gl = true;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  // Rebuilds the parent's launch time on this process's steady clock; see Options::t0.
  const Clock::time_point launched{std::chrono::nanoseconds(options.t0)};
  // Exit codes tell the parent where the run stopped: 2 no display, 3 to 6 a load that gave no
  // title, 7 an output file that could not be written.
  if (!gtk_init_check(nullptr, nullptr)) return 2;
  std::map<std::string, double> figures;

  Baseline baseline(options);
  const Baseline::View first = baseline.Open();
  if (!baseline.LoadToTitle(first, options.page)) return 3;
  figures["first_title_ms"] = MsSince(launched);

  auto start = Clock::now();
  if (!baseline.LoadToTitle(first, options.second)) return 4;
  figures["second_title_ms"] = MsSince(start);

  double snapshots = 0;
  for (int i = 0; i < options.snapshots; ++i) snapshots += baseline.SnapshotMs(first);
  figures["snapshot_ms"] = snapshots / options.snapshots;

  Settle(500);
  // The tree walk from this process also covers the WebKit processes started as its descendants.
  const unsigned self = static_cast<unsigned>(getpid());
  figures["pss1_kib"] = ProcessTreeMemory::PssKib(self);

  std::vector<Baseline::View> more;
  double opening = 0;
  for (int count = 2; count <= options.views; ++count) {
    start = Clock::now();
    more.push_back(baseline.Open());
    if (!baseline.LoadToTitle(more.back(), options.page)) return 5;
    const double ms = MsSince(start);
    if (count == 2) {
      figures["window2_title_ms"] = ms;
      Settle(500);
      figures["pss2_kib"] = ProcessTreeMemory::PssKib(self);
    } else {
      opening += ms;
    }
  }
  // With the default 10 views this divides by 8, the windows 3 to 10.
  figures["window3to10_title_ms"] = opening / (options.views - 2);
  Settle(500);
  figures["pss10_kib"] = ProcessTreeMemory::PssKib(self);

  for (const Baseline::View& view : more) baseline.Close(view);
  for (int i = 0; i < options.cycles; ++i) {
    const Baseline::View view = baseline.Open();
    if (!baseline.LoadToTitle(view, options.page)) return 6;
    baseline.Close(view);
  }
  Settle(1000);
  figures["pss_after_cycles_kib"] = ProcessTreeMemory::PssKib(self);

  std::ofstream out(options.out);
  // Values are written with the stream's default six significant digits, e.g. 1234.5678 as
  // 1234.57.
  for (const auto& [name, value] : figures) out << name << " " << value << "\n";
  return out ? 0 : 7;
}
