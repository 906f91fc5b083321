/*
 * Stores the handler, null included, even when hostValue is zero.
 */
#include "WebExternal.h"

bool CWebExternal::Init(UINT hostValue, IWebUIHandler* handler) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  m_handler = handler;
  return hostValue != 0;
}
