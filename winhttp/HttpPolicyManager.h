// The HTTP policies of http_config.json: a default policy and keyed policies
// whose key is a POSIX extended regular expression matched against URLs with
// regex2.dll (loaded at run time from the module's directory).
//
// The process-wide instance is created, loaded and destroyed on the thread
// that initialises the HTTP module; lookups are const and may run on any
// thread once initialisation is over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "HttpPolicy.h"
#include "Win32.h"
#include "regex2.h"

struct json_object;

namespace winhttp {

class HttpPolicyManager {
 public:
  // Creates the instance (if there is none) and loads and parses the policy
  // file; failures are logged and leave the defaults. Returns the instance.
  static HttpPolicyManager* Initialize();
  static HttpPolicyManager* GetInstance();
  static void Destroy();

  // Loads "regex2.dll" from the module's directory.
  HttpPolicyManager();
  // Loads the regex2 library at 'regexLibraryPath' (a Windows-style name).
  explicit HttpPolicyManager(const std::u16string& regexLibraryPath);
  ~HttpPolicyManager();
  HttpPolicyManager(const HttpPolicyManager&) = delete;
  HttpPolicyManager& operator=(const HttpPolicyManager&) = delete;

  // Reads "http_config.json" beside the executable (or 'path'); an empty or
  // unreadable file is a failure.
  bool Load();
  bool Load(const std::u16string& path);
  // Parses the loaded text (or 'text'). On success the policies found replace
  // the current ones; on failure nothing changes.
  bool Parse();
  bool Parse(std::string_view text);

  const HttpPolicy& GetDefaultPolicy() const { return m_default; }
  const std::vector<HttpPolicy>& GetPolicies() const { return m_policies; }
  // The first policy whose key matches 'url', else the default policy.
  const HttpPolicy& GetPolicyForUrl(const std::string& url) const;
  bool HasRegex() const { return m_regcomp && m_regexec && m_regfree; }

 private:
  void LoadRegex(const std::u16string& libraryPath);
  static void ParseDefaultPolicy(json_object* root, HttpPolicy* policy);
  static void ParsePolicies(json_object* root, std::vector<HttpPolicy>* policies);
  static void ParsePolicyMembers(json_object* object, HttpPolicy* policy);
  void CompilePatterns();
  void FreePatterns();

  HMODULE m_regexLibrary = nullptr;
  regcomp_fn m_regcomp = nullptr;
  regexec_fn m_regexec = nullptr;
  regfree_fn m_regfree = nullptr;
  std::string m_text;
  HttpPolicy m_default;
  std::vector<HttpPolicy> m_policies;
  std::vector<regex2_t> m_patterns;  // one per policy; re_impl null when not compiled
};

}  // namespace winhttp
