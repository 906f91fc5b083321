/*
 * Each member holds m_lock for its whole body, so any read sees the name and URL set as one
 * consistent state between other callers' changes.
 */
#include "RequestPool.h"

void CRequestPool::Init(const std::string& name) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_name = name;
  m_urls.clear();
}

bool CRequestPool::Add(const std::string& url) {
  std::lock_guard<std::mutex> guard(m_lock);
  // The second member of insert's result is false when an equal URL is already in the set; a
  // duplicate Add changes nothing.
  return m_urls.insert(url).second;
}

bool CRequestPool::Remove(const std::string& url) {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_urls.erase(url) > 0;
}

bool CRequestPool::Contains(const std::string& url) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_urls.count(url) > 0;
}

void CRequestPool::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_urls.clear();
}

size_t CRequestPool::Size() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_urls.size();
}

std::string CRequestPool::Name() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_name;
}
