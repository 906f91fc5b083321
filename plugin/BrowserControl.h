// One browser control of the plugin: its id, the engine's view that shows
// its page over the host window, the placement the module sent last, and
// the snapshot it published last.
//
// The module never moves the view's window; the plugin places it as the
// module's requests say.
//
// Owned by the ControlRegistry; created, used and destroyed on the plugin's
// main thread only.
#pragma once

#include <memory>
#include <string>

#include "BrowserEngine.h"
#include "SnapshotWriter.h"

class BrowserControl {
 public:
  BrowserControl(std::string id, HWND parent, UINT flags, std::unique_ptr<IBrowserView> view);
  ~BrowserControl();
  BrowserControl(const BrowserControl&) = delete;
  BrowserControl& operator=(const BrowserControl&) = delete;

  const std::string& Id() const { return m_id; }
  HWND Parent() const { return m_parent; }
  UINT Flags() const { return m_flags; }
  IBrowserView& View() { return *m_view; }
  HWND Window() const { return m_view->Window(); }

  void SetPlacement(const ControlPlacement& placement);
  const ControlPlacement& Placement() const { return m_placement; }

  // Publishes 'pixels' as this control's snapshot; the mapping name, or empty on failure.
  std::string PublishSnapshot(const FramePixels& pixels) { return m_snapshot.Publish(pixels); }

 private:
  std::string m_id;
  HWND m_parent = nullptr;
  UINT m_flags = 0;
  std::unique_ptr<IBrowserView> m_view;
  ControlPlacement m_placement;
  SnapshotWriter m_snapshot;
};
