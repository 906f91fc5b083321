// File mappings: a named one is the file R/map/<encoded name> (NamedObject),
// an unnamed one a memfd. Views keep their mapping object alive until they
// are unmapped, as a Windows view keeps its section.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include <map>
#include <mutex>

#include "FileMapping.h"
#include "HandleTable.h"
#include "KeptReadView.h"
#include "LastError.h"
#include "NamedObject.h"
#include "TextConvert.h"

namespace platform_internal {
namespace {

// Holds the descriptor and size that views map. A named mapping's descriptor stays with its
// NamedObject; an unnamed one owns its memfd.
class FileMappingObject : public KernelObject {
 public:
  FileMappingObject(std::unique_ptr<NamedObject> named, bool writable)
      : named_(std::move(named)), fd_(named_->fd()), size_(named_->size()), writable_(writable) {}
  FileMappingObject(int anonymousFd, std::uint64_t size, bool writable)
      : fd_(anonymousFd), size_(size), writable_(writable) {}
  // Only the memfd is closed here; a named descriptor is left to named_.
  ~FileMappingObject() override {
    if (!named_) ::close(fd_);
  }

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }
  bool writable() const { return writable_; }

 private:
  std::unique_ptr<NamedObject> named_;
  int fd_;
  std::uint64_t size_;
  bool writable_;
};

// Keeps what unmapping needs: length for munmap, descriptor and offset for keeping a read view,
// and a shared pointer so the mapping object outlives a closed handle.
struct View {
  std::shared_ptr<FileMappingObject> mapping;
  size_t length;
  std::uint64_t offset;
  bool writable;
};

struct ViewRegistry {
  std::mutex lock;
  // Keyed by each view's base address, which is the only address UnmapViewOfFile accepts.
  std::map<const void*, View> views;
};

ViewRegistry& Views() {
  static ViewRegistry* registry = new ViewRegistry;  // outlives static destructors
  return *registry;
}

// PAGE_READONLY / PAGE_EXECUTE_READ give a read-only handle; the writable
// protections a read-write one. SEC_* bits are ignored. False when invalid.
bool ProtectionWritable(DWORD protect, bool& writable) {
  // The page protection sits in the low byte. SEC_ bits above it are dropped by the mask.
  switch (protect & 0xFFu) {
    case PAGE_READONLY:
    case 0x20u:  // PAGE_EXECUTE_READ
      writable = false;
      return true;
    case PAGE_READWRITE:
    case 0x08u:  // PAGE_WRITECOPY
    case 0x40u:  // PAGE_EXECUTE_READWRITE
    case 0x80u:  // PAGE_EXECUTE_WRITECOPY
      writable = true;
      return true;
    default:
      return false;
  }
}

// The memfd is sized with ftruncate. Any failure is reported as ERROR_NOT_ENOUGH_MEMORY and the
// descriptor is closed.
HANDLE CreateUnnamed(std::uint64_t size, bool writable) {
  const int fd = ::memfd_create("vistra-mapping", MFD_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (fd >= 0) ::close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HANDLE handle = AddHandle(std::make_shared<FileMappingObject>(fd, size, writable));
  if (handle) SetLastError(ERROR_SUCCESS);
  return handle;
}

HANDLE CreateMappingUtf8(HANDLE file, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                         const std::string* name) {
  bool writable = false;
  // Combines the two halves: high 1 and low 0 give 4 GiB.
  const std::uint64_t size = static_cast<std::uint64_t>(sizeHigh) << 32 | sizeLow;
  if (file != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_NOT_SUPPORTED);  // only memory-backed mappings exist here
    return nullptr;
  }
  if (!ProtectionWritable(protect, writable) || size == 0 ||
      size > static_cast<std::uint64_t>(PTRDIFF_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!name || name->empty()) return CreateUnnamed(size, writable);
  bool existed = false;
  // ERROR_ALREADY_EXISTS is set only once the handle exists. Writability comes from this call's
  // protection.
  auto named = NamedObject::CreateOrOpen("map", *name, size, nullptr, existed);
  if (!named) return nullptr;
  HANDLE handle = AddHandle(std::make_shared<FileMappingObject>(std::move(named), writable));
  if (handle) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenMappingUtf8(DWORD access, const char* name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // FILE_MAP_WRITE opens the file writable. Any other access gives a read-only handle that later
  // refuses write views.
  const bool writable = (access & FILE_MAP_WRITE) != 0;
  auto named = NamedObject::Open("map", name, writable);
  if (!named) return nullptr;
  return AddHandle(std::make_shared<FileMappingObject>(std::move(named), writable));
}

}  // namespace
}  // namespace platform_internal

using namespace platform_internal;

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name) {
  if (!name) return CreateMappingUtf8(file, protect, maximumSizeHigh, maximumSizeLow, nullptr);
  const std::string utf8 = name;
  return CreateMappingUtf8(file, protect, maximumSizeHigh, maximumSizeLow, &utf8);
}

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name) {
  if (!name) return CreateMappingUtf8(file, protect, maximumSizeHigh, maximumSizeLow, nullptr);
  const std::string utf8 = Utf16ToUtf8(name);
  return CreateMappingUtf8(file, protect, maximumSizeHigh, maximumSizeLow, &utf8);
}

