/*
 * Setters that write several wire fields at once: the bounds of the two control requests and the
 * two devtools values. They only store the values and check nothing.
 */
#include "PluginExternal.h"

namespace PluginExternal {

void CreateControlReq::SetBounds(INT x, INT y, INT width, INT height) {
  m_wire.x = x;
  m_wire.y = y;
  m_wire.width = width;
  m_wire.height = height;
}

void SetControlInfoReq::SetBounds(INT x, INT y, INT width, INT height) {
  m_wire.x = x;
  m_wire.y = y;
  m_wire.width = width;
  m_wire.height = height;
}

void WebbrowserShowDevtoolsReq::SetValues(UINT value1, UINT value2) {
  m_wire.value1 = value1;
  m_wire.value2 = value2;
}

}  // namespace PluginExternal
