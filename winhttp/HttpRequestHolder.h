// Registry of the HTTP requests in flight, checked for time-outs on the
// module's one-second timer. Requests are not owned: a request removes itself
// before it is destroyed. Any thread may add or remove; Cancel is called
// without the registry's lock held, so it may call Remove.
#pragma once

#include <mutex>
#include <vector>

#include "Win32.h"

namespace winhttp {

class IHttpRequest {
 public:
  virtual ~IHttpRequest() = default;
  // Closes the request's handles; 'timedOut' tells why.
  virtual void Cancel(bool timedOut) = 0;
};

class HttpRequestHolder {
 public:
  // 'deadline' is a GetTickCount64 value.
  void Add(IHttpRequest* request, ULONGLONG deadline);
  bool Remove(IHttpRequest* request);
  // Removes and cancels every request whose deadline is not after 'now';
  // returns how many.
  size_t CheckTimeout(ULONGLONG now);
  // Removes and cancels every request.
  void CancelAll();
  size_t Count() const;

 private:
  struct Entry {
    IHttpRequest* request;
    ULONGLONG deadline;
  };
  mutable std::mutex m_lock;
  std::vector<Entry> m_entries;
};

}  // namespace winhttp
