// Events: one futex word. 0 = reset, 1 = set, 2 = reset with threads that
// may be asleep on it. A named event keeps the word in its file
// R/evt/<encoded name>, mapped shared by every process that holds it; an
// unnamed one keeps it in private memory.
//
// The word never counts waiters or pending releases: an auto-reset event
// holds at most one release, so a waiter that died (or timed out) mid-wait
// leaves at most a stale "2" behind, which costs one wake call and cannot
// let a second holder into a lock.
#include <sys/mman.h>

#include <unistd.h>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>

#include "Futex.h"
#include "HandleTable.h"
#include "LastError.h"
#include "NamedObject.h"
#include "Sync.h"
#include "TextConvert.h"

namespace platform_internal {
namespace {

// The shared layout of a named event's file (little-endian, 32 bytes).
struct SharedEventState {
  std::uint32_t magic;    // kEventMagic
  std::uint32_t version;  // kEventVersion
  std::uint32_t flags;    // bit 0: manual reset
  std::uint32_t state;    // futex word: kReset, kSet or kResetWithSleepers
  std::uint32_t reserved[4];
};
static_assert(sizeof(SharedEventState) == 32);
static_assert(offsetof(SharedEventState, magic) == 0);
static_assert(offsetof(SharedEventState, version) == 4);
static_assert(offsetof(SharedEventState, flags) == 8);
static_assert(offsetof(SharedEventState, state) == 12);
static_assert(offsetof(SharedEventState, reserved) == 16);

constexpr std::uint32_t kEventMagic = 0x54564556;  // "VEVT"
// Version 1 counted waiters in the word after 'state'; a waiter that died
// left the count high. Its files are refused.
constexpr std::uint32_t kEventVersion = 2;
constexpr std::uint32_t kManualResetFlag = 1;

constexpr std::uint32_t kReset = 0;
constexpr std::uint32_t kSet = 1;
constexpr std::uint32_t kResetWithSleepers = 2;

using Atomic = std::atomic_ref<std::uint32_t>;

class EventObject : public KernelObject {
 public:
  // Unnamed: private state.
  EventObject(bool manualReset, bool initialState)
      : own_(std::make_unique<SharedEventState>()), state_(own_.get()), shared_(false) {
    std::memset(own_.get(), 0, sizeof(SharedEventState));
    own_->flags = manualReset ? kManualResetFlag : 0;
    own_->state = initialState ? kSet : kReset;
  }
  // Named: state in the object's file, mapped here.
  EventObject(std::unique_ptr<NamedObject> file, SharedEventState* mapped)
      : file_(std::move(file)), state_(mapped), shared_(true) {}

  ~EventObject() override {
    if (file_) ::munmap(state_, sizeof(SharedEventState));
  }

  bool ManualReset() const { return (state_->flags & kManualResetFlag) != 0; }

  // Setting a set event changes nothing. Sleepers are woken only when one
  // marked the word: all of them for a manual-reset event, one otherwise.
  void Set() {
    if (Word().exchange(kSet) == kResetWithSleepers) {
      FutexWake(&state_->state, ManualReset() ? INT_MAX : 1, shared_);
    }
  }

  // Only a set event turns reset: a "2" must stay so its sleepers get woken.
  void Reset() {
    std::uint32_t expected = kSet;
    Word().compare_exchange_strong(expected, kReset);
  }

  DWORD Wait(DWORD milliseconds) override {
    std::uint32_t current = Word().load();
    if (current == kSet && Take(current, kReset)) return WAIT_OBJECT_0;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    const std::int64_t deadline =
        milliseconds == INFINITE
            ? -1
            : MonotonicNowNs() + static_cast<std::int64_t>(milliseconds) * 1000000;
    for (;;) {
      current = Word().load();
      // Taken after sleeping, the word stays marked: others may still sleep.
      if (current == kSet) {
        if (Take(current, kResetWithSleepers)) return WAIT_OBJECT_0;
        continue;
      }
      // Anything else (a value a faulty peer left) counts as reset, or the
      // futex below would never sleep.
      if (current != kResetWithSleepers &&
          !Word().compare_exchange_strong(current, kResetWithSleepers)) {
        continue;
      }
      // A futex that keeps failing for another reason must not spin past the time.
      if (!FutexWait(&state_->state, kResetWithSleepers, deadline, shared_) ||
          (deadline >= 0 && MonotonicNowNs() >= deadline)) {
        current = Word().load();
        return current == kSet && Take(current, kResetWithSleepers) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
      }
    }
  }

 private:
  Atomic Word() { return Atomic(state_->state); }

  // A manual-reset event stays set; an auto-reset one is taken by whoever
  // swaps the set word first.
  bool Take(std::uint32_t& current, std::uint32_t leaveAs) {
    if (ManualReset()) return true;
    return Word().compare_exchange_strong(current, leaveAs);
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
    initial.state = initialState ? kSet : kReset;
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
  const std::string utf8 = Utf16ToUtf8(name);
  return CreateEventUtf8(manualReset, initialState, &utf8);
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (!name) return CreateEventUtf8(manualReset, initialState, nullptr);
  const std::string utf8 = name;
  return CreateEventUtf8(manualReset, initialState, &utf8);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (!name) return OpenEventUtf8(nullptr);
  return OpenEventUtf8(Utf16ToUtf8(name).c_str());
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
