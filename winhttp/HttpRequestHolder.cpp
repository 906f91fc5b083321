/*
 * Keeps a mutex-guarded list of request pointers with their deadlines; each method copies out
 * under the lock what it must cancel and calls Cancel only after releasing it.
 */
#include "HttpRequestHolder.h"

#include <algorithm>

namespace winhttp {

void HttpRequestHolder::Add(IHttpRequest* request, ULONGLONG deadline) {
  if (!request) return;
  std::lock_guard<std::mutex> guard(m_lock);
  m_entries.push_back({request, deadline});
}

// Erases only the first entry for 'request'; returns false when a timeout or CancelAll has already
// taken it.
bool HttpRequestHolder::Remove(IHttpRequest* request) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                  [request](const Entry& e) { return e.request == request; });
  if (found == m_entries.end()) return false;
  m_entries.erase(found);
  return true;
}

size_t HttpRequestHolder::CheckTimeout(ULONGLONG now) {
  std::vector<IHttpRequest*> expired;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const Entry& entry : m_entries) {
      if (entry.deadline <= now) expired.push_back(entry.request);
    }
    // This uses the same test as the loop: a deadline equal to 'now', for example both 5000,
    // counts as expired.
    std::erase_if(m_entries, [now](const Entry& e) { return e.deadline <= now; });
  }
  for (IHttpRequest* request : expired) request->Cancel(true);
  return expired.size();
}

void HttpRequestHolder::CancelAll() {
  std::vector<Entry> entries;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    entries.swap(m_entries);
  }
  // Cancel(false) marks the cancellation as not caused by a timeout.
  for (const Entry& entry : entries) entry.request->Cancel(false);
}

size_t HttpRequestHolder::Count() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_entries.size();
}

}  // namespace winhttp
