// Keeps the host's handler. Process-wide singleton (UI thread).
#pragma once

#include "IWebUI.h"
#include "MultiSingleton.h"
#include "ThreadChecker.h"

class CWebExternal : public CMultiSingleton<CWebExternal> {
 public:
  // Returns whether the host value is non-zero (callers ignore it).
  bool Init(UINT hostValue, IWebUIHandler* handler);
  IWebUIHandler* GetHandler() const { return m_handler; }

 private:
  IWebUIHandler* m_handler = nullptr;
  VISTRA_THREAD_CHECKER(m_threadChecker);
};
