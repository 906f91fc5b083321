/*
 * Keeps at most one large read-only mapping per process, matched by the device and inode that
 * fstat reports for the descriptor, plus the offset and length of the view. Keep swaps a new
 * region in and unmaps the one it replaces. Take hands the region back only on an exact match and
 * clears it, so the region belongs to one owner at a time: either the singleton or a single
 * caller.
 */
#include "KeptReadView.h"

#include <sys/mman.h>
#include <sys/stat.h>

namespace platform_internal {
namespace {

bool Identify(int fd, dev_t* device, ino_t* inode) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  *device = status.st_dev;
  *inode = status.st_ino;
  return true;
}

}  // namespace

KeptReadView& KeptReadView::Instance() {
  static auto* kept = new KeptReadView;
  return *kept;
}

void* KeptReadView::Take(int fd, std::uint64_t offset, size_t length) {
  if (length < kMinBytes) return nullptr;
  dev_t device = 0;
  ino_t inode = 0;
  if (!Identify(fd, &device, &inode)) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  if (!address_ || device != device_ || inode != inode_ || offset != offset_ || length != length_) {
    return nullptr;
  }
  void* address = address_;
  address_ = nullptr;
  return address;
}

bool KeptReadView::Keep(void* address, size_t length, int fd, std::uint64_t offset) {
  dev_t device = 0;
  ino_t inode = 0;
  if (length < kMinBytes || !Identify(fd, &device, &inode)) return false;
  void* dropped = nullptr;
  size_t droppedLength = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    dropped = address_;
    droppedLength = length_;
    address_ = address;
    length_ = length;
    device_ = device;
    inode_ = inode;
    offset_ = offset;
  }
  // The old region is unmapped after the lock is released, so a concurrent Take or Keep does not
  // wait on munmap; the singleton no longer points at it.
  if (dropped) ::munmap(dropped, droppedLength);
  return true;
}

}  // namespace platform_internal
