// The process's table of kernel-object handles (events, file mappings,
// processes, snapshots). Internal to the platform layer.
//
// A HANDLE is a table key (a multiple of 4, never 0 or -1, never reused), so
// a stale or forged handle is refused instead of being dereferenced. Every
// entry owns one reference to its object; a thread that looked an object up
// keeps it alive through a wait even if another thread closes the handle.
// Any thread may call any function here.
#pragma once

#include <memory>

#include "WinTypes.h"

namespace platform_internal {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
  // Objects that cannot be waited on fail with ERROR_INVALID_HANDLE.
  virtual DWORD Wait(DWORD milliseconds);
};

// Returns the new handle (null only when the table is exhausted).
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// Null when the handle is not open.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
// Removes the entry; the object goes when its last user lets it go.
bool RemoveHandle(HANDLE handle);

// Null (and ERROR_INVALID_HANDLE) when the handle is not open or not a T.
template <typename T>
std::shared_ptr<T> FindHandleAs(HANDLE handle);

}  // namespace platform_internal

#include "LastError.h"

namespace platform_internal {
template <typename T>
std::shared_ptr<T> FindHandleAs(HANDLE handle) {
  auto object = std::dynamic_pointer_cast<T>(FindHandle(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}
}  // namespace platform_internal
