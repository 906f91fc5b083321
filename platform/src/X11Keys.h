// Virtual-key codes for X11 key symbols, and back (for faked input).
#pragma once

#include "WinTypes.h"

namespace platform_internal {

// 0 when the key has no virtual-key code.
UINT VirtualKeyFromKeysym(unsigned long keysym);
// 0 when there is no key symbol for it. VK_PACKET takes the typed unit.
unsigned long KeysymFromVirtualKey(UINT virtualKey, char16_t unicode);

}  // namespace platform_internal
