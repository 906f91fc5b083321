#include "WebExternal.h"

bool CWebExternal::Init(UINT hostValue, IWebUIHandler* handler) {
  m_handler = handler;
  return hostValue != 0;
}
