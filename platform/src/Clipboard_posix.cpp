// Movable memory and the clipboard (Unicode text).
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "Clipboard.h"
#include "DisplayConnection.h"
#include "LastError.h"
#include "Process.h"
#include "WindowInternal.h"

namespace platform_internal {

namespace {

// SetClipboardData refuses a block holding more units than this, counted as GlobalSize / 2.
// GetClipboardData refuses longer text: 2 * 1024 * 1024 units of 2 bytes is 4 MiB.
constexpr size_t kMaxClipboardUnits = 2 * 1024 * 1024;  // 4 MiB of UTF-16

// An HGLOBAL is a pointer to one of these blocks. 'bytes' is zero-filled at allocation, and
// 'locks' counts GlobalLock calls not yet matched by GlobalUnlock.
struct GlobalBlock {
  std::vector<BYTE> bytes;
  int locks = 0;
};

struct GlobalTable {
  std::mutex mutex;
  // Holds every block from GlobalAlloc until its GlobalFree. FindBlock checks membership here, so
  // an unknown or already freed handle yields null and is never cast and used.
  std::set<GlobalBlock*> live;
};

GlobalTable& Globals() {
  // Allocated once and never deleted, so the table stays reachable from destructors that run at
  // process exit.
  static auto* table = new GlobalTable;
  return *table;
}

GlobalBlock* FindBlock(HGLOBAL memory) {
  auto* block = static_cast<GlobalBlock*>(memory);
  auto& table = Globals();
  std::lock_guard lock(table.mutex);
  return table.live.count(block) ? block : nullptr;
}

// openThread is 0 while the clipboard is closed. text and hasText are the clipboard itself only
// for threads without a display connection; with a display, the selection is read from the
// display.
struct ClipboardState {
  std::mutex mutex;
  DWORD openThread = 0;
  bool emptied = false;
  std::u16string text;  // what this process last set
  bool hasText = false;
  // Each GetClipboardData frees the block it returned before, so a returned handle stays valid
  // only until the next GetClipboardData.
  HGLOBAL handed = nullptr;  // memory GetClipboardData returned; freed on the next change
};

ClipboardState& Clipboard() {
  static auto* state = new ClipboardState;
  return *state;
}

bool HoldsClipboard() {
  auto& state = Clipboard();
  std::lock_guard lock(state.mutex);
  return state.openThread == GetCurrentThreadId();
}

std::u16string TextOf(HGLOBAL memory) {
  GlobalBlock* block = FindBlock(memory);
  if (!block) return {};
  // Odd trailing bytes are dropped (7 bytes give 3 units), and at most kMaxClipboardUnits + 1
  // units are read. The text ends at the first NUL, or takes every unit read when there is none.
  const size_t units = std::min(block->bytes.size() / 2, kMaxClipboardUnits + 1);
  std::u16string text(units, u'\0');
  std::memcpy(text.data(), block->bytes.data(), units * 2);
  const auto end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  return text;
}

HGLOBAL MemoryOf(const std::u16string& text) {
  // Allocates one extra unit so the terminating NUL from c_str() is copied too: "ab" becomes a
  // 6-byte block.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  if (!memory) return nullptr;
  auto* units = static_cast<char16_t*>(GlobalLock(memory));
  std::memcpy(units, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  GlobalUnlock(memory);
  return memory;
}

// Null when the thread has no queue yet or its queue has no display; the clipboard is then local
// to the process.
DisplayConnection* CallingThreadDisplay() {
  ThreadQueue* queue = CurrentQueue();
  return queue ? ThreadDisplay(*queue) : nullptr;
}

}  // namespace

}  // namespace platform_internal

using namespace platform_internal;

// Every call makes a new live block, and a 0-byte request is allowed.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  auto* block = new GlobalBlock;
  block->bytes.assign(bytes, 0);
  (void)flags;  // always zero-filled and movable enough
  auto& table = Globals();
  std::lock_guard lock(table.mutex);
  table.live.insert(block);
  return block;
}

