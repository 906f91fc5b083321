/*
 * Checks the HTTP policy manager. It reads a JSON policy file beside the executable, parses a
 * default policy and an ordered list of policies keyed by regular expressions, picks the first
 * policy whose key matches a URL, and otherwise falls back to the default. SetUp installs the
 * regex library before each test, because matching depends on it. A test that reads a file writes
 * it before calling Load, then calls Parse. The tests also fix how malformed members, oversized
 * patterns, reparsing, a missing regex library and the process-wide instance from Initialize
 * behave.
 */
#include <gtest/gtest.h>

#include "HttpPolicyManager.h"
#include "WinHttpTestDirs.h"

namespace {

using winhttp::HttpPolicy;
using winhttp::HttpPolicyManager;
using Mode = HttpPolicy::Mode;

// JSON escapes are decoded, so each key holds single backslashes, as the expected keys in the
// first test show. The default here overrides every built-in value.
constexpr const char* kSample = R"({
  "default": {"policy": "cache", "usecachetimeout": 1500, "networktimeout": 20000},
  "policies": [
    {"key": "^https?://img\\.example\\.com/", "policy": "cache",
     "usecachetimeout": 100, "networktimeout": 5000},
    {"key": "/api/v[0-9]+/", "policy": "timeoutUseCache",
     "usecachetimeout": 200, "networktimeout": 6000},
    {"key": "\\.json$", "policy": "network", "usecachetimeout": 300, "networktimeout": 7000}
  ]
})";

class HttpPolicyTest : public WinHttpTestDirs {
 protected:
  void SetUp() override {
    WinHttpTestDirs::SetUp();
    // Policies can only match once the regex library is in place, so every test installs it.
    InstallRegex2();
  }
  void WritePolicyFile(const std::string& text) {
    testsupport::WriteFile(exeDir_ / "http_config.json", text);
  }
  static void ExpectDefaults(const HttpPolicyManager& manager) {
    const HttpPolicy& policy = manager.GetDefaultPolicy();
    // Built-in values, used when no file or no usable default is given: key DEFAULT, network mode,
    // 3000 ms and 30000 ms.
    EXPECT_EQ(policy.key, "DEFAULT");
    EXPECT_EQ(policy.mode, Mode::kNetwork);
    EXPECT_EQ(policy.useCacheTimeout, 3000);
    EXPECT_EQ(policy.networkTimeout, 30000);
    EXPECT_TRUE(manager.GetPolicies().empty());
  }
};

TEST_F(HttpPolicyTest, SampleFileGivesDefaultAndPolicies) {
  WritePolicyFile(kSample);
  HttpPolicyManager manager;
  ASSERT_TRUE(manager.HasRegex());
  // Load reads the file, and Parse with no argument parses what Load read, so both must succeed,
  // in that order.
  ASSERT_TRUE(manager.Load());
  ASSERT_TRUE(manager.Parse());

  const HttpPolicy& fallback = manager.GetDefaultPolicy();
  EXPECT_EQ(fallback.key, "DEFAULT");
  EXPECT_EQ(fallback.mode, Mode::kCache);
  EXPECT_EQ(fallback.useCacheTimeout, 1500);
  EXPECT_EQ(fallback.networkTimeout, 20000);

  const auto& policies = manager.GetPolicies();
  ASSERT_EQ(policies.size(), 3u);
  const struct {
    const char* key;
    Mode mode;
    int useCache;
    int network;
  } expected[] = {
      {"^https?://img\\.example\\.com/", Mode::kCache, 100, 5000},
      {"/api/v[0-9]+/", Mode::kTimeoutUseCache, 200, 6000},
      {"\\.json$", Mode::kNetwork, 300, 7000},
  };
  // File order is kept, and it matters because a lookup takes the first match.
  for (size_t i = 0; i < policies.size(); ++i) {
    EXPECT_EQ(policies[i].key, expected[i].key);
    EXPECT_EQ(policies[i].mode, expected[i].mode);
    EXPECT_EQ(policies[i].useCacheTimeout, expected[i].useCache);
    EXPECT_EQ(policies[i].networkTimeout, expected[i].network);
  }
}

