// The part of SQLite's C interface the cache resolves at run time. These are
// the library's stable binary interface, declared here because the library
// itself is only loaded while running.
#pragma once

struct sqlite3;
struct sqlite3_stmt;

namespace localdblib {

constexpr int kSqliteOk = 0;
constexpr int kSqliteRow = 100;
constexpr int kSqliteDone = 101;
constexpr int kSqliteOpenReadWrite = 0x00000002;
constexpr int kSqliteOpenCreate = 0x00000004;

using SqliteRowCallback = int (*)(void* context, int columns, char** values, char** names);
using SqliteDestructor = void (*)(void*);

using sqlite3_open_v2_fn = int (*)(const char* path, sqlite3** handle, int flags, const char* vfs);
using sqlite3_close_fn = int (*)(sqlite3* handle);
using sqlite3_errmsg_fn = const char* (*)(sqlite3* handle);
using sqlite3_exec_fn = int (*)(sqlite3* handle, const char* sql, SqliteRowCallback callback,
                                void* context, char** error);
using sqlite3_free_fn = void (*)(void* memory);
using sqlite3_prepare_v2_fn = int (*)(sqlite3* handle, const char* sql, int bytes,
                                      sqlite3_stmt** statement, const char** tail);
using sqlite3_bind_text_fn = int (*)(sqlite3_stmt* statement, int index, const char* text,
                                     int bytes, SqliteDestructor destructor);
using sqlite3_step_fn = int (*)(sqlite3_stmt* statement);
using sqlite3_column_text_fn = const unsigned char* (*)(sqlite3_stmt* statement, int column);
using sqlite3_column_bytes_fn = int (*)(sqlite3_stmt* statement, int column);
using sqlite3_finalize_fn = int (*)(sqlite3_stmt* statement);

// SQLITE_TRANSIENT: SQLite copies the bound text before the call returns.
inline SqliteDestructor SqliteTransient() { return reinterpret_cast<SqliteDestructor>(-1); }

}  // namespace localdblib
