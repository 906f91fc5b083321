/*
 * Makes the per-user folders the engine writes into and points the environment of this process at
 * them. Prepare resolves the data and cache bases through BaseFolder, creates the webkit
 * subfolders with MakeFolder and tightens the folders in between to 0700. Only then does Point
 * overwrite $XDG_DATA_HOME, $XDG_CACHE_HOME and $MESA_SHADER_CACHE_DIR. Every variable is read
 * before any of them is rewritten, so the bases always come from the environment the process
 * started with. A second call would read the rewritten values and nest deeper.
 */
#include "PluginFolders.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "RuntimeDirectory.h"
#include "Tracer.h"
#include "Win32.h"

namespace {

namespace fs = std::filesystem;

// Returns an empty string when the variable is unset or empty. It also returns empty when the
// reported length is not below the 4096-byte buffer, which means the value did not fit, so an
// over-long value counts as unset.
std::string Variable(const char* name) {
  std::vector<char> buffer(4096);
  const DWORD length =
      GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return {};
  return std::string(buffer.data(), length);
}

// $variable when it names an absolute path, else $HOME/fallback.
fs::path BaseFolder(const char* variable, const char* fallback) {
  const std::string value = Variable(variable);
  // Only an absolute value is taken. A relative $XDG_DATA_HOME or $XDG_CACHE_HOME falls back to
  // $HOME, and a relative or missing $HOME gives an empty path.
  if (!value.empty() && value.front() == '/') return value;
  const std::string home = Variable("HOME");
  if (home.empty() || home.front() != '/') return {};
  return fs::path(home) / fallback;
}

// Creates 'path' and any missing parents. It fails with a log line when creation reports an error
// or the result is not a directory. A failure to change the permissions afterwards is ignored.
bool MakeFolder(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error || !fs::is_directory(path, error)) {
    LOG_ERROR("[!PL-PF-MF!] cannot make %s: %s", path.c_str(), error.message().c_str());
    return false;
  }
  // Replaces the mode of the leaf folder only with owner read, write and execute (0700). Parents
  // made by create_directories keep the default mode.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, error);
  return true;
}

// The variable changes only when its folder exists, so it never names a folder that could not be
// made.
void Point(const char* variable, const fs::path& path) {
  if (MakeFolder(path)) SetEnvironmentVariableA(variable, path.c_str());
}

}  // namespace

PluginFolders PluginFolders::Prepare() {
  PluginFolders folders;
  const fs::path dataBase = BaseFolder("XDG_DATA_HOME", ".local/share");
  const fs::path cacheBase = BaseFolder("XDG_CACHE_HOME", ".cache");
  // Both bases must resolve. Otherwise the folders are left empty and Usable() is false.
  if (dataBase.empty() || cacheBase.empty()) {
    LOG_ERROR("[!PL-PF-P!] no home folder; the engine keeps its data in memory");
    return folders;
  }
  const fs::path data = dataBase / "vistra" / "zellplugin";
  const fs::path cache = cacheBase / "vistra" / "zellplugin";
  // Making the webkit subfolders also creates data, cache and the vistra folders above them.
  if (!MakeFolder(data / "webkit") || !MakeFolder(cache / "webkit")) return folders;
  // Sets the intermediate folders to 0700 as well, since MakeFolder only set the two leaves.
  // Errors here are ignored.
  for (const fs::path& path : {dataBase / "vistra", cacheBase / "vistra", data, cache}) {
    std::error_code error;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, error);
  }
  folders.data = data.string();
  folders.cache = cache.string();

  Point("XDG_DATA_HOME", data / "xdg-data");
  Point("XDG_CACHE_HOME", cache / "xdg-cache");
  Point("MESA_SHADER_CACHE_DIR", cache / "mesa");
  // $XDG_RUNTIME_DIR is checked here, before Point writes it, so only a value the process
  // inherited counts.
  if (Variable("XDG_RUNTIME_DIR").empty()) {
    // Our own runtime directory follows $XDG_RUNTIME_DIR when it is set: pin
    // it first, or the node network would move away from the module's.
    const std::string runtime = RuntimeDirectory();
    if (!runtime.empty()) {
      SetEnvironmentVariableA("VISTRA_RUNTIME_DIR", runtime.c_str());
      Point("XDG_RUNTIME_DIR", fs::path(runtime) / "xdg-runtime");
    }
  }
  LOG_INFO("PF -- p -- data %s cache %s", folders.data.c_str(), folders.cache.c_str());
  return folders;
}
