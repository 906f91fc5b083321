// A thread's connection to the display server: the native side of its
// top-level windows. The window code keeps every window's state itself and
// tells the connection what changed; the connection turns display events
// into calls of the window code (input, focus, geometry, close requests).
//
// Owner thread only (the thread whose queue holds it). Implemented for X11
// (X11Connection_posix.cpp); headless threads have none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "WindowInternal.h"

namespace platform_internal {

class DisplayConnection {
 public:
  virtual ~DisplayConnection() = default;

  // False once the server has gone away: every call below then does nothing.
  virtual bool Alive() const = 0;
  virtual int Descriptor() const = 0;
  virtual const std::string& DisplayName() const = 0;
  // Sends buffered requests; true when events are already waiting to be read.
  virtual bool Flush() = 0;
  // Reads and handles every event that has arrived, without blocking.
  virtual void ReadEvents() = 0;

  // The native window of a top-level window (the record's state says where
  // and what); 0 on failure.
  virtual std::uint64_t CreateNativeWindow(WindowRecord& record) = 0;
  virtual void DestroyNativeWindow(WindowRecord& record) = 0;
  virtual void SyncGeometry(WindowRecord& record) = 0;
  // Shows, hides or iconifies as the record's visible flag and state say.
  virtual void SyncVisibility(WindowRecord& record) = 0;
  // Tool window, topmost, frame and owner hints from the styles.
  virtual void SyncHints(WindowRecord& record) = 0;
  virtual void SyncTitle(WindowRecord& record) = 0;
  virtual void SyncShape(WindowRecord& record) = 0;
  virtual void Raise(WindowRecord& record) = 0;
  // Parents the native window into another process's native window
  // (0: back to the root). False when that window does not exist.
  virtual bool Reparent(WindowRecord& record, std::uint64_t parentWindow) = 0;
  virtual void Present(WindowRecord& record, const RECT& rect) = 0;
  // What the screen shows of the window, as 0xAARRGGBB values.
  virtual bool Capture(WindowRecord& record, int* width, int* height,
                       std::vector<std::uint32_t>* pixels) = 0;
  virtual void TakeFocus(WindowRecord& record) = 0;
  virtual void GrabPointer(WindowRecord& record) = 0;
  virtual void UngrabPointer() = 0;
  virtual void ShowCursor(WindowRecord& record, HCURSOR cursor) = 0;
  virtual void SetImeSpot(WindowRecord& record, POINT client) = 0;

  // Clipboard (the CLIPBOARD selection).
  virtual bool OwnClipboard(const std::u16string& text) = 0;
  virtual bool ReadClipboard(std::u16string* text) = 0;
};

// Process-wide display facts, answered through a connection of their own
// (any thread). Headless: the virtual screen.
struct DisplayFacts {
  RECT screen{};
  RECT workArea{};
};
DisplayFacts QueryDisplayFacts();
// X11: the pointer's screen position; false headless or on failure.
bool QueryPointerPosition(POINT* point);
bool WarpPointer(POINT point);
// X11: fakes input through the XTest extension; false when unavailable.
bool InjectMouse(const MouseInput& input);
bool InjectKey(UINT virtualKey, bool down, char16_t unicode);
// Makes the X11 connection of the calling thread (null when the backend is
// headless or the server does not answer).
std::unique_ptr<DisplayConnection> OpenX11Connection();
// Whether the process uses X11 (decided on first call).
bool UsingX11();

}  // namespace platform_internal
