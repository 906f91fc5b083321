// The page engine behind the plugin's browser controls, and what a page
// reports back. Two engines implement it: WebKitEngine (a real browser
// engine, needs a display) and BuiltinEngine (local pages, headless runs).
//
// Main thread only: views are created, driven and destroyed there, and every
// observer call and completion callback runs there, from the main loop (never
// inside the call that started the work, except where a view says so).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "FramePixels.h"
#include "PageRenderer.h"
#include "Win32.h"

// Where the module wants a control: client coordinates of the host window.
struct ControlPlacement {
  INT x = 0;
  INT y = 0;
  INT width = 0;
  INT height = 0;
  UINT showCommand = 0;  // 5 shown, 0 hidden

  // Shown only with a real size: a window of no size cannot be mapped.
  bool Visible() const { return showCommand != 0 && width > 0 && height > 0; }
};

// Load progress of the page a view shows.
enum class PageEvent {
  kStarted,    // a navigation began
  kCommitted,  // the new page's content is arriving
  kFinished,   // the page loaded (its title is known, or will not come)
  kFailed,     // the navigation failed, or the page's process went away
};

// What pages do, reported by their views. Implemented by the request handler.
class IBrowserViewObserver {
 public:
  virtual ~IBrowserViewObserver() = default;
  virtual void OnPageEvent(const std::string& id, PageEvent event) = 0;
  // The page asked for a new window (window.open, a link with a target).
  virtual void OnNewWindowRequested(const std::string& id, const std::string& url) = 0;
  // The page asked to close its window (window.close()).
  virtual void OnCloseRequested(const std::string& id) = 0;
  // 'cursor' is a standard cursor id (IDC_ARROW ...), as the platform names cursors.
  virtual void OnCursorChanged(const std::string& id, UINT cursor) = 0;
  // UTF-8; empty hides the tooltip.
  virtual void OnTooltipChanged(const std::string& id, const std::string& text) = 0;
  // 'value': the ContextMenuValue bits of what was under the pointer.
  virtual void OnContextMenu(const std::string& id, UINT value) = 0;
  // The user pressed F5 in the page.
  virtual void OnRefreshKey(const std::string& id) = 0;
  // The view's window is gone (its host window was destroyed). The control
  // is to be dropped; the view must not be destroyed inside this call.
  virtual void OnViewLost(const std::string& id) = 0;
  // The page's script sent the host 'text' (UTF-8, at most 1 MiB):
  // window.vistra.postMessage (callId 0) or .call (callId names the call,
  // which waits for IBrowserView::SettleCall). Ids are unique in the process.
  virtual void OnPageMessage(const std::string& id, UINT callId, std::string text) = 0;
};

// What a script run in the page gave.
struct ScriptOutcome {
  enum class Status {
    kJson,          // 'text' is the value as JSON
    kError,         // 'text' is the exception's message
    kNotSupported,  // the engine runs no script; 'text' says so
  };
  Status status = Status::kError;
  std::string text;
};

// Bits of WebbrowserContextMenuEvent's value: what lies under the pointer.
enum ContextMenuValue : UINT {
  kContextPage = 1u << 0,
  kContextLink = 1u << 1,
  kContextImage = 1u << 2,
  kContextMedia = 1u << 3,
  kContextEditable = 1u << 4,
  kContextSelection = 1u << 5,
  kContextScrollbar = 1u << 6,
};

// One page in one window. Destroying it closes the page and its window.
class IBrowserView {
 public:
  // The pixels are valid only while the call runs; null on failure.
  using SnapshotDone = std::function<void(const FramePixels*)>;
  using CloseDone = std::function<void(bool mayClose)>;
  using ScriptDone = std::function<void(const ScriptOutcome&)>;

  virtual ~IBrowserView() = default;

  // The handle the module gets for the control's browser window.
  virtual HWND Window() const = 0;
  virtual void Place(const ControlPlacement& placement) = 0;
  // 'url' passed the plugin's scheme check. Progress comes as page events.
  virtual void Navigate(const std::u16string& url) = 0;
  // The page's title; the URL when the page has none.
  virtual std::u16string Title() const = 0;
  // What the view shows. 'done' runs once, unless the view is destroyed first.
  virtual void TakeSnapshot(SnapshotDone done) = 0;
  // Asks the page whether it may close (its beforeunload handler, which may
  // ask the user). 'done' runs once unless AbortCloseCheck or destruction
  // comes first.
  virtual void CheckClose(CloseDone done) = 0;
  // Gives up a running close check: the page stays, any question to the user is withdrawn.
  virtual void AbortCloseCheck() = 0;
  // False when the engine has no developer tools.
  virtual bool ShowDevTools() = 0;

  // The host's message for the page's 'message' listeners (UTF-8, at most
  // 1 MiB). Messages reach the page in order; while a navigation runs they
  // wait for the new page. False when the view holds too many already.
  virtual bool PostToPage(std::string text) = 0;
  // Ends the page's call 'callId': resolved with 'text', or rejected with an
  // Error whose message is 'text'. False when no such call waits (settled,
  // or its page is gone).
  virtual bool SettleCall(UINT callId, bool ok, const std::string& text) = 0;
  // Runs 'script' in the page; 'done' runs once from the loop, unless the
  // view is destroyed first.
  virtual void RunScript(const std::string& script, ScriptDone done) = 0;
};

class IBrowserEngine {
 public:
  virtual ~IBrowserEngine() = default;
  virtual const char* Name() const = 0;
  // A view over 'host' (null: a view without a host window, not shown).
  // Null when the host window does not exist (or vanished while the view was
  // being made); 'observer' outlives the view.
  virtual std::unique_ptr<IBrowserView> CreateView(const std::string& id, HWND host, UINT flags,
                                                   IBrowserViewObserver& observer) = 0;
};
