/*
 * Checks the SQLite-backed key/value cache. Values must round-trip byte for byte through Set and
 * Get, Set must replace, Delete must remove, rows must survive reopening, and each stage of
 * failure must give its own result code. CreateLocalCache returns an opened cache or null.
 * CachePtr returns every cache through DestroyLocalCache. A missing folder, a corrupt file, or a
 * missing or wrong SQLite library must leave the disk as it was.
 */
#include <gtest/gtest.h>

#include <memory>

#include "LocalCache.h"
#include "ResultCodes.h"
#include "SqliteConnection.h"
#include "WinHttpTestDirs.h"

namespace {

using localcache::CreateLocalCache;
using localcache::DestroyLocalCache;
using localcache::ILocalCache;

// Deleter, so unique_ptr hands each cache back to DestroyLocalCache.
struct CacheDeleter {
  void operator()(ILocalCache* cache) const { DestroyLocalCache(cache); }
};
using CachePtr = std::unique_ptr<ILocalCache, CacheDeleter>;

class LocalCacheTest : public WinHttpTestDirs {
 protected:
  std::string DatabasePath() const { return (exeDir_ / "cache.db").string(); }
};

// Callback called once per result row. It counts rows into the int given as context, and returning
// 0 lets the query go on.
int CountRows(void* context, int, char**, char**) {
  ++*static_cast<int*>(context);
  return 0;
}

// Number of tables named tb_local_cache in the database at 'path'.
int CacheTableCount(const std::string& path) {
  localdblib::SqliteConnection connection(path);
  // -1 marks a database that cannot be opened; 0 means the table is absent.
  if (connection.Open() != 0) return -1;
  int rows = 0;
  connection.Execute("select name from sqlite_master where type='table' and name='tb_local_cache'",
                     &CountRows, &rows);
  return rows;
}

TEST_F(LocalCacheTest, KeysAndValuesWithSqlSyntaxAreStoredAsData) {
  CachePtr cache(CreateLocalCache(DatabasePath()));
  ASSERT_NE(cache, nullptr);
  const struct {
    std::string key;
    std::string value;
  } cases[] = {
      {"plain", "value"},
      {"it's", "O'Reilly"},
      {"x'); drop table tb_local_cache; --", "'; delete from tb_local_cache; --"},
      {"\"double\" quotes", "?1 ?2 :name @p $v"},
      {"percent%_under\\", "%s%n%d"},
      {std::string("nul\0inside", 10), std::string("a\0b\0c", 5)},
      {"\xe4\xb8\xad\xe6\x96\x87", "\xf0\x9f\x99\x82"},
      {"empty value", ""},
  };
  // The inputs hold quotes, whole statements, parameter markers, format specifiers, embedded NULs
  // and multibyte UTF-8. All must be stored exactly as given.
  for (const auto& c : cases) ASSERT_EQ(cache->Set(c.key, c.value), 0u) << c.key;
  for (const auto& c : cases) {
    // Pre-filled so that a Get which reports success without writing is caught. The empty value
    // must overwrite "stale".
    std::string value = "stale";
    EXPECT_EQ(cache->Get(c.key, &value), 0u) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }
  // Nothing was executed as SQL: the table is still there with every row.
  EXPECT_EQ(CacheTableCount(DatabasePath()), 1);
  std::string value;
  // "it" is a prefix of "it's", yet the lookup fails, so keys are matched exactly.
  EXPECT_EQ(cache->Get("it", &value), winhttp::kQueryLocalCacheFailed);
}

TEST_F(LocalCacheTest, SetReplacesAndDeleteRemoves) {
  CachePtr cache(CreateLocalCache(DatabasePath()));
  ASSERT_NE(cache, nullptr);
  ASSERT_EQ(cache->Set("k", "one"), 0u);
  ASSERT_EQ(cache->Set("k", "two"), 0u);
  std::string value;
  ASSERT_EQ(cache->Get("k", &value), 0u);
  EXPECT_EQ(value, "two");
  EXPECT_EQ(cache->Delete("k"), 0u);
  EXPECT_EQ(cache->Get("k", &value), winhttp::kQueryLocalCacheFailed);
  // Deleting a key that is not there is not an error.
  EXPECT_EQ(cache->Delete("never there"), 0u);
  // A null output pointer gives a parameter error.
  EXPECT_EQ(cache->Get("k", nullptr), winhttp::kWrongParameters);
}

TEST_F(LocalCacheTest, ReopeningKeepsRows) {
  {
    CachePtr cache(CreateLocalCache(DatabasePath()));
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->Set("kept", "across restart"), 0u);
  }
  CachePtr cache(CreateLocalCache(DatabasePath()));
  ASSERT_NE(cache, nullptr);
  std::string value;
  ASSERT_EQ(cache->Get("kept", &value), 0u);
  EXPECT_EQ(value, "across restart");
  // Reopening does not add a second table.
  EXPECT_EQ(CacheTableCount(DatabasePath()), 1);
}

