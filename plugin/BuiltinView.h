// A view of the built-in engine: a local page (MiniEngine) drawn by
// PageRenderer into a platform top-level window of its own, which is
// parented into the host window through the platform's embedding contract
// and placed and shown by the module's requests. Headless (or when the host
// window has no native window) the window is kept but not embedded.
//
// Main thread only (the window belongs to it). Page events are posted to the
// main loop, so they never arrive inside Navigate.
#pragma once

#include <memory>
#include <string>

#include "BrowserEngine.h"
#include "MiniEngine.h"

class BuiltinView : public IBrowserView {
 public:
  // Null when the host window does not exist.
  static std::unique_ptr<BuiltinView> Create(const std::string& id, HWND host,
                                             IBrowserViewObserver& observer);
  ~BuiltinView() override;

  HWND Window() const override { return m_window; }
  void Place(const ControlPlacement& placement) override;
  void Navigate(const std::u16string& url) override;
  std::u16string Title() const override { return m_page.title; }
  void TakeSnapshot(SnapshotDone done) override;
  void CheckClose(CloseDone done) override;
  void AbortCloseCheck() override {}
  bool ShowDevTools() override { return false; }
  // Its pages have no script: messages are taken and dropped, no call ever
  // waits, and scripts are refused.
  bool PostToPage(std::string) override { return true; }
  bool SettleCall(UINT, bool, const std::string&) override { return false; }
  void RunScript(const std::string& script, ScriptDone done) override;

  // Whether the window was parented into the host window.
  bool Embedded() const { return m_embedded; }
  const Page& CurrentPage() const { return m_page; }

 private:
  BuiltinView(std::string id, IBrowserViewObserver& observer);
  bool CreateWindowOver(HWND host);
  void Paint();
  // What the window shows at its current size.
  PageImage Render() const;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::string m_id;
  IBrowserViewObserver& m_observer;
  HWND m_window = nullptr;
  bool m_embedded = false;
  ControlPlacement m_placement;
  Page m_page;
  // Outlives posted page events, which check it before touching the view.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
