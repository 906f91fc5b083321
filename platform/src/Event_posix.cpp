// Events: a state word (0 = reset, 1 = set) waited on with a futex. A named
// event keeps its state in its file R/evt/<encoded name>, mapped shared by
// every process that holds it; an unnamed one keeps it in private memory.
#include <sys/mman.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>

#include "Futex.h"
#include "HandleTable.h"
#include "LastError.h"
#include "NamedObject.h"
#include "Sync.h"
#include "TextUtf.h"

namespace platform_internal {
namespace {

// The shared layout of a named event's file (little-endian, 32 bytes).
struct SharedEventState {
  std::uint32_t magic;    // kEventMagic
  std::uint32_t version;  // kEventVersion
  std::uint32_t flags;    // bit 0: manual reset
  std::uint32_t state;    // futex word: 0 reset, else set (auto-reset: releases pending)
  std::uint32_t waiters;  // threads inside a wait
  std::uint32_t reserved[3];
};
static_assert(sizeof(SharedEventState) == 32);
static_assert(offsetof(SharedEventState, magic) == 0);
static_assert(offsetof(SharedEventState, version) == 4);
static_assert(offsetof(SharedEventState, flags) == 8);
static_assert(offsetof(SharedEventState, state) == 12);
static_assert(offsetof(SharedEventState, waiters) == 16);

constexpr std::uint32_t kEventMagic = 0x54564556;  // "VEVT"
constexpr std::uint32_t kEventVersion = 1;
constexpr std::uint32_t kManualResetFlag = 1;

using Atomic = std::atomic_ref<std::uint32_t>;

class EventObject : public KernelObject {
 public:
  // Unnamed: private state.
  EventObject(bool manualReset, bool initialState)
      : own_(std::make_unique<SharedEventState>()), state_(own_.get()), shared_(false) {
    std::memset(own_.get(), 0, sizeof(SharedEventState));
    own_->flags = manualReset ? kManualResetFlag : 0;
    own_->state = initialState ? 1 : 0;
  }
  // Named: state in the object's file, mapped here.
  EventObject(std::unique_ptr<NamedObject> file, SharedEventState* mapped)
      : file_(std::move(file)), state_(mapped), shared_(true) {}

  ~EventObject() override {
    if (file_) ::munmap(state_, sizeof(SharedEventState));
  }

  bool ManualReset() const { return (state_->flags & kManualResetFlag) != 0; }

  // A manual-reset event just turns set. An auto-reset one releases one
  // waiter per SetEvent while waiters are queued (as Windows does), so two
  // quick SetEvents with two waiters wake both; with nobody waiting it only
  // turns set.
  void Set() {
    Atomic state(state_->state);
    Atomic waiters(state_->waiters);
    if (ManualReset()) {
      state.store(1);
      if (waiters.load() != 0) FutexWake(&state_->state, INT_MAX, shared_);
      return;
    }
    std::uint32_t current = state.load();
    for (;;) {
      const std::uint32_t limit = std::max<std::uint32_t>(1, waiters.load());
      if (current >= limit) return;  // already set for everyone waiting
      if (state.compare_exchange_weak(current, current + 1)) break;
    }
    if (waiters.load() != 0) FutexWake(&state_->state, 1, shared_);
  }

  void Reset() { Atomic(state_->state).store(0); }

  DWORD Wait(DWORD milliseconds) override {
    if (TryConsume()) return WAIT_OBJECT_0;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    const std::int64_t deadline =
        milliseconds == INFINITE
            ? -1
            : MonotonicNowNs() + static_cast<std::int64_t>(milliseconds) * 1000000;
    Atomic waiters(state_->waiters);
    waiters.fetch_add(1);
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
      if (TryConsume()) {
        result = WAIT_OBJECT_0;
        break;
      }
      // A futex that keeps failing for another reason must not spin past the time.
      if (!FutexWait(&state_->state, 0, deadline, shared_) ||
          (deadline >= 0 && MonotonicNowNs() >= deadline)) {
        if (TryConsume()) result = WAIT_OBJECT_0;
        break;
      }
    }
    waiters.fetch_sub(1);
    if (!ManualReset()) TrimReleases();
    return result;
  }

