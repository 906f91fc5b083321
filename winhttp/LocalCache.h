// A key/value cache in one SQLite database (table tb_local_cache).
//
// Any thread may call Get/Set/Delete: the cache serialises its statements
// with its own critical section. Keys and values are bound as statement
// parameters, never pasted into SQL text, so any bytes are stored as data.
#pragma once

#include <string>

#include "Win32.h"

namespace localdblib {
class SqliteConnection;
}

namespace localcache {

class ILocalCache {
 public:
  virtual ~ILocalCache() = default;
  // 0 and the value when the key is stored; kQueryLocalCacheFailed when it is
  // not, or when the query failed (the log tells which).
  virtual DWORD Get(const std::string& key, std::string* value) = 0;
  // Inserts or replaces.
  virtual DWORD Set(const std::string& key, const std::string& value) = 0;
  // Deleting a missing key succeeds.
  virtual DWORD Delete(const std::string& key) = 0;
};

class LocalCache : public ILocalCache {
 public:
  // 'databasePath' is UTF-8. Nothing is opened until Open.
  explicit LocalCache(const std::string& databasePath);
  ~LocalCache() override;
  LocalCache(const LocalCache&) = delete;
  LocalCache& operator=(const LocalCache&) = delete;

  // Opens the connection and creates the table: 0, kDatabaseOpenFailed (also
  // when SQLite is missing) or kCacheTableFailed. A failed open leaves the
  // database file as it was.
  DWORD Open();
  DWORD InitTable();
  DWORD Close();

  DWORD Get(const std::string& key, std::string* value) override;
  DWORD Set(const std::string& key, const std::string& value) override;
  DWORD Delete(const std::string& key) override;

 private:
  void DestroyConnection();

  std::string m_path;
  CRITICAL_SECTION m_lock;
  localdblib::SqliteConnection* m_connection = nullptr;  // owned
};

// Creates and opens a cache; null when it cannot be opened.
ILocalCache* CreateLocalCache(const std::string& databasePath);
// Closes and deletes a cache made by CreateLocalCache; returns the close
// result (0 for null).
DWORD DestroyLocalCache(ILocalCache* cache);

}  // namespace localcache
