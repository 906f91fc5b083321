/*
 * Loads the SQLite library at construction and resolves each entry point it uses into a member
 * function pointer, then drives one database handle through those pointers. Open first checks that
 * every pointer resolved and only then calls sqlite3_open_v2. Execute runs fixed text through
 * sqlite3_exec. ExecuteBound prepares a statement, binds its parameters, steps it to the end and
 * finalizes it. The destructor closes the handle before it frees the library.
 */
#include "SqliteConnection.h"

#include "FileHelper.h"
#include "ResultCodes.h"
#include "Tracer.h"

namespace localdblib {

namespace {

// With no library, every pointer is set to null, so HasEntryPoints reports SQLite as unavailable
// instead of Open calling through a null pointer.
template <typename Function>
void Resolve(HMODULE library, const char* name, Function* function) {
  *function = library ? ProcAs<Function>(GetProcAddress(library, name)) : nullptr;
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& databasePath)
    : SqliteConnection(databasePath, FileHelper::GetModulePath() + u"sqlite3.dll") {}

SqliteConnection::SqliteConnection(const std::string& databasePath,
                                   const std::u16string& libraryPath)
    : m_path(databasePath) {
  LoadEntryPoints(libraryPath);
}

SqliteConnection::~SqliteConnection() {
  // Close calls m_close, which lives in the library, so it must run before FreeLibrary.
  Close();
  if (m_library) FreeLibrary(m_library);
}

void SqliteConnection::LoadEntryPoints(const std::u16string& libraryPath) {
  // A failed load is only logged; the Resolve calls below then leave every pointer null.
  m_library = LoadLibraryW(libraryPath.c_str());
  if (!m_library) {
    LOG_WARN("SqliteConnection, failed to load sqlite3.dll, error[%d]\n",
             static_cast<int>(GetLastError()));
  }
  Resolve(m_library, "sqlite3_open_v2", &m_open);
  Resolve(m_library, "sqlite3_close", &m_close);
  Resolve(m_library, "sqlite3_errmsg", &m_errmsg);
  Resolve(m_library, "sqlite3_exec", &m_exec);
  Resolve(m_library, "sqlite3_free", &m_free);
  Resolve(m_library, "sqlite3_prepare_v2", &m_prepare);
  Resolve(m_library, "sqlite3_bind_text", &m_bindText);
  Resolve(m_library, "sqlite3_step", &m_step);
  Resolve(m_library, "sqlite3_column_text", &m_columnText);
  Resolve(m_library, "sqlite3_column_bytes", &m_columnBytes);
  Resolve(m_library, "sqlite3_finalize", &m_finalize);
}

bool SqliteConnection::HasEntryPoints() const {
  return m_open && m_close && m_errmsg && m_exec && m_free && m_prepare && m_bindText && m_step &&
         m_columnText && m_columnBytes && m_finalize;
}

std::string SqliteConnection::ErrorText() const {
  const char* text = m_handle && m_errmsg ? m_errmsg(m_handle) : nullptr;
  return text ? text : "unknown error";
}

DWORD SqliteConnection::Open() {
  TRACE_SCOPE();
  if (m_handle) {
    LOG_INFO("SqliteConnection::Open(), already open database.\n");
    return winhttp::kOperationSuccess;
  }
  // The check happens here rather than in the constructor, so a connection built without SQLite
  // still exists and returns kSqliteUnavailable on each Open.
  if (!HasEntryPoints()) return winhttp::kSqliteUnavailable;
  const int result =
      m_open(m_path.c_str(), &m_handle, kSqliteOpenReadWrite | kSqliteOpenCreate, nullptr);
  if (result != kSqliteOk) {
    const std::u16string error = FileHelper::FromUtf8(ErrorText());
    TLOGW(kTraceWarning, u"[!SC-O!] error: %s.\n", error.c_str());
    // sqlite3_open_v2 can return a handle even when it fails; Close releases that handle and
    // resets m_handle, so a later Open tries again.
    Close();
    return winhttp::kDatabaseOpenFailed;
  }
  return winhttp::kOperationSuccess;
}

DWORD SqliteConnection::Close() {
  if (!m_handle) return winhttp::kOperationSuccess;
  DWORD code = winhttp::kOperationSuccess;
  // m_handle is cleared even when the close fails, so a later Close or the destructor does not
  // close the same handle twice.
  if (m_close(m_handle) != kSqliteOk) {
    LOG_WARN("[!SC-C!] error: %s.\n", ErrorText().c_str());
    code = winhttp::kQueryLocalCacheFailed;
  }
  m_handle = nullptr;
  return code;
}

DWORD SqliteConnection::Execute(const std::string& statement, SqliteRowCallback callback,
                                void* context) {
  TLOG(kTraceDebug, "[!SC-E!] statement:%s", statement.c_str());
  // A closed connection and empty text both return kSqliteUnavailable, the same code as a missing
  // library.
  if (!m_handle || statement.empty()) return winhttp::kSqliteUnavailable;
  char* error = nullptr;
  if (m_exec(m_handle, statement.c_str(), callback, context, &error) == kSqliteOk) {
    return winhttp::kOperationSuccess;
  }
  LOG_WARN("[!SC-E!] error: %s.\n", error ? error : ErrorText().c_str());
  // The message from sqlite3_exec is allocated by SQLite and must be released with sqlite3_free.
  if (error) m_free(error);
  return winhttp::kQueryLocalCacheFailed;
}

DWORD SqliteConnection::ExecuteBound(const std::string& statement,
                                     std::initializer_list<std::string_view> parameters,
                                     std::string* firstValue, bool* hasRow) {
  TLOG(kTraceDebug, "[!SC-E!] statement:%s", statement.c_str());
  if (hasRow) *hasRow = false;
  if (!m_handle || statement.empty()) return winhttp::kSqliteUnavailable;
  sqlite3_stmt* prepared = nullptr;
  // A length of -1 reads up to the terminating NUL. Text that compiles to no statement returns OK
  // with a null statement, and that counts as a failure here.
  if (m_prepare(m_handle, statement.c_str(), -1, &prepared, nullptr) != kSqliteOk || !prepared) {
    LOG_WARN("[!SC-E!] error: %s.\n", ErrorText().c_str());
    if (prepared) m_finalize(prepared);
    return winhttp::kQueryLocalCacheFailed;
  }
  int index = 1;
  for (std::string_view parameter : parameters) {
    // Parameters bind to ?1, ?2 and so on in list order. A view longer than the largest int cannot
    // be passed as the length, so it fails before any bind is attempted.
    if (parameter.size() > 0x7FFFFFFF ||
        m_bindText(prepared, index++, parameter.data(), static_cast<int>(parameter.size()),
                   SqliteTransient()) != kSqliteOk) {
      LOG_WARN("[!SC-E!] error: %s.\n", ErrorText().c_str());
      m_finalize(prepared);
      return winhttp::kQueryLocalCacheFailed;
    }
  }
  int step = m_step(prepared);
  // Column 0 of the first row is copied before the next step, because the text pointer is only
  // valid until then. A NULL column gives a null pointer and is stored as an empty string.
  if (step == kSqliteRow && firstValue) {
    const unsigned char* text = m_columnText(prepared, 0);
    const int bytes = m_columnBytes(prepared, 0);
    firstValue->assign(text ? reinterpret_cast<const char*>(text) : "",
                       text && bytes > 0 ? static_cast<size_t>(bytes) : 0);
    if (hasRow) *hasRow = true;
  }
  while (step == kSqliteRow) step = m_step(prepared);
  const bool done = step == kSqliteDone;
  if (!done) LOG_WARN("[!SC-E!] error: %s.\n", ErrorText().c_str());
  // Every path that got a prepared statement finalizes it exactly once.
  m_finalize(prepared);
  return done ? winhttp::kOperationSuccess : winhttp::kQueryLocalCacheFailed;
}

}  // namespace localdblib
