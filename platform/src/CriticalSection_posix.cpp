/*
 * Backs each CRITICAL_SECTION with a recursive mutex built in place in its storage bytes, so the
 * owning thread may enter again. InitializeCriticalSection must come first and
 * DeleteCriticalSection last.
 */
#include <mutex>
#include <new>

#include "Sync.h"

namespace {

using Lock = std::recursive_mutex;
static_assert(sizeof(Lock) <= sizeof(CRITICAL_SECTION::storage));
static_assert(alignof(Lock) <= alignof(CRITICAL_SECTION));

Lock& LockOf(LPCRITICAL_SECTION section) {
  // std::launder is needed because the mutex was made by placement new into raw bytes.
  return *std::launder(reinterpret_cast<Lock*>(section->storage));
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) { new (section->storage) Lock(); }

void EnterCriticalSection(LPCRITICAL_SECTION section) { LockOf(section).lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return LockOf(section).try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) { LockOf(section).unlock(); }

void DeleteCriticalSection(LPCRITICAL_SECTION section) { LockOf(section).~Lock(); }
