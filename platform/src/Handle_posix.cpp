/*
 * Keeps the process handle table, a mutex-guarded map from key to shared owner of a KernelObject.
 * Keys come from a counter that starts at 4, steps by 4 and never goes back. AddHandle, FindHandle
 * and RemoveHandle each take the lock. CloseHandle and WaitForSingleObject are the public entry
 * points built on them, and a wait runs on a reference taken out of the table rather than under
 * the lock.
 */
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "HandleTable.h"
#include "LastError.h"
#include "Sync.h"

namespace platform_internal {
namespace {

struct Table {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
  std::uintptr_t next = 4;
};

Table& TheTable() {
  // Never destroyed: handles may still be closed by static destructors.
  static Table* table = new Table;
  return *table;
}

std::uintptr_t Key(HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

}  // namespace

DWORD KernelObject::Wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  if (!object) return nullptr;
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  // New keys stop short of the top of the range, so next += 4 can never wrap round to 0 or to a
  // key already handed out.
  if (table.next >= UINTPTR_MAX - 8) return nullptr;
  const std::uintptr_t key = table.next;
  table.next += 4;
  table.objects.emplace(key, std::move(object));
  return reinterpret_cast<HANDLE>(key);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.objects.find(Key(handle));
  return found == table.objects.end() ? nullptr : found->second;
}

bool RemoveHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> released;
  Table& table = TheTable();
  {
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(Key(handle));
    if (found == table.objects.end()) return false;
    released = std::move(found->second);
    table.objects.erase(found);
  }
  // The object (and whatever it releases) goes outside the table lock.
  released.reset();
  return true;
}

}  // namespace platform_internal

BOOL CloseHandle(HANDLE handle) {
  if (!platform_internal::RemoveHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto object = platform_internal::FindHandle(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  // Wait runs without the table lock, so other handles stay usable, and this one can even be
  // closed, while it blocks.
  return object->Wait(milliseconds);
}
