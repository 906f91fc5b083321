/*
 * Maps Windows module calls onto dlopen, dlsym and dlclose. A Windows-style name is turned into a
 * POSIX file name (Foo.dll becomes libFoo.so, app.exe becomes app), and backslashes become slashes
 * before loading. Handles are dlopen handles cast to HMODULE. Failures set Windows error codes
 * through SetLastError. A null module stands for the running executable. File names come from the
 * loader's link map, resolved to the real file, and are copied with GetModuleFileName-style
 * truncation.
 */
#include "Module.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "LastError.h"
#include "TextConvert.h"

namespace {

constexpr const char* kSystemSqlite = "libsqlite3.so.0";

// Case-insensitive suffix test on the last suffix.size() characters: ("SQLITE3.DLL",
// "sqlite3.dll") is true, and a text shorter than the suffix is false.
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

std::string WithForwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Either separator counts, so "a\\b/c.dll" gives "c.dll"; a name with no separator comes back
// whole.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

HMODULE ToModule(void* handle) { return reinterpret_cast<HMODULE>(handle); }
void* ToHandle(HMODULE module) { return reinterpret_cast<void*>(module); }

// RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails here
// rather than at first call; RTLD_LOCAL keeps its symbols out of the global namespace.
HMODULE Load(const std::string& windowsName) {
  const std::string path = WithForwardSlashes(PlatformFileName(windowsName));
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Only a name whose base is sqlite3.dll falls back: "bin\\sqlite3.dll" first tries
  // "bin/libsqlite3.so", then the system library by soname.
  if (!handle && EndsWithNoCase(BaseName(windowsName), "sqlite3.dll")) {
    handle = dlopen(kSystemSqlite, RTLD_NOW | RTLD_LOCAL);
  }
  if (!handle) {
    std::error_code ignored;
    // Bare names are searched for by dlopen, so only a name with a slash is checked on disk; a
    // bare name that fails always reports ERROR_MOD_NOT_FOUND.
    const bool exists =
        path.find('/') != std::string::npos && std::filesystem::is_regular_file(path, ignored);
    // A file that is there but does not load is not a missing module.
    SetLastError(exists ? ERROR_BAD_FORMAT : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return ToModule(handle);
}

std::string ExecutablePath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

// Path of a module handle from LoadLibrary/GetModuleHandleExW; empty when
// the handle is not a loaded module.
std::string ModulePath(HMODULE module) {
  // Null means the executable, as with the Windows calls this backs.
  if (!module) return ExecutablePath();
  link_map* map = nullptr;
  if (dlinfo(ToHandle(module), RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
  // The main program's link map entry has an empty name.
  if (!map->l_name || map->l_name[0] == '\0') return ExecutablePath();
  // The loader names a library by the path it found, which may be a link
  // (an installed lib/libduilib.so pointing into lib/vistra/): the module's
  // folder is where the file itself lies, as for the executable.
  std::error_code error;
  const auto real = std::filesystem::canonical(map->l_name, error);
  if (!error) return real.string();
  // When canonical fails, for example because the file has gone, the loader's name is made
  // absolute against the current directory instead.
  return std::filesystem::absolute(map->l_name, error).string();
}

// Fitting text is copied with a terminator and its length returned: "abc" into size 4 returns 3.
// Longer text keeps size-1 characters plus a terminator, returns size and sets
// ERROR_INSUFFICIENT_BUFFER: "abc" into size 3 gives "ab" and returns 3.
template <typename Char>
DWORD CopyTruncated(const std::basic_string<Char>& text, Char* out, DWORD size) {
  if (!out || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (text.size() < size) {
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return static_cast<DWORD>(text.size());
  }
  std::copy(text.begin(), text.begin() + (size - 1), out);
  out[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

}  // namespace

// "plugins\\Foo.DLL" becomes "plugins\\libFoo.so", with the directory kept as given; "tool.exe"
// becomes "tool". Any other name, including a bare ".dll", is returned unchanged.
std::string PlatformFileName(const std::string& windowsName) {
  const size_t slash = windowsName.find_last_of("/\\");
  const std::string directory =
      slash == std::string::npos ? std::string() : windowsName.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? windowsName : windowsName.substr(slash + 1);
  if (file.size() > 4 && EndsWithNoCase(file, ".dll")) {
    return directory + "lib" + file.substr(0, file.size() - 4) + ".so";
  }
  if (file.size() > 4 && EndsWithNoCase(file, ".exe")) {
    return directory + file.substr(0, file.size() - 4);
  }
  return windowsName;
}

HMODULE LoadLibraryW(LPCWSTR fileName) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Load(Utf16ToUtf8(fileName));
}

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Load(fileName);
}

// dlerror() clears any pending loader error before the lookup; a null symbol is reported as not
// found.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!module || !procName) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(ToHandle(module), procName);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  FARPROC proc = nullptr;
  static_assert(sizeof proc == sizeof symbol);
  // The object pointer from dlsym is moved into the function pointer by memcpy, with equal sizes
  // checked at compile time.
  std::memcpy(&proc, &symbol, sizeof proc);
  return proc;
}

// dlclose drops one reference taken by LoadLibrary or GetModuleHandleExW; a nonzero result is
// reported as an invalid handle.
BOOL FreeLibrary(HMODULE module) {
  if (!module || dlclose(ToHandle(module)) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  const std::string path = ModulePath(module);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyTruncated(Utf8ToUtf16(path), fileName, size);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  const std::string path = ModulePath(module);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyTruncated(path, fileName, size);
}

// *module is cleared first, so every failure leaves null. With FROM_ADDRESS, name is an address
// inside a module, and that module is reopened by its link map name with RTLD_NOLOAD, which never
// loads anything. A null name gives the main program. Any other name is converted as for
// LoadLibrary and also found only if already loaded.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
  if (!module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  void* handle = nullptr;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!name ||
        dladdr1(reinterpret_cast<const void*>(name), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0 ||
        !map) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    // An empty link map name means the address lies in the executable, which dlopen reaches
    // through nullptr.
    const bool executable = !map->l_name || map->l_name[0] == '\0';
    handle = dlopen(executable ? nullptr : map->l_name, RTLD_NOW | RTLD_NOLOAD);
  } else if (!name) {
    handle = dlopen(nullptr, RTLD_NOW);
  } else {
    const std::string path = WithForwardSlashes(PlatformFileName(Utf16ToUtf8(name)));
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  }
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  // dlopen counted a reference; drop it when the caller asked for none.
  if (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) dlclose(handle);
  *module = ToModule(handle);
  return TRUE;
}
