/*
 * CSharedDataBase wraps one named file mapping and its view. CSharedManagerBase builds
 * create-or-attach logic on top of it: a named event is the cross-process lock, the init hook
 * prepares a table this call created, and the check hook vets one that already existed, both while
 * the lock is held. Instance names become "<instance>@<suffix>" names for the mapping and the
 * lock. _Clear drops the mapping and resets the timeout, name and initialised flag but keeps the
 * lock handle, which _Init replaces and the destructor closes.
 */
#include "SharedDataUtil.h"

#include <cstring>
#include <vector>

#include "Tracer.h"

namespace {

// Returned for a null name, a zero size or an existing mapping smaller than asked.
constexpr DWORD kErrorInvalidData = 13;

}  // namespace

CSharedDataBase::~CSharedDataBase() { Close(); }

DWORD CSharedDataBase::Init(const char* name, DWORD size) {
  // An object holds at most one mapping; a second Init returns 1 and leaves the held one as it is.
  if (m_hMapping != nullptr) return 1;
  if (name == nullptr || size == 0) {
    LOG_ERROR("[!UT-SDB-I!] Invalid Data,%08x,%u", PointerBits(name), size);
    return kErrorInvalidData;
  }
  // INVALID_HANDLE_VALUE backs the object with the paging file. If the name already exists, the
  // call attaches to that object, and GetLastError then reports ERROR_ALREADY_EXISTS.
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
  // The error code is read right after the create call, before another call can overwrite it. A
  // successful Init returns it: 0 for a new object, ERROR_ALREADY_EXISTS for an existing one.
  const DWORD status = GetLastError();
  if (mapping == nullptr) {
    LOG_ERROR("[!UT-SDB-I!] CreateFileMapping Failed,code = %u\n", status);
    return status;
  }
  // Another process may have created the object with a smaller size; a view
  // past its end would fault.
  if (GetFileMappingSize(mapping) < size) {
    LOG_ERROR("[!UT-SDB-I!] Mapping Too Small,%u,%u",
              static_cast<unsigned>(GetFileMappingSize(mapping)), size);
    CloseHandle(mapping);
    return kErrorInvalidData;
  }
  // Maps exactly 'size' bytes, so m_size is the asked size even when the object is larger.
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, size);
  if (view == nullptr) {
    const DWORD code = GetLastError();
    CloseHandle(mapping);
    LOG_ERROR("[!UT-SDB-I!] MapViewOfFile Failed,code = %u\n", code);
    return code;
  }
  m_hMapping = mapping;
  m_pView = view;
  m_size = size;
  return status;
}

bool CSharedDataBase::Open(const char* name) {
  // A held mapping, from Init or Open, counts as success whatever 'name' is.
  if (m_hMapping != nullptr) return true;
  if (name == nullptr) {
    LOG_ERROR("[!UT-SDB-O!] Invalid Data,%08x,%u", PointerBits(name), 0u);
    return false;
  }
  // The view is read-only, so Data() after Open must not be written through.
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, TRUE, name);
  if (mapping == nullptr) {
    LOG_INFO("[!UT-SDB-O!] OpenFileMapping Failed,code = %u\n", GetLastError());
    return false;
  }
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (view == nullptr) {
    LOG_ERROR("[!UT-SDB-O!] MapViewOfFile Failed,code = %u\n", GetLastError());
    CloseHandle(mapping);
    return false;
  }
  m_hMapping = mapping;
  m_pView = view;
  m_size = GetFileMappingSize(mapping);
  return true;
}

bool CSharedDataBase::Close() {
  // With nothing held, Close only resets the fields, so the destructor may call it after an
  // explicit Close.
  if (m_pView != nullptr) UnmapViewOfFile(m_pView);
  if (m_hMapping != nullptr) CloseHandle(m_hMapping);
  m_pView = nullptr;
  m_hMapping = nullptr;
  m_size = 0;
  return true;
}

CSharedManagerBase::~CSharedManagerBase() {
  // _Clear leaves the lock handle open, so it is closed here, after the mapping.
  _Clear();
  if (m_hLock != nullptr) CloseHandle(m_hLock);
}