TEST_F(HttpPolicyTest, UrlsFindTheFirstMatchingPolicyElseTheDefault) {
  HttpPolicyManager manager;
  ASSERT_TRUE(manager.Parse(kSample));
  const struct {
    const char* url;
    const char* key;
  } cases[] = {
      {"https://img.example.com/a.png", "^https?://img\\.example\\.com/"},
      {"http://img.example.com/", "^https?://img\\.example\\.com/"},
      {"https://imgXexample.com/a.png", "DEFAULT"},  // '.' in the key is literal
      {"https://example.com/api/v2/user", "/api/v[0-9]+/"},
      {"https://img.example.com/api/v2/x", "^https?://img\\.example\\.com/"},  // first wins
      {"https://example.com/data.json", "\\.json$"},
      {"https://example.com/data.json?x=1", "DEFAULT"},
      {"", "DEFAULT"},
  };
  // A lookup is a search, not a whole-string match: "/api/v2/" is found in the middle of a URL.
  // "\\.json$" is anchored to the end, so it misses when a query string follows.
  for (const auto& c : cases) EXPECT_EQ(manager.GetPolicyForUrl(c.url).key, c.key) << c.url;
}

TEST_F(HttpPolicyTest, UnreadableOrMalformedFilesLeaveTheDefaults) {
  const struct {
    const char* name;
    const char* text;  // null: no file at all
    bool loads;
  } cases[] = {
      {"missing", nullptr, false},
      {"empty", "", false},
      {"truncated", "{\"default\": {\"policy\": \"cache\"", true},
      {"not json", "policy=cache", true},
      {"trailing bytes", "{\"default\": {\"policy\": \"cache\"}} trailing", true},
      {"two documents", "{} {}", true},
      {"array at top", "[{\"key\": \"a\"}]", true},
      {"string at top", "\"policies\"", true},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE adds the case name to every failure inside this loop iteration.
    SCOPED_TRACE(c.name);
    // Each case starts with no file, so an earlier case's file cannot carry over.
    std::filesystem::remove(exeDir_ / "http_config.json");
    if (c.text) WritePolicyFile(c.text);
    HttpPolicyManager manager;
    // Load fails only for a missing or empty file. Any other text loads and then fails to parse,
    // including valid JSON that is not a single top-level object.
    EXPECT_EQ(manager.Load(), c.loads);
    EXPECT_FALSE(manager.Parse());
    ExpectDefaults(manager);
  }
}

TEST_F(HttpPolicyTest, BadMembersAreSkippedAndTheRestIsKept) {
  HttpPolicyManager manager;
  // Each bad member is dropped on its own. Invalid default fields keep the built-in values. An
  // entry that is not an object, or whose key is absent, not a string, empty or contains NUL, is
  // skipped. From the nine entries, four policies remain.
  ASSERT_TRUE(manager.Parse(R"({
    "default": {"policy": "sometimes", "usecachetimeout": "5", "networktimeout": -1},
    "policies": [
      "not an object",
      {"policy": "cache"},
      {"key": 42, "policy": "cache"},
      {"key": "", "policy": "cache"},
      {"key": "nul\u0000inside", "policy": "cache"},
      {"key": "only-key"},
      {"key": "big", "policy": "cache", "usecachetimeout": 99999999999, "networktimeout": 1.5},
      {"key": "([", "policy": "cache"},
      {"key": "after-bad", "policy": "timeoutUseCache", "networktimeout": 0}
    ]
  })"));
  const HttpPolicy& fallback = manager.GetDefaultPolicy();
  EXPECT_EQ(fallback.mode, Mode::kNetwork);
  EXPECT_EQ(fallback.useCacheTimeout, 3000);
  EXPECT_EQ(fallback.networkTimeout, 30000);

  const auto& policies = manager.GetPolicies();
  ASSERT_EQ(policies.size(), 4u);
  EXPECT_EQ(policies[0].key, "only-key");
  // A policy with no "policy" member takes network mode.
  EXPECT_EQ(policies[0].mode, Mode::kNetwork);
  EXPECT_EQ(policies[1].key, "big");
  // An oversized integer or a fractional timeout falls back to the built-in value rather than
  // being truncated.
  EXPECT_EQ(policies[1].useCacheTimeout, 3000);
  EXPECT_EQ(policies[1].networkTimeout, 30000);
  EXPECT_EQ(policies[3].key, "after-bad");
  // Zero is kept as a valid timeout.
  EXPECT_EQ(policies[3].networkTimeout, 0);

  // A key that does not compile never matches; later policies still do.
  EXPECT_EQ(manager.GetPolicyForUrl("x([y").key, "DEFAULT");
  EXPECT_EQ(manager.GetPolicyForUrl("http://h/after-bad").key, "after-bad");
}

