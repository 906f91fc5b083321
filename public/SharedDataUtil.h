// Named shared-memory tables guarded by a cross-process lock.
//
// CSharedDataBase owns one named file mapping and its view. CSharedManagerBase
// adds the lock (a named auto-reset event, created signalled: owning the table
// means having consumed the signal), the wait timeout, the instance name and
// the create-or-attach logic with hooks. The node, group and user-data tables
// derive from it.
//
// Threads: an object is used by one thread at a time (its owner serialises
// calls); the shared contents are protected across threads and processes only
// by the lock, which SharedLockGuard takes.
#pragma once

#include <string>

#include "Win32.h"

// A pointer's low 32 bits, as the log lines show pointers ("%08x").
inline unsigned PointerBits(const void* pointer) {
  return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(pointer));
}

class CSharedDataBase {
 public:
  CSharedDataBase() = default;
  ~CSharedDataBase();
  CSharedDataBase(const CSharedDataBase&) = delete;
  CSharedDataBase& operator=(const CSharedDataBase&) = delete;

  // Creates or attaches a read-write mapping of 'size' bytes. Returns 0 when
  // created, 183 when it existed, 1 when a mapping is already held, or the
  // Win32 code of the failure. An existing mapping smaller than 'size' is
  // refused with 13: another process may have created it with a bad size.
  DWORD Init(const char* name, DWORD size);
  // Attaches an existing mapping read-only over its whole size.
  bool Open(const char* name);
  bool Close();

  void* Data() const { return m_pView; }
  // Bytes of the view (the whole object for Open, the asked size for Init).
  SIZE_T Size() const { return m_size; }

 private:
  HANDLE m_hMapping = nullptr;
  void* m_pView = nullptr;
  SIZE_T m_size = 0;
};

class CSharedManagerBase {
 public:
  // Prepares a freshly created (zero-filled) table.
  using InitHook = void (*)(void* view);
  // Validates an existing table's header.
  using CheckHook = bool (*)(const void* view);

  // Merges 'size' bytes of another instance's table into this one.
  virtual bool _Merge(const void* snapshot, DWORD size) = 0;
  virtual ~CSharedManagerBase();

  CSharedManagerBase() = default;
  CSharedManagerBase(const CSharedManagerBase&) = delete;
  CSharedManagerBase& operator=(const CSharedManagerBase&) = delete;

  // Create-or-attach by instance name; names are "<instance>@<suffix>". A
  // move from another instance snapshots the old table and merges it in.
  bool _Init(const char* instanceName, DWORD timeout, const char* lockSuffix,
             const char* dataSuffix, DWORD size, InitHook initHook, CheckHook checkHook);
  // Create-or-attach on full names.
  bool _Init(const std::string& mappingName, const std::string& lockName, DWORD size, DWORD timeout,
             InitHook initHook, CheckHook checkHook);
  // Read-only attach without the lock.
  bool _Open(const char* instanceName, const char* dataSuffix, DWORD size, CheckHook checkHook);
  bool _Open(const std::string& mappingName, DWORD size, CheckHook checkHook);
  bool _Clear();

  bool IsInitialized() const { return m_bInitialized; }
  bool IsMapped() const { return m_data.Data() != nullptr; }
  void* Data() const { return m_data.Data(); }
  DWORD Timeout() const { return m_timeout; }
  HANDLE LockHandle() const { return m_hLock; }
  const std::string& Name() const { return m_name; }

 private:
  CSharedDataBase m_data;
  HANDLE m_hLock = nullptr;
  DWORD m_timeout = INFINITE;
  std::string m_name;
  bool m_bInitialized = false;
};

// Waits on the table's lock for its timeout; always signals it on leaving,
// so a lock a dead process never released is broken by the first waiter that
// times out.
class SharedLockGuard {
 public:
  explicit SharedLockGuard(const CSharedManagerBase& table);
  SharedLockGuard(HANDLE lock, DWORD timeout);
  ~SharedLockGuard();
  SharedLockGuard(const SharedLockGuard&) = delete;
  SharedLockGuard& operator=(const SharedLockGuard&) = delete;

  DWORD Result() const { return m_result; }
  bool TimedOut() const { return m_result == WAIT_TIMEOUT; }

 private:
  HANDLE m_hLock;
  DWORD m_result;
};
