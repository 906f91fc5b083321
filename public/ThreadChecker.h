// Makes a header's thread rule ("UI thread only", "owner thread only") a
// check in debug builds. A checker belongs to the thread of the first checked
// call (objects here are often built on first use, by whichever thread asks
// first); a checked call from any other thread logs "ASSERT <function> on
// its owner thread" at Error and stops the process there (assert). Release
// builds (NDEBUG) have neither the checker member nor the checks.
//
// Usage, in a class whose operations belong to one thread:
//   VISTRA_THREAD_CHECKER(m_threadChecker);   // a member
//   VISTRA_CHECK_THREAD(m_threadChecker);     // first line of each such operation
// An object handed on to another thread for good detaches its checker
// (VISTRA_DETACH_THREAD), so the next checked call binds it again.
//
// Any thread may call the checker itself; it keeps only an atomic id.
#pragma once

#include <atomic>
#include <thread>

class ThreadChecker {
 public:
  ThreadChecker() = default;
  // A copy is a new object: it binds on its own first check.
  ThreadChecker(const ThreadChecker&) {}
  ThreadChecker& operator=(const ThreadChecker&) { return *this; }

  // True on the owner thread; an unbound checker takes the caller as owner.
  bool CalledOnOwnerThread() const;
  void Detach() { m_owner.store(std::thread::id(), std::memory_order_relaxed); }
  // Logs and asserts unless called on the owner thread. 'prettyFunction' is
  // the caller's __PRETTY_FUNCTION__.
  void Check(const char* file, const char* prettyFunction, int line) const;

 private:
  mutable std::atomic<std::thread::id> m_owner{};
};

#ifdef NDEBUG
#define VISTRA_THREAD_CHECKER(name) static_assert(true, "")
#define VISTRA_CHECK_THREAD(name) ((void)0)
#define VISTRA_DETACH_THREAD(name) ((void)0)
#else
#define VISTRA_THREAD_CHECKER(name) ThreadChecker name
#define VISTRA_CHECK_THREAD(name) (name).Check(__FILE__, __PRETTY_FUNCTION__, __LINE__)
#define VISTRA_DETACH_THREAD(name) (name).Detach()
#endif