HANDLE OpenFileMappingA(DWORD access, BOOL, LPCSTR name) { return OpenMappingUtf8(access, name); }

HANDLE OpenFileMappingW(DWORD access, BOOL, LPCWSTR name) {
  if (!name) return OpenMappingUtf8(access, nullptr);
  return OpenMappingUtf8(access, Utf16ToUtf8(name).c_str());
}

// Maps a page-aligned range inside the object; bytes 0 means the rest of it. For example, size
// 10000, page 4096, offset 8192 and bytes 0 give a 1808-byte view.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes) {
  auto object = FindHandleAs<FileMappingObject>(mapping);
  if (!object) return nullptr;
  const bool write = (desiredAccess & FILE_MAP_WRITE) != 0;
  const bool read = (desiredAccess & FILE_MAP_READ) != 0;
  if (!write && !read) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (write && !object->writable()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::uint64_t offset = static_cast<std::uint64_t>(offsetHigh) << 32 | offsetLow;
  const std::uint64_t pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  if (offset % pageSize != 0 || offset >= object->size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::uint64_t available = object->size() - offset;
  // A view past the object's end would fault on access; Windows refuses it too.
  if (bytes > available) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const size_t length = bytes == 0 ? static_cast<size_t>(available) : bytes;
  // Read-only views first try a kept mapping of the same range. Write views always get a fresh
  // mmap.
  void* view = write ? nullptr : KeptReadView::Instance().Take(object->fd(), offset, length);
  if (!view) {
    view = ::mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                  object->fd(), static_cast<off_t>(offset));
  }
  if (view == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  ViewRegistry& registry = Views();
  std::lock_guard<std::mutex> guard(registry.lock);
  // The entry holds a shared pointer, so closing the mapping handle leaves live views mapped.
  registry.views[view] = View{std::move(object), length, offset, write};
  return view;
}

// Accepts only a view's base address. Write views are unmapped. A read view is offered to
// KeptReadView, and munmap runs only when it declines. Dropping the entry releases its hold on the
// mapping object.
BOOL UnmapViewOfFile(LPCVOID address) {
  View view;
  {
    ViewRegistry& registry = Views();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto found = registry.views.find(address);
    if (found == registry.views.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);  // not the base of a view
      return FALSE;
    }
    view = std::move(found->second);
    registry.views.erase(found);
  }
  // The const pointer is cast because munmap and Keep take a mutable one.
  void* region = const_cast<void*>(address);
  if (view.writable ||
      !KeptReadView::Instance().Keep(region, view.length, view.mapping->fd(), view.offset)) {
    ::munmap(region, view.length);
  }
  return TRUE;
}

// Gives 0 for a handle that is not a file mapping.
SIZE_T GetFileMappingSize(HANDLE mapping) {
  auto object = FindHandleAs<FileMappingObject>(mapping);
  return object ? static_cast<SIZE_T>(object->size()) : 0;
}

// Reads straight from the descriptor without a view. A null buffer with nonzero bytes is reported
// like a bad handle.
BOOL ReadFileMapping(HANDLE mapping, ULONGLONG offset, LPVOID buffer, SIZE_T bytes) {
  auto object = FindHandleAs<FileMappingObject>(mapping);
  if (!object || (bytes && !buffer)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Checked as bytes > size - offset after offset <= size, so the sum cannot overflow. For
  // example, size 100, offset 90 and bytes 20 fail with ERROR_HANDLE_EOF.
  if (offset > object->size() || bytes > object->size() - offset) {
    SetLastError(ERROR_HANDLE_EOF);
    return FALSE;
  }
  auto* out = static_cast<char*>(buffer);
  // Loops over short reads and retries EINTR. A zero read is reported as end of file and any other
  // error as access denied.
  while (bytes > 0) {
    const ssize_t got = ::pread(object->fd(), out, bytes, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      SetLastError(got == 0 ? ERROR_HANDLE_EOF : ERROR_ACCESS_DENIED);
      return FALSE;
    }
    out += got;
    offset += static_cast<ULONGLONG>(got);
    bytes -= static_cast<SIZE_T>(got);
  }
  return TRUE;
}
