// One browser control of the plugin: its window, placement, page and
// published snapshot.
//
// The window is a plain window of the platform layer, created over the host
// window the module names (as its child when the platform accepts that
// parent, else unowned; the parent handle is kept either way). The module
// never moves it: the plugin keeps the placement the module sends.
//
// Owned by the ControlRegistry; created, used and destroyed on the plugin's
// main thread only (the window belongs to that thread).
#pragma once

#include <string>

#include "MiniEngine.h"
#include "SnapshotWriter.h"
#include "Win32.h"

struct ControlPlacement {
  INT x = 0;
  INT y = 0;
  INT width = 0;
  INT height = 0;
  UINT showCommand = 0;  // 5 shown, 0 hidden
};

class BrowserControl {
 public:
  BrowserControl(std::string id, HWND parent, UINT flags);
  ~BrowserControl();
  BrowserControl(const BrowserControl&) = delete;
  BrowserControl& operator=(const BrowserControl&) = delete;

  const std::string& Id() const { return m_id; }
  HWND Parent() const { return m_parent; }
  HWND Window() const { return m_window; }
  UINT Flags() const { return m_flags; }

  void SetPlacement(const ControlPlacement& placement) { m_placement = placement; }
  const ControlPlacement& Placement() const { return m_placement; }

  // Loads 'url' with the built-in engine; the page (or its failure) becomes current.
  const Page& Navigate(std::u16string_view url);
  const Page& CurrentPage() const { return m_page; }

  // Renders the current page at the control's size and publishes it; the
  // mapping name, or empty on failure.
  std::string PublishSnapshot();

 private:
  void CreateBrowserWindow();

  std::string m_id;
  HWND m_parent = nullptr;
  UINT m_flags = 0;
  HWND m_window = nullptr;
  ControlPlacement m_placement;
  Page m_page;
  SnapshotWriter m_snapshot;
};
