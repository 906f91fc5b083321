/*
 * Keeps a group's key/value items packed in a shared table and rewrites the table as a whole on
 * each change. WalkUserItems is the one parser: every operation first runs it over the table (or
 * over a snapshot), and afterwards reads only the offsets it returned. Insert and Remove take the
 * cross-process lock and check the list. They then hand the surviving items to _rebuild, which
 * copies them into a zeroed image, appends any new item and writes the image back. _Merge checks a
 * snapshot before locking, then reinserts the snapshot's items one by one, so they replace current
 * items with the same key.
 */
#include "UserDataManager.h"

#include <cstring>

#include "SharedDataUtil.h"
#include "Tracer.h"

// Name suffixes that _Init receives for the lock and for the table.
const char kUserDataSuffix[] =
    "TARNZEL-MESHLIB-1.4.6-Q60A9S420MJ10898H9N7G301205T7U5S-TAGYNEIL5.1-USERSHAREDDATA";
const char kUserLockSuffix[] =
    "TARNZEL-MESHLIB-1.4.6-Q60A9S420MJ10898H9N7G301205T7U5S-TAGYNEIL5.1-USERLOCK";

namespace {

constexpr std::uint64_t kItemHeaderSize = sizeof(UserItemHeader);
// Each walk step needs at least this many bytes left, and an insert's room check keeps this many
// spare bytes past the new item.
constexpr std::uint64_t kTerminatorRoom = 9;

// Reads through memcpy because item offsets inside the table need not be 4-byte aligned.
std::uint32_t ReadU32(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The offset and keyLength must come from a walk of this same table image, which has already
// checked that they lie inside it.
bool SameKey(const std::uint8_t* table, const UserItemView& item, const std::string& key) {
  return item.keyLength == key.size() &&
         std::memcmp(table + item.offset + kItemHeaderSize, key.data(), key.size()) == 0;
}

// Lays out header, key and data back to back; e.g. key "ab" with 3 data bytes gives L = 5, K = 2
// and a 13-byte item.
std::vector<std::uint8_t> FormatItem(const std::string& key, const void* data, DWORD size) {
  std::vector<std::uint8_t> item(kItemHeaderSize + key.size() + size);
  const UserItemHeader header{static_cast<std::uint32_t>(key.size() + size),
                              static_cast<std::uint32_t>(key.size())};
  std::memcpy(item.data(), &header, sizeof header);
  std::memcpy(item.data() + kItemHeaderSize, key.data(), key.size());
  std::memcpy(item.data() + kItemHeaderSize + key.size(), data, size);
  return item;
}

}  // namespace

// Items follow one another from offset 20. A header with L = 0 ends the list; a list that runs
// exactly to the table's end is also accepted, but only when no room is asked for.
bool WalkUserItems(const std::uint8_t* table, std::uint32_t size, std::uint32_t freeBytes,
                   std::vector<UserItemView>* items) {
  if (table == nullptr || size < kUserItemsOffset) return false;
  std::uint64_t position = kUserItemsOffset;
  while (position < size) {
    // With fewer than 9 bytes left at this position the walk fails, before any header is read.
    if (size - position < kTerminatorRoom) return false;
    const std::uint32_t length = ReadU32(table + position);
    const std::uint32_t keyLength = ReadU32(table + position + 4);
    if (length == 0) {
      // Position moves past the terminator, so the room check below counts the terminator's 8
      // bytes as used.
      position += kItemHeaderSize;
      break;
    }
    // K must be below L, so every item has at least one data byte; the 64-bit position keeps this
    // bound check from wrapping.
    if (keyLength >= length || position + kItemHeaderSize + length > size) return false;
    if (items != nullptr) {
      items->push_back({static_cast<std::uint32_t>(position), length, keyLength});
    }
    position += kItemHeaderSize + length;
  }
  // Worked: a terminator at offset 33 leaves position at 41, so asking for 13 bytes needs 41 + 13
  // + 9 <= size. Without a terminator, position equals size and any nonzero request fails.
  return freeBytes == 0 || position + freeBytes + kTerminatorRoom <= size;
}

// Zero-filling makes the header at offset 20 an L = 0 terminator, so a new table holds an empty
// list.
void CUserDataManager::InitHook(void* view) {
  std::memset(view, 0, kUserTableSize);
  UserTableHeader header = {};
  header.magic = kUserTableMagic;
  header.version = kUserTableVersion;
  header.tableSize = kUserTableSize;
  std::memcpy(view, &header, sizeof header);
}

// Copied out rather than cast, so the view needs no particular alignment.
bool CUserDataManager::CheckHook(const void* view) {
  if (view == nullptr) return false;
  UserTableHeader header;
  std::memcpy(&header, view, sizeof header);
  return header.magic == kUserTableMagic && header.version == kUserTableVersion &&
         header.tableSize == kUserTableSize;
}

bool CUserDataManager::Init(const char* groupName, DWORD timeout) {
  if (groupName == nullptr) {
    LOG_ERROR("[!P-UDM-I!] Invalid Data,%08x", PointerBits(groupName));
    return false;
  }
  return _Init(groupName, timeout, kUserLockSuffix, kUserDataSuffix, kUserTableSize, InitHook,
               CheckHook);
}

bool CUserDataManager::Clear() { return _Clear(); }

// Walks the live table without taking the lock; with freeBytes > 0 it also reports whether that
// many more bytes would fit.
bool CUserDataManager::_CheckDataCorrect(DWORD freeBytes) const {
  if (!IsMapped()) {
    LOG_ERROR("[!P-UDM-CDC] Invalid Data,%08x", 0u);
    return false;
  }
  return WalkUserItems(Table(), kUserTableSize, freeBytes, nullptr);
}

bool CUserDataManager::Insert(const char* key, const void* data, DWORD size) {
  // A null key counts as length 0 and is refused along with the other bad arguments.
  const size_t keyLength = key == nullptr ? 0 : std::strlen(key);
  if (data == nullptr || size == 0 || keyLength == 0) {
    LOG_ERROR("[!P-UDM-ID!] Invalid Data,%08x,%u,%u", PointerBits(data), size,
              static_cast<unsigned>(keyLength));
    return false;
  }
  if (!IsMapped()) return false;
  // The lock covers both the walk and the rewrite, so no other process can change the list between
  // them.
  SharedLockGuard guard(*this);
  if (guard.TimedOut()) {
    LOG_ERROR("[!P-UDM-ID!] time out");
    return false;
  }
  return _insert_data(key, data, size);
}

bool CUserDataManager::_insert_data(const std::string& key, const void* data, DWORD size) {
  // Computed in 64 bits so a huge size cannot wrap; the 32-bit cast below is reached only once
  // needed is under the table size.
  const std::uint64_t needed = key.size() + static_cast<std::uint64_t>(size) + kItemHeaderSize;
  std::vector<UserItemView> items;
  // Room is checked against the whole current list, including any old item with the same key that
  // _rebuild will drop. Replacing a key therefore needs space for both copies at once.
  if (needed >= kUserTableSize ||
      !WalkUserItems(Table(), kUserTableSize, static_cast<std::uint32_t>(needed), &items)) {
    LOG_ERROR("[!P-UDM-ID!] check failed");
    return false;
  }
  // Any existing item with this key is left out, so each key appears at most once and the new
  // value goes at the end of the list.
  _rebuild(items, key, FormatItem(key, data, size));
  return true;
}

void CUserDataManager::_rebuild(const std::vector<UserItemView>& items, const std::string& key,
                                const std::vector<std::uint8_t>& item) {
  // Built aside from checked offsets, then written in one piece, so readers
  // under the lock never see a half-moved list.
  std::vector<std::uint8_t> image(kUserTableSize, 0);
  const std::uint8_t* table = Table();
  // The 20-byte header is carried over unchanged.
  std::memcpy(image.data(), table, kUserItemsOffset);
  size_t position = kUserItemsOffset;
  for (const UserItemView& existing : items) {
    if (SameKey(table, existing, key)) continue;
    const size_t bytes = kItemHeaderSize + existing.length;
    std::memcpy(image.data() + position, table + existing.offset, bytes);
    position += bytes;
  }
  // Bytes after the last item keep the image's zeros, which form the L = 0 terminator.
  if (!item.empty()) std::memcpy(image.data() + position, item.data(), item.size());
  std::memcpy(Table(), image.data(), kUserTableSize);
}

bool CUserDataManager::Remove(const char* key) {
  if (key == nullptr || !IsMapped()) return false;
  SharedLockGuard guard(*this);
  if (guard.TimedOut()) {
    LOG_ERROR("[!P-UDM-RD!] time out");
    return false;
  }
  std::vector<UserItemView> items;
  // No room is needed here. Removing a key that is absent still rewrites the same list and returns
  // true.
  if (!WalkUserItems(Table(), kUserTableSize, 0, &items)) {
    LOG_ERROR("[!P-UDM-RD!] check failed");
    return false;
  }
  // An empty item means nothing is appended.
  _rebuild(items, key, {});
  return true;
}

bool CUserDataManager::Find(const char* key, void* buffer, DWORD* size) {
  if (key == nullptr || size == nullptr || !IsMapped()) return false;
  SharedLockGuard guard(*this);
  if (guard.TimedOut()) {
    LOG_ERROR("[!P-UDM-FD!] time out");
    return false;
  }
  std::vector<UserItemView> items;
  if (!WalkUserItems(Table(), kUserTableSize, 0, &items)) {
    LOG_ERROR("[!P-UDM-FD!] check failed");
    return false;
  }
  // Keys are compared by length and then by bytes, so a key that is a prefix of another does not
  // match it.
  const std::string wanted = key;
  for (const UserItemView& item : items) {
    if (!SameKey(Table(), item, wanted)) continue;
    const DWORD dataLength = item.length - item.keyLength;
    // A missing or too-small buffer receives no bytes, yet *size still gets the data length and
    // the call returns true, so a caller can size a buffer and call again.
    if (buffer != nullptr && *size >= dataLength) {
      std::memcpy(buffer, Table() + item.offset + kItemHeaderSize + item.keyLength, dataLength);
    }
    *size = dataLength;
    return true;
  }
  return false;
}

bool CUserDataManager::_Merge(const void* snapshot, DWORD size) {
  // The snapshot must be a whole table image. It is walked before the lock is taken, since
  // checking it needs nothing from the shared table.
  if (snapshot == nullptr || size != kUserTableSize) {
    LOG_ERROR("[!P-UDM-MD] Invalid Data,%08x,%u", PointerBits(snapshot), size);
    return false;
  }
  const auto* old = static_cast<const std::uint8_t*>(snapshot);
  std::vector<UserItemView> items;
  if (!WalkUserItems(old, size, 0, &items)) {
    LOG_ERROR("[!P-UDM-MD] check failed");
    return false;
  }
  if (!IsMapped()) return false;
  SharedLockGuard guard(*this);
  if (guard.TimedOut()) {
    LOG_ERROR("[!P-UDM-MD!] time out");
    return false;
  }
  // Each snapshot item goes through _insert_data, which drops any current item with the same key,
  // so snapshot values win. If the table fills up, the merge stops with the items before that
  // point already written.
  for (const UserItemView& item : items) {
    const auto* key = reinterpret_cast<const char*>(old + item.offset + kItemHeaderSize);
    const std::string name(key, item.keyLength);
    if (!_insert_data(name, key + item.keyLength, item.length - item.keyLength)) {
      LOG_ERROR("[!P-UDM-MD] merge faield,%s", name.c_str());
      return false;
    }
  }
  // A final walk confirms that the merged list is still well formed.
  if (!WalkUserItems(Table(), kUserTableSize, 0, nullptr)) {
    LOG_ERROR("[!P-UDM-MD] check failed after merge");
    return false;
  }
  return true;
}
