// A named set of pending requests, keyed by URL. Any thread: every call takes
// the pool's lock.
#pragma once

#include <mutex>
#include <set>
#include <string>

class CRequestPool {
 public:
  // Names the pool and empties it.
  void Init(const std::string& name);
  // False when the URL is already pending.
  bool Add(const std::string& url);
  bool Remove(const std::string& url);
  bool Contains(const std::string& url) const;
  void Clear();
  size_t Size() const;
  std::string Name() const;

 private:
  mutable std::mutex m_lock;
  std::string m_name;
  std::set<std::string> m_urls;
};
