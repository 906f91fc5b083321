// The plugin's main loop: GLib's default main context, which also serves the
// platform's window messages (the node network's packets, posted messages,
// timers, display input of platform windows) through the thread's waitable
// queue descriptor, so nothing polls.
//
// One per process, made and run on the main thread; every call below is for
// that thread only. Tasks and timeouts run inside Run, never re-entrantly
// inside the call that scheduled them.
#pragma once

#include <functional>

#include "Win32.h"

class MainLoop {
 public:
  using Task = std::function<void()>;
  using MessageHandler = std::function<void(const MSG&)>;
  // Wraps every iteration (the WebKit engine traps X errors there).
  struct IterationGuard {
    std::function<void()> before;
    std::function<void()> after;
  };

  MainLoop();
  ~MainLoop();
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // False when the thread's message queue has no descriptor (then Run fails).
  bool Ready() const { return m_source != nullptr; }

  // Every message taken from the thread's queue goes to 'handler'; without
  // one it is dispatched to its window.
  void SetMessageHandler(MessageHandler handler) { m_onMessage = std::move(handler); }
  void SetIterationGuard(IterationGuard guard) { m_guard = std::move(guard); }

  // Runs until Quit (or WM_QUIT). Returns false when the loop could not run.
  bool Run();
  void Quit() { m_quit = true; }
  bool Quitting() const { return m_quit; }

  // 'task' runs soon, from the loop.
  static void Post(Task task);
  // 'task' runs once after 'milliseconds'. The id cancels it until it ran
  // (0 never names a timeout; cancelling one that ran already is an error).
  static unsigned AddTimeout(unsigned milliseconds, Task task);
  static void CancelTimeout(unsigned id);

  // Takes every message waiting in the thread's queue (the queue source's work).
  void DispatchQueue();

  struct QueueSource;

 private:
  QueueSource* m_source = nullptr;
  MessageHandler m_onMessage;
  IterationGuard m_guard;
  bool m_quit = false;
};
