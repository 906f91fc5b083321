/*
 * Wraps one SQLite connection to the key/value table tb_local_cache, with every use of the
 * connection under one critical section. CreateLocalCache opens the connection and creates the
 * table, returning null if either step fails; Get, Set and Delete then run bound statements, and
 * DestroyLocalCache closes and deletes the cache.
 */
#include "LocalCache.h"

#include "CriticalSectionLock.h"
#include "ResultCodes.h"
#include "SqliteConnection.h"
#include "Tracer.h"

namespace localcache {

namespace {

constexpr const char* kCreateTable =
    "create table if not exists tb_local_cache(key text primary key, value text)";
constexpr const char* kSelectValue = "select value from tb_local_cache where key = ?1";
constexpr const char* kReplaceValue =
    "insert or replace into tb_local_cache(key, value) values(?1, ?2)";
constexpr const char* kDeleteValue = "delete from tb_local_cache where key = ?1";

}  // namespace

LocalCache::LocalCache(const std::string& databasePath) : m_path(databasePath) {
  InitializeCriticalSection(&m_lock);
}

LocalCache::~LocalCache() {
  {
    // The connection is destroyed while the lock is held and before the critical section itself is
    // deleted.
    CriticalSectionLock lock(&m_lock);
    DestroyConnection();
  }
  DeleteCriticalSection(&m_lock);
}

DWORD LocalCache::Open() {
  TRACE_SCOPE();
  {
    CriticalSectionLock lock(&m_lock);
    // A second Open reuses the existing connection; the table statement says "if not exists", so
    // running it again does no harm.
    if (!m_connection) {
      m_connection = new localdblib::SqliteConnection(m_path);
      if (m_connection->Open() != winhttp::kOperationSuccess) {
        LOG_WARN("LocalCache::Open, failed to open connection.\n");
        DestroyConnection();
        return winhttp::kDatabaseOpenFailed;
      }
    }
  }
  // This runs after the lock scope because InitTable takes the lock itself.
  if (InitTable() != winhttp::kOperationSuccess) {
    LOG_WARN("LocalCache::Open, failed to init table.\n");
    CriticalSectionLock lock(&m_lock);
    // Dropping the connection on failure makes Get, Set and Delete answer kQueryLocalCacheFailed.
    DestroyConnection();
    return winhttp::kCacheTableFailed;
  }
  return winhttp::kOperationSuccess;
}

DWORD LocalCache::InitTable() {
  TRACE_SCOPE();
  CriticalSectionLock lock(&m_lock);
  if (!m_connection) return winhttp::kCacheTableFailed;
  return m_connection->Execute(kCreateTable, nullptr, nullptr);
}

DWORD LocalCache::Close() {
  CriticalSectionLock lock(&m_lock);
  if (!m_connection) return winhttp::kOperationSuccess;
  const DWORD closed = m_connection->Close();
  if (closed != winhttp::kOperationSuccess) {
    LOG_WARN("LocalCache::Close, failed to close connection.\n");
  }
  return closed;
}

DWORD LocalCache::Get(const std::string& key, std::string* value) {
  if (!value) return winhttp::kWrongParameters;
  CriticalSectionLock lock(&m_lock);
  if (!m_connection) return winhttp::kQueryLocalCacheFailed;
  bool found = false;
  const DWORD result = m_connection->ExecuteBound(kSelectValue, {key}, value, &found);
  if (result != winhttp::kOperationSuccess) return result;
  // A missing key and a missing connection both give kQueryLocalCacheFailed; an SQL error keeps
  // its own code.
  return found ? winhttp::kOperationSuccess : winhttp::kQueryLocalCacheFailed;
}

DWORD LocalCache::Set(const std::string& key, const std::string& value) {
  CriticalSectionLock lock(&m_lock);
  if (!m_connection) return winhttp::kQueryLocalCacheFailed;
  // "insert or replace" overwrites the value of an existing key.
  return m_connection->ExecuteBound(kReplaceValue, {key, value});
}

DWORD LocalCache::Delete(const std::string& key) {
  CriticalSectionLock lock(&m_lock);
  if (!m_connection) return winhttp::kQueryLocalCacheFailed;
  // The status comes straight from ExecuteBound, with no check that a row existed.
  return m_connection->ExecuteBound(kDeleteValue, {key});
}

void LocalCache::DestroyConnection() {
  delete m_connection;
  m_connection = nullptr;
}

ILocalCache* CreateLocalCache(const std::string& databasePath) {
  auto* cache = new LocalCache(databasePath);
  if (cache->Open() != winhttp::kOperationSuccess) {
    delete cache;
    return nullptr;
  }
  return cache;
}

DWORD DestroyLocalCache(ILocalCache* cache) {
  if (!cache) return winhttp::kOperationSuccess;
  // Only CreateLocalCache makes caches, so every one here is a LocalCache.
  auto* local = static_cast<LocalCache*>(cache);
  const DWORD closed = local->Close();
  // The cache is deleted whatever Close returned, and the caller gets Close's status.
  delete local;
  return closed;
}

}  // namespace localcache
