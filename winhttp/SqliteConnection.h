// One SQLite database connection, with sqlite3.dll loaded at run time from the
// module's directory when the object is created.
//
// Not thread-safe: the owner (LocalCache) serialises every call. Values are
// passed to statements only as bound parameters (ExecuteBound); Execute is
// for fixed statement text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "SqliteApi.h"
#include "Win32.h"

namespace localdblib {

class SqliteConnection {
 public:
  // Loads "sqlite3.dll" from FileHelper::GetModulePath().
  explicit SqliteConnection(const std::string& databasePath);
  // Loads the SQLite library at 'libraryPath' (a Windows-style library name).
  SqliteConnection(const std::string& databasePath, const std::u16string& libraryPath);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // 0, or kSqliteUnavailable / kDatabaseOpenFailed. Never creates folders.
  DWORD Open();
  DWORD Close();
  bool IsOpen() const { return m_handle != nullptr; }

  // Runs fixed statement text; 'callback' receives each result row.
  DWORD Execute(const std::string& statement, SqliteRowCallback callback, void* context);
  // Prepares 'statement', binds 'parameters' as text to ?1.., and steps it to
  // the end. When 'firstValue' is given it receives column 0 of the first
  // row and *hasRow tells whether there was one. Embedded NULs survive.
  DWORD ExecuteBound(const std::string& statement,
                     std::initializer_list<std::string_view> parameters,
                     std::string* firstValue = nullptr, bool* hasRow = nullptr);

 private:
  void LoadEntryPoints(const std::u16string& libraryPath);
  bool HasEntryPoints() const;
  std::string ErrorText() const;

  std::string m_path;
  sqlite3* m_handle = nullptr;
  HMODULE m_library = nullptr;
  sqlite3_open_v2_fn m_open = nullptr;
  sqlite3_close_fn m_close = nullptr;
  sqlite3_errmsg_fn m_errmsg = nullptr;
  sqlite3_exec_fn m_exec = nullptr;
  sqlite3_free_fn m_free = nullptr;
  sqlite3_prepare_v2_fn m_prepare = nullptr;
  sqlite3_bind_text_fn m_bindText = nullptr;
  sqlite3_step_fn m_step = nullptr;
  sqlite3_column_text_fn m_columnText = nullptr;
  sqlite3_column_bytes_fn m_columnBytes = nullptr;
  sqlite3_finalize_fn m_finalize = nullptr;
};

}  // namespace localdblib
