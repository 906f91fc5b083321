/*
 * Builds the process-wide HTTP policy table. The constructor loads regex2.dll and its three entry
 * points, Load reads http_config.json into m_text, and Parse turns that text into a default policy
 * and an ordered list of keyed policies whose keys are then compiled as patterns. GetPolicyForUrl
 * walks the compiled patterns in file order. Initialize runs these steps once under g_instanceLock
 * and publishes the instance through an atomic pointer, so GetInstance can read it without the
 * lock.
 */
#include "HttpPolicyManager.h"

#include <json-c/json.h>

#include <atomic>
#include <climits>
#include <memory>
#include <mutex>

#include "FileHelper.h"
#include "PatternSize.h"
#include "Tracer.h"

namespace winhttp {

namespace {

constexpr const char16_t* kPolicyFileName = u"http_config.json";
// Keys that unroll beyond this, or stack repetition operators, are refused
// before they reach regcomp, whose time and memory grow with every unrolled
// copy (see PatternSize.h).
constexpr size_t kMaxExpandedKeySize = 2048;

// Written only while g_instanceLock is held; GetInstance reads it without the lock.
std::atomic<HttpPolicyManager*> g_instance{nullptr};
std::mutex g_instanceLock;

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The string member 'name', or false when it is absent or not a string.
bool GetString(json_object* object, const char* name, std::string* value) {
  json_object* member = nullptr;
  if (!json_object_object_get_ex(object, name, &member)) return false;
  if (!json_object_is_type(member, json_type_string)) {
    LOG_WARN("HttpPolicyManager, member %s is not a string.\n", name);
    return false;
  }
  // The length is passed so that a string with embedded NUL bytes is copied whole.
  value->assign(json_object_get_string(member),
                static_cast<size_t>(json_object_get_string_len(member)));
  return true;
}

// A timeout member: a non-negative integer that fits an int.
void GetTimeout(json_object* object, const char* name, int* value) {
  json_object* member = nullptr;
  if (!json_object_object_get_ex(object, name, &member)) return;
  // A fractional number such as 3000.5 is not an integer and is ignored; the target keeps its
  // previous value.
  if (!json_object_is_type(member, json_type_int)) {
    LOG_WARN("HttpPolicyManager, member %s is not an integer.\n", name);
    return;
  }
  const int64_t number = json_object_get_int64(member);
  // For example, -1 or 3000000000 is refused here.
  if (number < 0 || number > INT_MAX) {
    LOG_WARN("HttpPolicyManager, member %s out of range.\n", name);
    return;
  }
  *value = static_cast<int>(number);
}

// These deleters let unique_ptr release the tokener and the parse tree on every early return.
struct JsonDeleter {
  void operator()(json_object* object) const { json_object_put(object); }
};
struct TokenerDeleter {
  void operator()(json_tokener* tokener) const { json_tokener_free(tokener); }
};

}  // namespace

HttpPolicyManager* HttpPolicyManager::Initialize() {
  TRACE_SCOPE();
  std::lock_guard<std::mutex> guard(g_instanceLock);
  HttpPolicyManager* manager = g_instance.load();
  if (manager) return manager;
  manager = new HttpPolicyManager();
  // A failed load or parse still publishes the instance, which then answers every URL with the
  // built-in default policy.
  if (!manager->Load()) {
    LOG_WARN("HttpPolicyManager::Initialize, failed to load data.\n");
  } else if (!manager->Parse()) {
    LOG_WARN("HttpPolicyManager::Initialize, failed to parse data.\n");
  }
  g_instance.store(manager);
  return manager;
}

HttpPolicyManager* HttpPolicyManager::GetInstance() { return g_instance.load(); }

void HttpPolicyManager::Destroy() {
  TRACE_SCOPE();
  std::lock_guard<std::mutex> guard(g_instanceLock);
  // exchange clears the pointer before the delete, so a later GetInstance sees null rather than a
  // deleted object.
  delete g_instance.exchange(nullptr);
}

HttpPolicyManager::HttpPolicyManager()
    : HttpPolicyManager(FileHelper::GetModulePath() + u"regex2.dll") {}

HttpPolicyManager::HttpPolicyManager(const std::u16string& regexLibraryPath) {
  LoadRegex(regexLibraryPath);
}

// The patterns are freed before the library is unloaded, because regfree lives in that library.
HttpPolicyManager::~HttpPolicyManager() {
  FreePatterns();
  if (m_regexLibrary) FreeLibrary(m_regexLibrary);
}

void HttpPolicyManager::LoadRegex(const std::u16string& libraryPath) {
  m_regexLibrary = LoadLibraryW(libraryPath.c_str());
  if (!m_regexLibrary) {
    LOG_WARN("HttpPolicyManager, failed to load regex2.dll, error[%d]\n",
             static_cast<int>(GetLastError()));
    return;
  }
  m_regcomp = ProcAs<regcomp_fn>(GetProcAddress(m_regexLibrary, "regcomp"));
  m_regexec = ProcAs<regexec_fn>(GetProcAddress(m_regexLibrary, "regexec"));
  m_regfree = ProcAs<regfree_fn>(GetProcAddress(m_regexLibrary, "regfree"));
  // If any entry point is missing, HasRegex is false: no key is compiled and every lookup returns
  // the default policy.
  if (!HasRegex()) LOG_WARN("HttpPolicyManager, regex2.dll lacks an entry point.\n");
}

bool HttpPolicyManager::Load() { return Load(FileHelper::GetExecutablePath() + kPolicyFileName); }

bool HttpPolicyManager::Load(const std::u16string& path) {
  TRACE_SCOPE();
  DWORD size = 0;
  // This first call only asks for the size, and an empty file fails.
  if (!FileHelper::ReadFile(path, nullptr, &size) || size == 0) return false;
  std::string text(static_cast<size_t>(size) + 1, '\0');
  // A file that has grown past 'size' since the first call fails the capacity check; resize then
  // trims 'text' to the bytes actually read.
  if (!FileHelper::ReadFile(path, text.data(), &size) || size == 0) return false;
  text.resize(size);
  m_text = std::move(text);
  return true;
}

bool HttpPolicyManager::Parse() { return Parse(m_text); }

bool HttpPolicyManager::Parse(std::string_view text) {
  TRACE_SCOPE();
  // json_tokener_parse_ex takes an int length, so longer text is refused.
  if (text.empty() || text.size() > INT_MAX) return false;
  std::unique_ptr<json_tokener, TokenerDeleter> tokener(json_tokener_new());
  if (!tokener) return false;
  std::unique_ptr<json_object, JsonDeleter> root(
      json_tokener_parse_ex(tokener.get(), text.data(), static_cast<int>(text.size())));
  if (!root || json_tokener_get_error(tokener.get()) != json_tokener_success) return false;
  // The tokener stops after one complete value, so "{} x" parses but leaves bytes behind; only
  // whitespace may follow, so "{}\n" passes.
  for (size_t i = json_tokener_get_parse_end(tokener.get()); i < text.size(); ++i) {
    if (!IsJsonSpace(text[i])) return false;  // trailing bytes: not one JSON document
  }
  if (!json_object_is_type(root.get(), json_type_object)) return false;

  // The result is built into locals, so every refusal above leaves the current policies untouched;
  // once the root is an object, bad members are only logged and Parse returns true.
  HttpPolicy defaultPolicy;
  std::vector<HttpPolicy> policies;
  ParseDefaultPolicy(root.get(), &defaultPolicy);
  ParsePolicies(root.get(), &policies);

  // The old patterns are freed while m_patterns still lines up with the old policies.
  FreePatterns();
  m_default = std::move(defaultPolicy);
  m_policies = std::move(policies);
  CompilePatterns();
  return true;
}

void HttpPolicyManager::ParseDefaultPolicy(json_object* root, HttpPolicy* policy) {
  json_object* object = nullptr;
  if (!json_object_object_get_ex(root, "default", &object)) return;
  if (!json_object_is_type(object, json_type_object)) {
    LOG_WARN("HttpPolicyManager::ParseDefaultPolicy, default is not an object.\n");
    return;
  }
  ParsePolicyMembers(object, policy);
}

void HttpPolicyManager::ParsePolicies(json_object* root, std::vector<HttpPolicy>* policies) {
  json_object* array = nullptr;
  if (!json_object_object_get_ex(root, "policies", &array)) return;
  if (!json_object_is_type(array, json_type_array)) {
    LOG_WARN("HttpPolicyManager::ParsePolicies, policies is not an array.\n");
    return;
  }
  const size_t count = json_object_array_length(array);
  for (size_t i = 0; i < count; ++i) {
    json_object* element = json_object_array_get_idx(array, i);
    HttpPolicy policy;
    // The key must be a non-empty string with no NUL bytes, because regcomp receives key.c_str()
    // and would stop at the first NUL; an element that fails this is skipped.
    if (!json_object_is_type(element, json_type_object) ||
        !GetString(element, "key", &policy.key) || policy.key.empty() ||
        policy.key.find('\0') != std::string::npos) {
      LOG_WARN("HttpPolicyManager::ParsePolicies, policy %u has no usable key.\n",
               static_cast<unsigned>(i));
      continue;
    }
    // For any member it omits, each keyed policy takes HttpPolicy's built-in value, not the value
    // from the "default" object.
    ParsePolicyMembers(element, &policy);
    policies->push_back(std::move(policy));
  }
}

void HttpPolicyManager::ParsePolicyMembers(json_object* object, HttpPolicy* policy) {
  std::string mode;
  // An absent "policy" keeps the current mode; an unknown name is logged and also keeps it.
  if (GetString(object, "policy", &mode) && !policy->ParseMode(mode)) {
    LOG_WARN("HttpPolicyManager, unknown policy mode[%s]\n", mode.c_str());
  }
  GetTimeout(object, "usecachetimeout", &policy->useCacheTimeout);
  GetTimeout(object, "networktimeout", &policy->networkTimeout);
}

void HttpPolicyManager::CompilePatterns() {
  // The vector is filled with empty patterns even without regex, so that each policy has its
  // pattern at the same index.
  m_patterns.assign(m_policies.size(), regex2_t{0, nullptr});
  if (!HasRegex()) return;
  for (size_t i = 0; i < m_policies.size(); ++i) {
    const std::string& key = m_policies[i].key;
    const PatternShape shape = MeasurePattern(key);
    // A refused key keeps its empty pattern and never matches.
    if (shape.stackedRepetition || shape.expandedSize > kMaxExpandedKeySize) {
      LOG_WARN("HttpPolicyManager, policy key too complex to compile[%s]\n", key.c_str());
      continue;
    }
    // NOSUB asks only for match or no match, so regexec later passes no match array.
    if (m_regcomp(&m_patterns[i], key.c_str(), REGEX2_EXTENDED | REGEX2_NOSUB) != 0) {
      LOG_WARN("HttpPolicyManager, invalid policy key[%s]\n", key.c_str());
      // The entry is reset so that FreePatterns and GetPolicyForUrl skip it.
      m_patterns[i] = regex2_t{0, nullptr};
    }
  }
}

void HttpPolicyManager::FreePatterns() {
  for (regex2_t& pattern : m_patterns) {
    if (pattern.re_impl && m_regfree) m_regfree(&pattern);
  }
  m_patterns.clear();
}

const HttpPolicy& HttpPolicyManager::GetPolicyForUrl(const std::string& url) const {
  if (!HasRegex()) return m_default;
  // Checking both sizes keeps the index valid for both vectors; the first match in file order
  // wins, so a broad key early in the file hides the ones after it.
  for (size_t i = 0; i < m_policies.size() && i < m_patterns.size(); ++i) {
    if (m_patterns[i].re_impl && m_regexec(&m_patterns[i], url.c_str(), 0, nullptr, 0) == 0) {
      return m_policies[i];
    }
  }
  return m_default;
}

}  // namespace winhttp
