// Policy file bytes -> HttpPolicyManager::Parse, then a lookup that runs every
// compiled key. Set VISTRA_OUT_DIR to the output folder to match with regex2;
// without it the keys are parsed but not compiled.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "FileHelper.h"
#include "HttpPolicyManager.h"

namespace {

winhttp::HttpPolicyManager& Manager() {
  static winhttp::HttpPolicyManager* manager = [] {
    char folder[4096] = {};
    const DWORD length = GetEnvironmentVariableA("VISTRA_OUT_DIR", folder, sizeof folder);
    const std::string library =
        length > 0 && length < sizeof folder ? std::string(folder) + "/regex2.dll" : "none.dll";
    auto* created = new winhttp::HttpPolicyManager(FileHelper::FromUtf8(library));
    std::fprintf(stderr, "policy fuzzer: regex2 %s\n", created->HasRegex() ? "loaded" : "absent");
    return created;
  }();
  return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  winhttp::HttpPolicyManager& manager = Manager();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (manager.Parse(text)) {
    const auto& policy = manager.GetPolicyForUrl("https://img.example.com/api/v1/a.json?x=1");
    if (policy.useCacheTimeout < 0 || policy.networkTimeout < 0) __builtin_trap();
  }
  return 0;
}
