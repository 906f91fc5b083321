// Virtual-key codes for X11 key symbols, and back.
#include "X11Keys.h"

#include <X11/keysym.h>

#include "Input.h"

namespace platform_internal {

namespace {

// One keysym paired with one virtual-key code in kKeys.
struct KeyPair {
  unsigned long keysym;
  UINT virtualKey;
};

// Keys whose code is not derived from a character. The first entry of a
// virtual key is the one used to fake it.
constexpr KeyPair kKeys[] = {
    {XK_Return, VK_RETURN},
    {XK_KP_Enter, VK_RETURN},
    {XK_Escape, VK_ESCAPE},
    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},
    {XK_BackSpace, VK_BACK},
    {XK_space, VK_SPACE},
    {XK_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_Home, VK_HOME},
    {XK_End, VK_END},
    {XK_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},
    {XK_Insert, VK_INSERT},
    {XK_Delete, VK_DELETE},
    {XK_KP_Left, VK_LEFT},
    {XK_KP_Up, VK_UP},
    {XK_KP_Right, VK_RIGHT},
    {XK_KP_Down, VK_DOWN},
    {XK_KP_Home, VK_HOME},
    {XK_KP_End, VK_END},
    {XK_KP_Prior, VK_PRIOR},
    {XK_KP_Next, VK_NEXT},
    {XK_KP_Insert, VK_INSERT},
    {XK_KP_Delete, VK_DELETE},
    {XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},
    {XK_Meta_L, VK_MENU},
    {XK_Super_L, VK_LWIN},
    {XK_Super_R, VK_RWIN},
    {XK_Menu, VK_APPS},
    {XK_Caps_Lock, VK_CAPITAL},
    {XK_Num_Lock, VK_NUMLOCK},
    {XK_Scroll_Lock, VK_SCROLL},
    {XK_Pause, VK_PAUSE},
    {XK_KP_Multiply, VK_MULTIPLY},
    {XK_KP_Add, VK_ADD},
    {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Decimal, VK_DECIMAL},
    {XK_KP_Divide, VK_DIVIDE},
    {XK_semicolon, 0xBA},
    {XK_equal, 0xBB},
    {XK_comma, 0xBC},
    {XK_minus, 0xBD},
    {XK_period, 0xBE},
    {XK_slash, 0xBF},
    {XK_grave, 0xC0},
    {XK_bracketleft, 0xDB},
    {XK_backslash, 0xDC},
    {XK_bracketright, 0xDD},
    {XK_apostrophe, 0xDE},
};

}  // namespace

UINT VirtualKeyFromKeysym(unsigned long keysym) {
  // Both cases of a letter give the uppercase code: XK_b and XK_B both give 'B'.
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<UINT>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<UINT>('A' + (keysym - XK_A));
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<UINT>('0' + (keysym - XK_0));
  // Keypad digits are consecutive, so XK_KP_7 gives VK_NUMPAD0 + 7.
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
    return static_cast<UINT>(VK_NUMPAD0 + (keysym - XK_KP_0));
  // Function-key keysyms are consecutive, so XK_F3 gives VK_F1 + 2.
  if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<UINT>(VK_F1 + (keysym - XK_F1));
  // Keysyms outside the ranges above are looked up in the table; one that is in neither gives 0.
  for (const KeyPair& pair : kKeys) {
    if (pair.keysym == keysym) return pair.virtualKey;
  }
  return 0;
}

unsigned long KeysymFromVirtualKey(UINT virtualKey, char16_t unicode) {
  if (virtualKey == VK_PACKET) {
    // Inside these two ranges the keysym equals the character: 0xE9 gives 0xE9.
    if (unicode >= 0x20 && unicode < 0x7F) return unicode;  // Latin keysyms are the characters
    if (unicode >= 0xA0 && unicode <= 0xFF) return unicode;
    // Other code units go to the Unicode keysym range, offset from the code unit: U+20AC gives
    // 0x010020AC.
    return 0x01000000ul + unicode;
  }
  // Letters are faked with the lowercase keysym: 'C' gives XK_c.
  if (virtualKey >= 'A' && virtualKey <= 'Z') return XK_a + (virtualKey - 'A');
  if (virtualKey >= '0' && virtualKey <= '9') return XK_0 + (virtualKey - '0');
  if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9)
    return XK_KP_0 + (virtualKey - VK_NUMPAD0);
  // VK_F1 + 23 is F24, the last function key with a keysym range here.
  if (virtualKey >= VK_F1 && virtualKey <= VK_F1 + 23) return XK_F1 + (virtualKey - VK_F1);
  // The table holds only the generic VK_SHIFT, VK_CONTROL and VK_MENU, so the codes for the left
  // and right keys are mapped here.
  switch (virtualKey) {
    case VK_LSHIFT:
      return XK_Shift_L;
    case VK_RSHIFT:
      return XK_Shift_R;
    case VK_LCONTROL:
      return XK_Control_L;
    case VK_RCONTROL:
      return XK_Control_R;
    case VK_LMENU:
      return XK_Alt_L;
    case VK_RMENU:
      return XK_Alt_R;
    default:
      break;
  }
  // The first pair for a virtual key wins: VK_RETURN fakes XK_Return rather than XK_KP_Enter, and
  // VK_MENU fakes XK_Alt_L.
  for (const KeyPair& pair : kKeys) {
    if (pair.virtualKey == virtualKey) return pair.keysym;
  }
  return 0;
}

}  // namespace platform_internal
