/*
 * Owns one session handle and releases it through CloseSessionHandle on Attach, on Close and on
 * destruction.
 */
#include "WinHttpHandle.h"

#include "Tracer.h"

namespace winhttp {

WinHttpHandle::WinHttpHandle() {
  TLOG(kTraceDebug, "this[%08x]", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(this)));
}

WinHttpHandle::~WinHttpHandle() { Close(); }

void WinHttpHandle::Attach(HINTERNET handle) {
  Close();
  m_handle = handle;
}

bool WinHttpHandle::Close() {
  if (!m_handle) return true;
  const bool closed = CloseSessionHandle(m_handle) != FALSE;
  // The handle is cleared even when the close fails, so the destructor never closes it again.
  m_handle = nullptr;
  return closed;
}

}  // namespace winhttp
