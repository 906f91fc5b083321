/*
 * Hands out heap-allocated SessionState pointers as session handles and registers each one in a
 * set guarded by a single mutex. Opening a session adds its pointer to the set. Closing deletes
 * the state only when the pointer is still registered. The count returns the size of the set.
 */
#include "WinHttpApi.h"

#include <mutex>
#include <string>
#include <unordered_set>

namespace winhttp {

namespace {

struct SessionState {
  std::u16string userAgent;
  DWORD accessType;
  DWORD flags;
};

std::mutex g_lock;
// A function-local static, so the set is constructed on first use.
std::unordered_set<SessionState*>& OpenSessions() {
  static std::unordered_set<SessionState*> sessions;
  return sessions;
}

}  // namespace

HINTERNET OpenSessionHandle(LPCWSTR userAgent, DWORD accessType, LPCWSTR /*proxyName*/,
                            LPCWSTR /*proxyBypass*/, DWORD flags) {
  if (!userAgent) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The proxy arguments are not stored; the state is allocated before the lock is taken.
  auto* session = new SessionState{userAgent, accessType, flags};
  std::lock_guard<std::mutex> guard(g_lock);
  OpenSessions().insert(session);
  return session;
}

BOOL CloseSessionHandle(HINTERNET handle) {
  auto* session = static_cast<SessionState*>(handle);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // Erasing from the set rejects null, already-closed and foreign pointers before any delete, so
    // a double close fails instead of deleting twice.
    if (!session || OpenSessions().erase(session) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  // The pointer is no longer reachable from the set, so it is deleted outside the lock.
  delete session;
  return TRUE;
}

size_t OpenSessionHandleCount() {
  std::lock_guard<std::mutex> guard(g_lock);
  return OpenSessions().size();
}

}  // namespace winhttp