 private:
  // Takes one release of an auto-reset event; only looks at a manual one.
  bool TryConsume() {
    Atomic state(state_->state);
    if (ManualReset()) return state.load() != 0;
    std::uint32_t current = state.load();
    while (current != 0) {
      if (state.compare_exchange_weak(current, current - 1)) return true;
    }
    return false;
  }

  // Releases meant for waiters that timed out meanwhile shrink back to at
  // most one per remaining waiter (at least "set").
  void TrimReleases() {
    Atomic state(state_->state);
    std::uint32_t current = state.load();
    for (;;) {
      const std::uint32_t limit = std::max<std::uint32_t>(1, Atomic(state_->waiters).load());
      if (current <= limit) return;
      if (state.compare_exchange_weak(current, limit)) return;
    }
  }

  std::unique_ptr<SharedEventState> own_;
  std::unique_ptr<NamedObject> file_;
  SharedEventState* state_;
  bool shared_;
};

SharedEventState* MapState(int fd) {
  void* view = ::mmap(nullptr, sizeof(SharedEventState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return view == MAP_FAILED ? nullptr : static_cast<SharedEventState*>(view);
}

bool ValidState(const NamedObject& file) {
  if (file.size() < sizeof(SharedEventState)) return false;
  SharedEventState header{};
  if (::pread(file.fd(), &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
    return false;
  }
  return header.magic == kEventMagic && header.version == kEventVersion;
}

HANDLE WrapNamed(std::unique_ptr<NamedObject> file) {
  if (!ValidState(*file)) {
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  SharedEventState* mapped = MapState(file->fd());
  if (!mapped) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return AddHandle(std::make_shared<EventObject>(std::move(file), mapped));
}

HANDLE CreateEventUtf8(BOOL manualReset, BOOL initialState, const std::string* name) {
  if (!name || name->empty()) {
    HANDLE handle = AddHandle(std::make_shared<EventObject>(manualReset, initialState));
    if (handle) SetLastError(ERROR_SUCCESS);
    return handle;
  }
  const auto prepare = [&](int fd) {
    SharedEventState initial{};
    initial.magic = kEventMagic;
    initial.version = kEventVersion;
    initial.flags = manualReset ? kManualResetFlag : 0;
    initial.state = initialState ? 1 : 0;
    return ::pwrite(fd, &initial, sizeof initial, 0) == static_cast<ssize_t>(sizeof initial);
  };
  bool existed = false;
  auto file = NamedObject::CreateOrOpen("evt", *name, sizeof(SharedEventState), prepare, existed);
  if (!file) return nullptr;
  HANDLE handle = WrapNamed(std::move(file));
  if (handle) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenEventUtf8(const char* name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto file = NamedObject::Open("evt", name, true);
  if (!file) return nullptr;
  return WrapNamed(std::move(file));
}

std::shared_ptr<EventObject> FindEvent(HANDLE handle) { return FindHandleAs<EventObject>(handle); }

}  // namespace
}  // namespace platform_internal

using namespace platform_internal;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (!name) return CreateEventUtf8(manualReset, initialState, nullptr);
  const std::string utf8 = ToUtf8(name);
  return CreateEventUtf8(manualReset, initialState, &utf8);
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (!name) return CreateEventUtf8(manualReset, initialState, nullptr);
  const std::string utf8 = name;
  return CreateEventUtf8(manualReset, initialState, &utf8);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (!name) return OpenEventUtf8(nullptr);
  return OpenEventUtf8(ToUtf8(name).c_str());
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR name) { return OpenEventUtf8(name); }

BOOL SetEvent(HANDLE event) {
  auto object = FindEvent(event);
  if (!object) return FALSE;
  object->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = FindEvent(event);
  if (!object) return FALSE;
  object->Reset();
  return TRUE;
}
