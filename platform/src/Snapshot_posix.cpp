// Process snapshots from /proc: ids, parents, thread counts and executable
// file names, taken once when the snapshot is made.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "HandleTable.h"
#include "LastError.h"
#include "Process.h"
#include "TextConvert.h"

namespace platform_internal {
namespace {

constexpr DWORD kErrorBadLength = 24;

class SnapshotObject : public KernelObject {
 public:
  explicit SnapshotObject(std::vector<PROCESSENTRY32W> entries) : entries_(std::move(entries)) {}

  // Copies entry 'index' into 'entry'; false (ERROR_NO_MORE_FILES) past the end.
  bool Copy(size_t index, PROCESSENTRY32W* entry) {
    if (index >= entries_.size()) {
      SetLastError(ERROR_NO_MORE_FILES);
      return false;
    }
    *entry = entries_[index];
    next_ = index + 1;
    return true;
  }
  size_t next() const { return next_; }

 private:
  std::vector<PROCESSENTRY32W> entries_;
  size_t next_ = 0;
};

// Fields of /proc/<pid>/stat after the command name (which may hold spaces
// and parentheses, so it ends at the last ')').
bool ReadStat(const std::string& pid, std::string& command, DWORD& parent, DWORD& threads) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const size_t open = line.find('(');
  const size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  command = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  std::string state;
  long long field = 0;
  rest >> state >> field;  // state, ppid
  // A process that has exited but is not yet reaped no longer runs.
  if (state == "Z" || state == "X") return false;
  parent = static_cast<DWORD>(field);
  for (int skip = 0; skip < 15 && rest >> field; ++skip) {
  }               // pgrp .. nice
  rest >> field;  // num_threads
  threads = static_cast<DWORD>(field);
  return static_cast<bool>(rest);
}

// The executable's file name; the kernel's command name when the
// executable cannot be read (another user's process, kernel threads).
std::string ExecutableName(const std::string& pid, const std::string& command) {
  char target[4096];
  const std::string link = "/proc/" + pid + "/exe";
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return command;
  std::string path(target, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<PROCESSENTRY32W> ListProcesses() {
  std::vector<PROCESSENTRY32W> entries;
  DIR* proc = ::opendir("/proc");
  if (!proc) return entries;
  while (const dirent* item = ::readdir(proc)) {
    const std::string pid = item->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string command;
    DWORD parent = 0;
    DWORD threads = 0;
    if (!ReadStat(pid, command, parent, threads)) continue;  // ended meanwhile
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    entry.th32ProcessID = static_cast<DWORD>(std::stoul(pid));
    entry.th32ParentProcessID = parent;
    entry.cntThreads = threads;
    const std::u16string name = Utf8ToUtf16(ExecutableName(pid, command));
    const size_t length = std::min<size_t>(name.size(), MAX_PATH - 1);
    std::copy_n(name.data(), length, entry.szExeFile);
    entries.push_back(entry);
  }
  ::closedir(proc);
  return entries;
}

}  // namespace
}  // namespace platform_internal

using namespace platform_internal;

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if ((flags & TH32CS_SNAPPROCESS) == 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = AddHandle(std::make_shared<SnapshotObject>(ListProcesses()));
  if (!handle) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  auto object = FindHandleAs<SnapshotObject>(snapshot);
  if (!object) return FALSE;
  if (!entry || entry->dwSize < sizeof(PROCESSENTRY32W)) {
    SetLastError(kErrorBadLength);
    return FALSE;
  }
  return object->Copy(0, entry) ? TRUE : FALSE;
}

BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  auto object = FindHandleAs<SnapshotObject>(snapshot);
  if (!object) return FALSE;
  if (!entry || entry->dwSize < sizeof(PROCESSENTRY32W)) {
    SetLastError(kErrorBadLength);
    return FALSE;
  }
  return object->Copy(object->next(), entry) ? TRUE : FALSE;
}
