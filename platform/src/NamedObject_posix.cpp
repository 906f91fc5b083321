#include "NamedObject.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "LastError.h"
#include "RuntimeDirectory.h"

namespace platform_internal {
namespace {

constexpr int kAttempts = 64;
constexpr size_t kMaxEncodedName = 240;  // below NAME_MAX with room to spare

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case ENOSPC:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

bool SameFile(const std::string& path, int fd) {
  struct stat atPath {
  }, held{};
  if (::stat(path.c_str(), &atPath) != 0 || ::fstat(fd, &held) != 0) return false;
  return atPath.st_dev == held.st_dev && atPath.st_ino == held.st_ino;
}

// Nobody holds the object when an exclusive lock can be had; its name is then
// removed (only if it still names this very file). The caller's lock on fd
// is given up either way.
void RemoveIfUnheld(int fd, const std::string& path) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    if (SameFile(path, fd)) ::unlink(path.c_str());
  }
  ::flock(fd, LOCK_UN);
}

// Exclusive locks are held only for the moment of a removal; one held for
// a whole second is somebody else's fault, and we must not block forever.
bool TakeSharedLock(int fd) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    ::usleep(1000);
  }
  return false;
}

enum class OpenResult { kOpened, kMissing, kRetry, kFailed };

// Opens the file at path as a holder: shared lock taken, still the file at
// that name, owned by us, a regular file.
OpenResult OpenHeld(const std::string& path, bool writable, int& fdOut, std::uint64_t& sizeOut) {
  const int fd =
      ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return OpenResult::kMissing;
    SetLastError(ErrorFromErrno(errno));
    return OpenResult::kFailed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return OpenResult::kFailed;
  }
  // Left behind by a holder that died: gone, as the object would be.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    if (SameFile(path, fd)) ::unlink(path.c_str());
    ::close(fd);
    return OpenResult::kRetry;
  }
  if (!TakeSharedLock(fd)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return OpenResult::kFailed;
  }
  if (!SameFile(path, fd)) {
    ::close(fd);
    return OpenResult::kRetry;  // removed by its last holder meanwhile
  }
  fdOut = fd;
  sizeOut = static_cast<std::uint64_t>(info.st_size);
  return OpenResult::kOpened;
}

std::string TemporaryPath(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  // '~' never appears in an encoded name, so this cannot clash with an object.
  const size_t slash = path.rfind('/');
  return path.substr(0, slash + 1) + "~" + std::to_string(::getpid()) + "." +
         std::to_string(counter.fetch_add(1));
}

// The creator's process id in a temporary name "~<pid>.<counter>", or 0.
pid_t CreatorOfTemporary(const char* name) {
  if (name[0] != '~' || name[1] < '0' || name[1] > '9') return 0;
  char* end = nullptr;
  errno = 0;
  const long pid = std::strtol(name + 1, &end, 10);
  if (errno != 0 || end == name + 1 || *end != '.' || pid <= 0 || pid > 0x7FFFFFFF) return 0;
  const char* counter = end + 1;
  if (*counter == '\0') return 0;
  for (const char* c = counter; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
  }
  return static_cast<pid_t>(pid);
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// A creator that died between making its temporary file and linking it
// leaves the file behind; whoever creates next in the folder removes it.
void RemoveTemporariesOfDeadCreators(const std::string& folder) {
  DIR* directory = ::opendir(folder.c_str());
  if (!directory) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(directory)) {
    const pid_t creator = CreatorOfTemporary(entry->d_name);
    if (creator == 0 || creator == self || !ProcessGone(creator)) continue;
    ::unlinkat(::dirfd(directory), entry->d_name, 0);
  }
  ::closedir(directory);
}

enum class CreateResult { kCreated, kExists, kFailed };

CreateResult CreateHeld(const std::string& path, std::uint64_t size,
                        const NamedObject::Prepare& prepare, int& fdOut) {
  RemoveTemporariesOfDeadCreators(path.substr(0, path.rfind('/')));
  // A leftover of an earlier process that had our pid may hold a name.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
    temporary = TemporaryPath(path);
    fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return CreateResult::kFailed;
  }
  // Reserve the pages now: a sparse file could fault (SIGBUS) on first write
  // when the file system is full.
  bool ready = ::flock(fd, LOCK_SH) == 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  if (ready) {
    const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    ready = error == 0 || error == EOPNOTSUPP || error == EINVAL;
    if (!ready) errno = error;
  }
  if (!ready) SetLastError(ErrorFromErrno(errno));
  if (ready && prepare && !prepare(fd)) ready = false;
  CreateResult result = CreateResult::kFailed;
  if (ready) {
    if (::link(temporary.c_str(), path.c_str()) == 0) {
      result = CreateResult::kCreated;
    } else if (errno == EEXIST) {
      result = CreateResult::kExists;
    } else {
      SetLastError(ErrorFromErrno(errno));
    }
  }
  ::unlink(temporary.c_str());
  if (result == CreateResult::kCreated) {
    fdOut = fd;
  } else {
    ::close(fd);
  }
  return result;
}

}  // namespace

std::string NamedObjectPath(const char* kind, const std::string& utf8Name) {
  const std::string encoded = EncodeObjectName(utf8Name);
  if (encoded.empty() || encoded == "." || encoded == ".." || encoded.size() > kMaxEncodedName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  const std::string directory = RuntimeSubdirectory(kind);
  if (directory.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
  }
  return directory + "/" + encoded;
}

NamedObject::NamedObject(int fd, std::string path, std::uint64_t size)
    : fd_(fd), path_(std::move(path)), size_(size) {}

NamedObject::~NamedObject() {
  RemoveIfUnheld(fd_, path_);
  ::close(fd_);
}

std::unique_ptr<NamedObject> NamedObject::CreateOrOpen(const char* kind,
                                                       const std::string& utf8Name,
                                                       std::uint64_t size, const Prepare& prepare,
                                                       bool& existed) {
  const std::string path = NamedObjectPath(kind, utf8Name);
  if (path.empty()) return nullptr;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int fd = -1;
    std::uint64_t existingSize = 0;
    switch (OpenHeld(path, true, fd, existingSize)) {
      case OpenResult::kOpened:
        existed = true;
        return std::unique_ptr<NamedObject>(new NamedObject(fd, path, existingSize));
      case OpenResult::kFailed:
        return nullptr;
      case OpenResult::kRetry:
        continue;
      case OpenResult::kMissing:
        break;
    }
    switch (CreateHeld(path, size, prepare, fd)) {
      case CreateResult::kCreated:
        existed = false;
        return std::unique_ptr<NamedObject>(new NamedObject(fd, path, size));
      case CreateResult::kFailed:
        return nullptr;
      case CreateResult::kExists:
        continue;  // another process won the race: open theirs
    }
  }
  std::fprintf(stderr, "vistra: named object %s keeps changing; giving up\n", path.c_str());
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

std::unique_ptr<NamedObject> NamedObject::Open(const char* kind, const std::string& utf8Name,
                                               bool writable) {
  const std::string path = NamedObjectPath(kind, utf8Name);
  if (path.empty()) return nullptr;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int fd = -1;
    std::uint64_t size = 0;
    switch (OpenHeld(path, writable, fd, size)) {
      case OpenResult::kOpened:
        return std::unique_ptr<NamedObject>(new NamedObject(fd, path, size));
      case OpenResult::kFailed:
        return nullptr;
      case OpenResult::kRetry:
        continue;
      case OpenResult::kMissing:
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

}  // namespace platform_internal
