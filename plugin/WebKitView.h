// A view of the WebKit engine: a WebKitWebView in a GtkWindow of its own.
// With a host window that has an X11 window on our display, the GtkWindow
// is realised and parented into it (the embedding contract of the platform
// layer resolves the handle), then moved, sized, shown and hidden as the
// module's placement says; a button press in it takes the keyboard focus.
// Without such a host the page lives in an offscreen window (title,
// snapshots and events still work; nothing is on screen).
//
// Page events: load started, committed, finished (once the page's title has
// come, or kTitleGraceMs after the load when it does not) and failed
// (WebKit's own error page is suppressed, so the module's page shows; a
// crashed web process counts as a failed load). window.open and links with
// a target become new-window requests (the page is opened by the module's
// control, not here); window.close() a close request; the hover script
// reports cursor and tooltip; F5 is reported, F12 opens the inspector.
// Every page gets window.vistra (PageChannel) for messages with the host.
//
// The module's handle for the control's browser window is a message-only
// window of the plugin made for the view (the page's own window is a GTK
// window, which has no handle of the platform layer).
//
// Main thread only. Created by WebKitEngine, which outlives it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "BrowserEngine.h"

class WebKitEngine;
class LeavePrompt;
class PageChannel;
struct _GtkWidget;
struct _WebKitWebView;
struct _WebKitUserContentManager;
struct _GdkWindow;
struct _GCancellable;
struct _WebKitScriptDialog;

class WebKitView : public IBrowserView {
 public:
  // How long a finished load waits for the page's title before it is reported.
  static constexpr unsigned kTitleGraceMs = 300;

  // Null when the host window does not exist or vanished while embedding.
  static std::unique_ptr<WebKitView> Create(WebKitEngine& engine, const std::string& id, HWND host,
                                            UINT flags, IBrowserViewObserver& observer);
  ~WebKitView() override;

  HWND Window() const override { return m_handle; }
  void Place(const ControlPlacement& placement) override;
  void Navigate(const std::u16string& url) override;
  std::u16string Title() const override;
  void TakeSnapshot(SnapshotDone done) override;
  void CheckClose(CloseDone done) override;
  void AbortCloseCheck() override;
  bool ShowDevTools() override;
  bool PostToPage(std::string text) override;
  bool SettleCall(UINT callId, bool ok, const std::string& text) override;
  void RunScript(const std::string& script, ScriptDone done) override;

  bool Embedded() const { return m_foreignHost != nullptr; }

  // The engine's signal handlers (static, 'self' is the view).
  struct Signals;

 private:
  WebKitView(WebKitEngine& engine, std::string id, UINT flags, IBrowserViewObserver& observer);
  bool Build(HWND host);
  // The host's X11 window on our display, or 0 (offscreen); false when the
  // host window does not exist.
  bool ResolveHost(HWND host, std::uint64_t& hostWindow) const;
  void MakeWebView();
  void MakeWindow(bool onScreen);
  bool Embed(HWND host, std::uint64_t hostWindow);
  void ConnectSignals();
  void OnLoadChanged(int event);
  bool OnLoadFailed(const char* uri, const void* error);
  void OnTitleChanged();
  void ReportFinished();
  void OnCloseSignal();
  bool OnScriptDialog(_WebKitScriptDialog* dialog);
  void OnHover(const std::string& cursor, const std::string& title);
  void AnswerDialog(bool leave);
  void OnHostGone();
  void OnWindowDestroyed();
  void CancelTitleWait();

  WebKitEngine& m_engine;
  std::string m_id;
  UINT m_flags = 0;
  IBrowserViewObserver& m_observer;
  HWND m_handle = nullptr;

  _GtkWidget* m_window = nullptr;
  _GtkWidget* m_overlay = nullptr;
  _WebKitWebView* m_view = nullptr;
  _WebKitUserContentManager* m_content = nullptr;  // ours: the view drops it when destroyed
  _GdkWindow* m_foreignHost = nullptr;
  _GCancellable* m_cancellable = nullptr;
  std::unique_ptr<LeavePrompt> m_prompt;
  std::unique_ptr<PageChannel> m_channel;   // window.vistra of the view's pages
  _WebKitScriptDialog* m_dialog = nullptr;  // a beforeunload question being asked

  ControlPlacement m_placement;
  std::u16string m_requestedUrl;
  bool m_loadFailed = false;
  bool m_titleSinceCommit = false;
  bool m_finishPending = false;
  unsigned m_titleWait = 0;
  CloseDone m_closeDone;
  UINT m_cursor = 0;
  std::string m_tooltip;
  bool m_destroying = false;
  bool m_lost = false;  // the window went with its host
  // Outlives the view: callbacks that run late check it.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