TEST_F(LocalCacheTest, MissingFolderGivesNullAndCreatesNothing) {
  const auto folder = exeDir_ / "LocalStorage";
  // The folder is not created on demand: the result is null and nothing appears on disk.
  EXPECT_EQ(CreateLocalCache((folder / "data.db").string()), nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder));

  // Used directly, LocalCache reports the open failure from Open, and then a query failure from
  // each later call.
  localcache::LocalCache cache((folder / "data.db").string());
  EXPECT_EQ(cache.Open(), winhttp::kDatabaseOpenFailed);
  std::string value;
  EXPECT_EQ(cache.Set("k", "v"), winhttp::kQueryLocalCacheFailed);
  EXPECT_EQ(cache.Get("k", &value), winhttp::kQueryLocalCacheFailed);
}

TEST_F(LocalCacheTest, CorruptDatabaseIsNeitherUsedNorTouched) {
  std::string garbage;
  // 200 copies of a 32-byte sentence: 6400 bytes of text in place of a database.
  for (int i = 0; i < 200; ++i) garbage += "this is not an SQLite database. ";
  testsupport::WriteFile(DatabasePath(), garbage);
  EXPECT_EQ(CreateLocalCache(DatabasePath()), nullptr);

  localcache::LocalCache cache(DatabasePath());
  // The file opens, but creating the table fails, and the bytes must be left unchanged.
  EXPECT_EQ(cache.Open(), winhttp::kCacheTableFailed);
  EXPECT_EQ(testsupport::ReadFile(DatabasePath()), garbage);
}

TEST_F(LocalCacheTest, SqliteLibraryThatCannotBeFound) {
  // The second argument names the SQLite library to load. A missing file makes every call report
  // the library as unavailable, and the database file is never created.
  localdblib::SqliteConnection connection(DatabasePath(), Utf16(moduleDir_ / "nosqlite.dll"));
  EXPECT_EQ(connection.Open(), winhttp::kSqliteUnavailable);
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_EQ(connection.Execute("select 1", nullptr, nullptr), winhttp::kSqliteUnavailable);
  EXPECT_FALSE(std::filesystem::exists(DatabasePath()));
}

TEST_F(LocalCacheTest, SqliteLibraryWithoutEntryPointsGivesNullCache) {
  // A sqlite3.dll beside the module that is some other library.
  std::filesystem::copy_file(BuiltRegex2(), moduleDir_ / "libsqlite3.so");
  localdblib::SqliteConnection connection(DatabasePath());
  EXPECT_EQ(connection.Open(), winhttp::kSqliteUnavailable);
  EXPECT_EQ(CreateLocalCache(DatabasePath()), nullptr);
  EXPECT_FALSE(std::filesystem::exists(DatabasePath()));
}

TEST_F(LocalCacheTest, ConnectionOpenTwiceAndStatementErrors) {
  localdblib::SqliteConnection connection(DatabasePath());
  ASSERT_EQ(connection.Open(), 0u);
  // Opening a connection that is already open succeeds again.
  EXPECT_EQ(connection.Open(), 0u);
  EXPECT_TRUE(connection.IsOpen());
  // An empty statement reports the same code as a missing library.
  EXPECT_EQ(connection.Execute("", nullptr, nullptr), winhttp::kSqliteUnavailable);
  EXPECT_NE(connection.Execute("not sql at all", nullptr, nullptr), 0u);
  EXPECT_NE(connection.ExecuteBound("select * from no_such_table where a = ?1", {"x"}), 0u);
  EXPECT_EQ(connection.Close(), 0u);
  EXPECT_FALSE(connection.IsOpen());
  // After Close, statements report unavailable again, as they do before Open.
  EXPECT_EQ(connection.Execute("select 1", nullptr, nullptr), winhttp::kSqliteUnavailable);
}

}  // namespace
