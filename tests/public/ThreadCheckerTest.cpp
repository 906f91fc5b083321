// The thread rule check: a checker belongs to the thread of its first check,
// and in debug builds a UI-thread-only object called from another thread
// logs the assertion line and stops the process.
#include <gtest/gtest.h>

#include <thread>

#include "ShareImageReader.h"
#include "TestSupport.h"
#include "ThreadChecker.h"
#include "Tracer.h"

namespace {

bool OnAnotherThread(const ThreadChecker& checker) {
  bool owner = true;
  std::thread([&] { owner = checker.CalledOnOwnerThread(); }).join();
  return owner;
}

TEST(ThreadChecker, BelongsToTheThreadOfItsFirstCheckUntilDetached) {
  ThreadChecker checker;
  EXPECT_TRUE(checker.CalledOnOwnerThread());
  EXPECT_TRUE(checker.CalledOnOwnerThread());
  EXPECT_FALSE(OnAnotherThread(checker));

  // Handed on: the next caller owns it, and this thread no longer does.
  checker.Detach();
  EXPECT_TRUE(OnAnotherThread(checker));
  EXPECT_FALSE(checker.CalledOnOwnerThread());

  // A copy is a new object, owned by whoever checks it first.
  const ThreadChecker copy(checker);
  EXPECT_TRUE(OnAnotherThread(copy));
  EXPECT_FALSE(copy.CalledOnOwnerThread());
}

#ifndef NDEBUG
TEST(ThreadChecker, AUiThreadCallFromAnotherThreadLogsAndStopsInDebugBuilds) {
  Tracer::Initialize(kTraceWarning, false);
  LOG_WARN("thread rule test starts");  // opens the log the dying child writes to
  ShareImageReader reader;
  EXPECT_FALSE(reader.Open(u"VistraNoSuchImage"));  // this thread owns the reader now

  EXPECT_DEATH(std::thread([&] { reader.Open(u"VistraNoSuchImage"); }).join(),
               "called on a thread other than its owner's");
  EXPECT_NE(testsupport::ReadFile(Tracer::ImportantLogPath())
                .find("ASSERT ShareImageReader::Open on its owner thread"),
            std::string::npos);
}
#endif

}  // namespace
