/*
 * Binds a checker to the first thread that checks it; a check from any other thread logs the
 * function's name and then asserts.
 */
#include "ThreadChecker.h"

#include <cassert>
#include <string>

#include "Tracer.h"

bool ThreadChecker::CalledOnOwnerThread() const {
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id owner = m_owner.load(std::memory_order_relaxed);
  // compare_exchange_strong lets only one of two racing first callers bind. The loser's 'owner' is
  // reloaded with the winner's id, so the return below compares against it.
  if (owner == std::thread::id() && m_owner.compare_exchange_strong(owner, self)) return true;
  return owner == self;
}

void ThreadChecker::Check(const char* file, const char* prettyFunction, int line) const {
  if (CalledOnOwnerThread()) return;
  const std::string function = Tracer::FunctionName(prettyFunction);
  Tracer::Log(file, function.c_str(), line, "root", kTraceError, "ASSERT %s on its owner thread",
              function.c_str());
  // assert is compiled out under NDEBUG, where the macros do not call Check anyway.
  assert(!"called on a thread other than its owner's");
}