bool CSharedManagerBase::_Init(const char* instanceName, DWORD timeout, const char* lockSuffix,
                               const char* dataSuffix, DWORD size, InitHook initHook,
                               CheckHook checkHook) {
  if (instanceName == nullptr) return false;
  // Calling again with the current instance name returns true and keeps the mapping and the lock.
  if (!m_name.empty() && m_name == instanceName) return true;

  std::vector<unsigned char> snapshot;
  // When moving from another instance, the old table's first 'size' bytes are copied out before
  // the inner _Init's _Clear unmaps them. With no earlier instance, or a view smaller than 'size',
  // nothing is merged.
  if (!m_name.empty() && m_data.Data() != nullptr && m_data.Size() >= size) {
    const auto* view = static_cast<const unsigned char*>(m_data.Data());
    snapshot.assign(view, view + size);
  }
  const std::string instance = instanceName;
  // For example, instance "A" with suffixes "Lock" and "Data" uses "A@Data" for the mapping and
  // "A@Lock" for the event.
  if (!_Init(instance + "@" + dataSuffix, instance + "@" + lockSuffix, size, timeout, initHook,
             checkHook)) {
    return false;
  }
  // The merge runs only after the new table is mapped and checked; when it fails, false is
  // returned with m_name still empty.
  if (!snapshot.empty() && !_Merge(snapshot.data(), size)) return false;
  m_name = instance;
  return true;
}

bool CSharedManagerBase::_Init(const std::string& mappingName, const std::string& lockName,
                               DWORD size, DWORD timeout, InitHook initHook, CheckHook checkHook) {
  // Drops any earlier mapping first; the old lock handle is then closed and replaced by the new
  // name's event.
  _Clear();
  m_timeout = timeout;
  if (m_hLock != nullptr) CloseHandle(m_hLock);
  // Auto-reset (FALSE) and initially signalled (TRUE), so the first waiter owns the lock at once.
  // An event of that name that already exists is opened instead, in its current state.
  m_hLock = CreateEventA(nullptr, FALSE, TRUE, lockName.c_str());
  if (m_hLock == nullptr) {
    LOG_ERROR("[!P-SMB-I!] Create Event Faield");
    return false;
  }
  const DWORD status = m_data.Init(mappingName.c_str(), size);
  // ERROR_ALREADY_EXISTS counts as success: the table was attached rather than created.
  if (status != 0 && status != ERROR_ALREADY_EXISTS) {
    LOG_ERROR("[!P-SMB-I!] failed,code = %d", static_cast<int>(status));
    m_data.Close();
    return false;
  }
  // The hooks run under the lock, so one process's init and another's check of the same table
  // cannot overlap.
  SharedLockGuard guard(m_hLock, m_timeout);
  if (guard.TimedOut()) {
    // Mapped and usable, but nobody could vouch for its contents.
    LOG_ERROR("[!P-SMB-I!] time out");
    // m_bInitialized stays false, which IsInitialized reports; the guard still signals the event
    // when it leaves.
    return true;
  }
  // Status 0 means this call created the zero-filled object, so only the creator runs the init
  // hook, and every attacher runs the check hook.
  if (status == 0) {
    if (initHook != nullptr) initHook(m_data.Data());
  } else if (checkHook != nullptr && !checkHook(m_data.Data())) {
    LOG_ERROR("[!P-SMB-I!] check failed");
    m_data.Close();
    return false;
  }
  m_bInitialized = true;
  return true;
}

bool CSharedManagerBase::_Open(const char* instanceName, const char* dataSuffix, DWORD size,
                               CheckHook checkHook) {
  if (instanceName == nullptr) return false;
  // Returns early only while a view is still mapped under the same instance name.
  if (!m_name.empty() && m_name == instanceName && m_data.Data() != nullptr) return true;
  const std::string instance = instanceName;
  // No lock is made or taken here; m_hLock keeps whatever an earlier _Init left.
  if (!_Open(instance + "@" + dataSuffix, size, checkHook)) return false;
  m_name = instance;
  m_bInitialized = true;
  return true;
}

bool CSharedManagerBase::_Open(const std::string& mappingName, DWORD size, CheckHook checkHook) {
  _Clear();
  if (!m_data.Open(mappingName.c_str())) return false;
  // The header check reads the table; a smaller object would be read past.
  if (m_data.Size() < size || (checkHook != nullptr && !checkHook(m_data.Data()))) {
    LOG_ERROR("[!P-SMB-O!] check failed");
    m_data.Close();
    return false;
  }
  return true;
}

bool CSharedManagerBase::_Clear() {
  m_data.Close();
  // INFINITE holds until the next _Init sets a timeout.
  m_timeout = INFINITE;
  m_bInitialized = false;
  m_name.clear();
  return true;
}

SharedLockGuard::SharedLockGuard(const CSharedManagerBase& table)
    : SharedLockGuard(table.LockHandle(), table.Timeout()) {}

// The wait runs in the initializer list, so the lock is owned, or the timeout recorded, before the
// guard is usable.
SharedLockGuard::SharedLockGuard(HANDLE lock, DWORD timeout)
    : m_hLock(lock), m_result(WaitForSingleObject(lock, timeout)) {}

SharedLockGuard::~SharedLockGuard() {
  // Signals after any wait result, timeout included; only a null handle skips it.
  if (m_hLock != nullptr) SetEvent(m_hLock);
}
