// Publishes one control's snapshot as a named file mapping in the shared
// frame image format (ShareImageHeader.h) and keeps it open until the next
// snapshot of that control or the control's close.
//
// A snapshot of the size of the one before is written into the same mapping
// (the module copies a mapping right after the answer, before it can ask
// again); one of another size gets a new name, "VSnap-<pid>-<serial>" (at
// most 27 characters, so it fits the 33-byte answer field), so a new image
// never meets an older mapping of another size that a reader may still hold.
// The mapping stays mapped here, so a repeated snapshot costs one copy.
//
// Owned by its control; used on the plugin's main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "FramePixels.h"
#include "PageRenderer.h"
#include "Win32.h"

class SnapshotWriter {
 public:
  SnapshotWriter() = default;
  ~SnapshotWriter();
  SnapshotWriter(const SnapshotWriter&) = delete;
  SnapshotWriter& operator=(const SnapshotWriter&) = delete;

  // Writes 'pixels' (straight alpha in the mapping) and returns the mapping's
  // name. Empty (with a log line) on failure; the previous mapping then stays.
  std::string Publish(const FramePixels& pixels);
  std::string Publish(const PageImage& image);
  // Lets the current mapping go.
  void Release();

  const std::string& Name() const { return m_name; }

 private:
  // A mapping for a 'width' x 'height' image, the current one when it fits.
  bool Prepare(std::uint32_t width, std::uint32_t height);

  HANDLE m_mapping = nullptr;
  std::uint8_t* m_view = nullptr;
  std::uint32_t m_width = 0;
  std::uint32_t m_height = 0;
  std::string m_name;
};
