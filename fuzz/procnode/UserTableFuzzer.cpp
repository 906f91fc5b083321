// Any bytes as the contents of a user-data table (another process may have
// written garbage): the item check, find, insert, remove and merge.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "common/UserDataManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static CUserDataManager* table = [] {
    UsePrivateRuntimeDirectory();
    auto* created = new CUserDataManager();
    created->Init("FUZZUSR", 100);
    return created;
  }();
  if (!table->IsMapped()) return 0;
  // The image starts zeroed with a header from InitHook, and the input overwrites the item area,
  // truncated to fit.
  std::vector<std::uint8_t> image(kUserTableSize, 0);
  CUserDataManager::InitHook(image.data());
  std::memcpy(image.data() + kUserItemsOffset, data,
              std::min<size_t>(size, kUserTableSize - kUserItemsOffset));

  std::vector<UserItemView> items;
  // The walk receives the raw input size as its length, independent of how much of the input was
  // copied.
  WalkUserItems(image.data(), kUserTableSize, static_cast<std::uint32_t>(size), &items);

  std::memcpy(table->Data(), image.data(), kUserTableSize);
  char buffer[64];
  DWORD length = sizeof buffer;
  // The key is one character with its low bit set, so it is never NUL; for example, a first byte
  // of 0x40 gives 'A'.
  const char key[] = {size > 0 ? static_cast<char>(data[0] | 1) : 'k', '\0'};
  table->Find(key, buffer, &length);
  table->Insert(key, "value", 5);
  table->Remove("k");
  table->_CheckDataCorrect(9);

  // The live table is reset to a fresh header before the image is merged into it.
  CUserDataManager::InitHook(table->Data());
  table->_Merge(image.data(), kUserTableSize);
  return 0;
}
