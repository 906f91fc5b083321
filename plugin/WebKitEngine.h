// The WebKitGTK engine (WebKitGTK 4.1, GTK 3 on X11): one web context for
// the process, with its data and caches in PluginFolders, the web process
// sandbox on where the system can run it, and a WebKitView per control.
//
// GTK is initialised by Create, which must run on the main thread before
// the platform layer opens its own display connections (so the platform's
// X error handler wraps GTK's and each keeps its own errors), and before
// other threads exist. Every X request the main loop's iterations make runs
// inside a GDK error trap (LoopGuard): a host window destroyed under the
// plugin costs its control, never the process.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "BrowserEngine.h"
#include "MainLoop.h"
#include "PluginFolders.h"

struct _WebKitWebContext;
struct _WebKitWebView;
struct _GdkDisplay;

class WebKitEngine : public IBrowserEngine {
 public:
  // How pages share web processes.
  enum class ProcessModel {
    kProcessPerView,  // each control has a web process of its own
    kSharedProcess,   // every control's page runs in one web process
  };
  struct Options {
    ProcessModel processModel = ProcessModel::kProcessPerView;
    bool hardwareAcceleration = false;  // GL compositing; off: the CPU draws
  };

  // Null (with a log line) when GTK cannot start on the display.
  static std::unique_ptr<WebKitEngine> Create(const PluginFolders& folders, const Options& options);
  ~WebKitEngine() override;

  const char* Name() const override { return "webkit"; }
  std::unique_ptr<IBrowserView> CreateView(const std::string& id, HWND host, UINT flags,
                                           IBrowserViewObserver& observer) override;

  // Traps X errors around each iteration of the main loop.
  MainLoop::IterationGuard LoopGuard() const;

  bool SandboxEnabled() const { return m_sandboxed; }
  _GdkDisplay* Display() const { return m_display; }
  _WebKitWebContext* Context() const { return m_context; }
  const Options& Settings() const { return m_options; }

  // The view a new view shares its web process with (shared model); null for none.
  _WebKitWebView* ProcessPartner() const;
  void AddView(_WebKitWebView* view);
  void RemoveView(_WebKitWebView* view);

 private:
  WebKitEngine() = default;

  _GdkDisplay* m_display = nullptr;
  _WebKitWebContext* m_context = nullptr;
  Options m_options;
  bool m_sandboxed = false;
  struct Views;
  std::unique_ptr<Views> m_views;
};
