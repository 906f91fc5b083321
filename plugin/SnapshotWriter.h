// Publishes one control's snapshot as a named file mapping in the shared
// frame image format (SharedFrameHeader.h) and keeps it open until the next
// snapshot of that control or the control's close.
//
// Each snapshot gets a new name, "VSnap-<pid>-<serial>" (at most 27
// characters, so it fits the 33-byte answer field), so a new image never
// meets an older mapping of another size that a reader may still hold.
//
// Owned by its control; used on the plugin's main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "PageRenderer.h"
#include "Win32.h"

class SnapshotWriter {
 public:
  SnapshotWriter() = default;
  ~SnapshotWriter();
  SnapshotWriter(const SnapshotWriter&) = delete;
  SnapshotWriter& operator=(const SnapshotWriter&) = delete;

  // Writes 'image' under a new name; on success the previous mapping is let
  // go and the new name is returned. Empty (with a log line) on failure; the
  // previous mapping then stays.
  std::string Publish(const PageImage& image);
  // Lets the current mapping go.
  void Release();

  const std::string& Name() const { return m_name; }

 private:
  HANDLE m_mapping = nullptr;
  std::string m_name;
};
