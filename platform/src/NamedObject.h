// A named object's file in the runtime directory (R/<kind>/<encoded name>),
// with the lifetime of a Windows named object. Internal to the platform layer.
//
// Every process that holds the object keeps a shared flock on its file. The
// creator prepares the file under a hidden temporary name (sized, zeroed,
// initialised, already locked) and links it into place, so an opener never
// sees a half-made object. Whoever lets go last (an exclusive flock
// succeeds) removes the name; a file nobody holds any more (its last holder
// died) counts as gone and is replaced; temporary files of creators that
// died are removed by the next creation in the folder. See
// docs/cross-process-contract.md.
// Objects are used by one thread at a time or behind their owner's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "WinTypes.h"

namespace platform_internal {

class NamedObject {
 public:
  // Prepares a freshly made file (already sized and zero-filled) before it
  // becomes visible; false abandons the creation.
  using Prepare = std::function<bool(int fd)>;

  // Opens the object, creating it when missing. 'existed' tells which
  // happened. Null with the last error set on failure.
  static std::unique_ptr<NamedObject> CreateOrOpen(const char* kind, const std::string& utf8Name,
                                                   std::uint64_t size, const Prepare& prepare,
                                                   bool& existed);
  // Opens an existing object; null with ERROR_FILE_NOT_FOUND when missing.
  static std::unique_ptr<NamedObject> Open(const char* kind, const std::string& utf8Name,
                                           bool writable);

  // Releases this holder's lock and removes the name when it was the last.
  ~NamedObject();
  NamedObject(const NamedObject&) = delete;
  NamedObject& operator=(const NamedObject&) = delete;

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }

 private:
  NamedObject(int fd, std::string path, std::uint64_t size);

  int fd_;
  std::string path_;
  std::uint64_t size_;
};

// R/<kind>/<encoded name>, or empty with the last error set when the name is
// unusable (empty, "." or "..", too long) or the directory is refused.
std::string NamedObjectPath(const char* kind, const std::string& utf8Name);

}  // namespace platform_internal
