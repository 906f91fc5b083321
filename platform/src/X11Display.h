// X error trapping shared by the X11 code of the platform layer.
#pragma once

namespace platform_internal {

// Connections of the platform layer: their errors are logged and trapped;
// errors on other libraries' connections go to those libraries' handlers.
void RegisterOurDisplay(void* display);
void UnregisterOurDisplay(void* display);

// Clears the calling thread's trapped X error; Error() syncs with the server
// and returns the error code the requests since construction caused (0: none).
class X11Trap {
 public:
  X11Trap();
  int Error(void* display) const;
};

}  // namespace platform_internal
