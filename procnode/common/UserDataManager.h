// A group's shared key/value store: packed items in a 32768-byte named table,
// one table per group (instance name = group name).
//
// Item: u32 L (key + data bytes), u32 K (key bytes), key, data. The item list
// starts at offset 20 and ends at a header with L = 0 or at the table's end.
//
// Threads: one owner thread per object. Every operation, reads included,
// runs under the table's cross-process lock. Offsets read from the table are
// validated against its size before use: another process may write garbage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SharedDataUtil.h"

constexpr std::uint32_t kUserTableMagic = 0x50505544;  // "DUPP"
constexpr std::uint32_t kUserTableVersion = 0x00020001;
constexpr std::uint32_t kUserTableSize = 32768;
constexpr std::uint32_t kUserItemsOffset = 20;

struct UserTableHeader {
  std::uint32_t magic;
  std::uint32_t version;
  std::uint32_t reserved[2];
  std::uint32_t tableSize;
};
static_assert(sizeof(UserTableHeader) == kUserItemsOffset);
static_assert(offsetof(UserTableHeader, magic) == 0);
static_assert(offsetof(UserTableHeader, version) == 4);
static_assert(offsetof(UserTableHeader, reserved) == 8);
static_assert(offsetof(UserTableHeader, tableSize) == 16);

struct UserItemHeader {
  std::uint32_t length;     // L: key length + data length
  std::uint32_t keyLength;  // K
};
static_assert(sizeof(UserItemHeader) == 8);
static_assert(offsetof(UserItemHeader, length) == 0);
static_assert(offsetof(UserItemHeader, keyLength) == 4);

extern const char kUserDataSuffix[];
extern const char kUserLockSuffix[];

// One checked item of a table image: where it lies and its sizes.
struct UserItemView {
  std::uint32_t offset;  // of the item header
  std::uint32_t length;
  std::uint32_t keyLength;
};

// Walks a table image of 'size' bytes. Fails unless every item is well
// formed; with 'freeBytes' > 0 the table must also have room for that many
// more bytes plus a terminator. Fills 'items' when given.
bool WalkUserItems(const std::uint8_t* table, std::uint32_t size, std::uint32_t freeBytes,
                   std::vector<UserItemView>* items);

class CUserDataManager : public CSharedManagerBase {
 public:
  bool _Merge(const void* snapshot, DWORD size) override;

  bool Init(const char* groupName, DWORD timeout);
  bool Clear();
  bool Insert(const char* key, const void* data, DWORD size);
  bool Remove(const char* key);
  // On the key: *size = its data length, copied when 'buffer' holds it.
  bool Find(const char* key, void* buffer, DWORD* size);
  bool _CheckDataCorrect(DWORD freeBytes) const;

  static void InitHook(void* view);
  static bool CheckHook(const void* view);

 private:
  std::uint8_t* Table() const { return static_cast<std::uint8_t*>(Data()); }
  bool _insert_data(const std::string& key, const void* data, DWORD size);
  // Rewrites the table without 'key', then appends 'item' (may be empty).
  void _rebuild(const std::vector<UserItemView>& items, const std::string& key,
                const std::vector<std::uint8_t>& item);
};