TEST_F(HttpPolicyTest, KeysThatUnrollTooFarAreRefusedBeforeCompiling) {
  // Each of the first four keys would make the compiler exhaust memory or
  // run for minutes.
  HttpPolicyManager manager;
  // Refused keys stay in the list, which is why the count is five. Refusal only means they never
  // match a URL.
  ASSERT_TRUE(manager.Parse(R"({"policies": [
    {"key": "=+++++++++++++++++++++++++++++++++++++=", "policy": "cache"},
    {"key": "=======++++x*+++++++++++", "policy": "cache"},
    {"key": "((a{1,1000}){1,1000}){1,1000}", "policy": "cache"},
    {"key": "(x{32767}){32767}", "policy": "cache"},
    {"key": "(seg/){1,20}end", "policy": "timeoutUseCache"}
  ]})"));
  ASSERT_EQ(manager.GetPolicies().size(), 5u);
  EXPECT_EQ(manager.GetPolicyForUrl("==").key, "DEFAULT");
  EXPECT_EQ(manager.GetPolicyForUrl("aaaa").key, "DEFAULT");
  // A small bounded repetition passes the size check and still matches.
  EXPECT_EQ(manager.GetPolicyForUrl("http://h/seg/seg/end").mode, Mode::kTimeoutUseCache);
}

TEST_F(HttpPolicyTest, ParsingAgainReplacesThePolicies) {
  HttpPolicyManager manager;
  ASSERT_TRUE(manager.Parse(kSample));
  // A second successful Parse replaces both the list and the default. This text has no default, so
  // the default reverts to network mode.
  ASSERT_TRUE(manager.Parse(R"({"policies": [{"key": "only", "policy": "cache"}]})"));
  ASSERT_EQ(manager.GetPolicies().size(), 1u);
  EXPECT_EQ(manager.GetDefaultPolicy().mode, Mode::kNetwork);
  EXPECT_EQ(manager.GetPolicyForUrl("https://img.example.com/a.png").key, "DEFAULT");
  EXPECT_EQ(manager.GetPolicyForUrl("http://h/only").key, "only");

  // A failed parse keeps what was there.
  EXPECT_FALSE(manager.Parse("{"));
  ASSERT_EQ(manager.GetPolicies().size(), 1u);
  EXPECT_EQ(manager.GetPolicyForUrl("http://h/only").key, "only");
}

TEST_F(HttpPolicyTest, WithoutRegex2PoliciesLoadButOnlyTheDefaultAnswers) {
  // A library path that does not exist leaves the manager without regex support. Parsing still
  // works, but every lookup returns the default.
  HttpPolicyManager manager(Utf16(moduleDir_ / "missing-regex.dll"));
  EXPECT_FALSE(manager.HasRegex());
  ASSERT_TRUE(manager.Parse(kSample));
  EXPECT_EQ(manager.GetPolicies().size(), 3u);
  EXPECT_EQ(manager.GetPolicyForUrl("https://img.example.com/a.png").key, "DEFAULT");
}

TEST_F(HttpPolicyTest, ProcessInstanceLoadsTheFileBesideTheExecutable) {
  WritePolicyFile(kSample);
  // Initialize creates the process instance once and loads the file beside the executable. Calling
  // it again returns the same instance, and Destroy clears it.
  HttpPolicyManager* manager = HttpPolicyManager::Initialize();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(HttpPolicyManager::GetInstance(), manager);
  EXPECT_EQ(HttpPolicyManager::Initialize(), manager);
  EXPECT_EQ(manager->GetPolicies().size(), 3u);
  EXPECT_EQ(manager->GetPolicyForUrl("https://example.com/api/v1/").mode, Mode::kTimeoutUseCache);
  HttpPolicyManager::Destroy();
  EXPECT_EQ(HttpPolicyManager::GetInstance(), nullptr);
}

}  // namespace