LPVOID GlobalLock(HGLOBAL memory) {
  GlobalBlock* block = FindBlock(memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++block->locks;
  // An empty block has no data pointer, so its own address is returned to keep a successful lock
  // non-null.
  return block->bytes.empty() ? static_cast<LPVOID>(block) : block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL memory) {
  GlobalBlock* block = FindBlock(memory);
  if (!block || block->locks == 0) return FALSE;
  // TRUE while locks remain after this call, FALSE once the count reaches zero: with two locks,
  // the first unlock gives TRUE and the second FALSE.
  return --block->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
  GlobalBlock* block = FindBlock(memory);
  return block ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  auto* block = static_cast<GlobalBlock*>(memory);
  auto& table = Globals();
  {
    std::lock_guard lock(table.mutex);
    // The block leaves the live set under the lock before it is deleted, so concurrent FindBlock
    // calls stop finding it. A second free of the same handle returns it with
    // ERROR_INVALID_HANDLE.
    if (!table.live.erase(block)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return memory;
    }
  }
  delete block;
  return nullptr;
}

// The window is ignored. Re-opening from the thread that already holds the clipboard succeeds,
// while another thread gets ERROR_ACCESS_DENIED.
BOOL OpenClipboard(HWND) {
  auto& state = Clipboard();
  std::lock_guard lock(state.mutex);
  const DWORD self = GetCurrentThreadId();
  if (state.openThread && state.openThread != self) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  state.openThread = self;
  state.emptied = false;
  return TRUE;
}

BOOL CloseClipboard() {
  auto& state = Clipboard();
  std::lock_guard lock(state.mutex);
  if (state.openThread != GetCurrentThreadId()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  state.openThread = 0;
  return TRUE;
}

// Clears only the process-local text; a display selection is replaced only by the next
// SetClipboardData.
BOOL EmptyClipboard() {
  if (!HoldsClipboard()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  auto& state = Clipboard();
  std::lock_guard lock(state.mutex);
  state.emptied = true;
  state.hasText = false;
  state.text.clear();
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory) {
  if (!HoldsClipboard()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (format != CF_UNICODETEXT || !FindBlock(memory) ||
      GlobalSize(memory) / 2 > kMaxClipboardUnits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string text = TextOf(memory);
  // With a display, that display must take the selection first. On refusal the local text is left
  // as it was.
  if (DisplayConnection* display = CallingThreadDisplay()) {
    if (!display->OwnClipboard(text)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  {
    auto& state = Clipboard();
    std::lock_guard lock(state.mutex);
    state.text = text;
    state.hasText = true;
  }
  // The clipboard takes the memory: the block is freed here, so the returned handle no longer
  // names a live block.
  GlobalFree(memory);
  return memory;
}

HANDLE GetClipboardData(UINT format) {
  if (!HoldsClipboard()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (format != CF_UNICODETEXT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string text;
  bool found = false;
  // Only one source is consulted: the display selection when the thread has one, otherwise the
  // local text.
  if (DisplayConnection* display = CallingThreadDisplay()) {
    found = display->ReadClipboard(&text);
  } else {
    auto& state = Clipboard();
    std::lock_guard lock(state.mutex);
    found = state.hasText;
    text = state.text;
  }
  // Missing text and text over the cap both report ERROR_FILE_NOT_FOUND.
  if (!found || text.size() > kMaxClipboardUnits) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  HGLOBAL memory = MemoryOf(text);
  auto& state = Clipboard();
  std::lock_guard lock(state.mutex);
  if (state.handed) GlobalFree(state.handed);
  state.handed = memory;
  return memory;
}

// Does not require the clipboard to be open. With a display, the whole selection is read just to
// answer.
BOOL IsClipboardFormatAvailable(UINT format) {
  if (format != CF_UNICODETEXT) return FALSE;
  if (DisplayConnection* display = CallingThreadDisplay()) {
    std::u16string ignored;
    return display->ReadClipboard(&ignored) ? TRUE : FALSE;
  }
  auto& state = Clipboard();
  std::lock_guard lock(state.mutex);
  return state.hasText ? TRUE : FALSE;
}
