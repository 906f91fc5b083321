// The last large read-only view a process unmapped, kept mapped for the
// next view of the same object. Internal to the platform layer.
//
// Mapping a large object afresh faults in every page on first touch, which
// costs several times a copy of its bytes; a reader that maps the same
// object again and again (a frame image the writer refills in place) would
// pay that each time. The kept region holds the object's memory only (as an
// open file would, never its name or a handle), so names and handles keep
// their Windows lifetimes; it is matched by the file's identity, which
// cannot be reused while the region holds the file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace platform_internal {

class KeptReadView {
 public:
  // Views smaller than this are cheap to map and are never kept.
  static constexpr size_t kMinBytes = 1u << 20;

  // Where the process's one kept region lives; outlives static destructors.
  static KeptReadView& Instance();

  // The kept region when it shows 'length' bytes from 'offset' of the file
  // behind 'fd'; it is then the caller's view and no longer kept. Null
  // otherwise.
  void* Take(int fd, std::uint64_t offset, size_t length);
  // Keeps a read-only view the caller unmaps, in place of the region kept
  // before (which is unmapped). False when it is not worth keeping: the
  // caller unmaps it.
  bool Keep(void* address, size_t length, int fd, std::uint64_t offset);

 private:
  std::mutex lock_;
  void* address_ = nullptr;
  size_t length_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::uint64_t offset_ = 0;
};

}  // namespace platform_internal
