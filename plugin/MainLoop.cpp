/*
 * Drives GLib's default main context and adds a custom source that watches the thread's platform
 * message queue descriptor, so window messages and GLib sources are served by one blocking wait.
 * Prepare and check ask the platform for its next timer deadline and the descriptor for readiness;
 * dispatch drains the queue through DispatchQueue. Posted tasks and timeouts are heap-held
 * functions run by GLib sources and freed by their destroy notify.
 */
#include "MainLoop.h"

#include <glib.h>

#include "Tracer.h"

// GSource must come first: g_source_new allocates sizeof(QueueSource) and the callbacks cast the
// GSource pointer back to this struct.
struct MainLoop::QueueSource {
  GSource base;
  gpointer tag;
  MainLoop* loop;
};

namespace {

gboolean PrepareQueue(GSource*, gint* timeout) {
  // The platform's own timers set how long the poll may block; 0 means one is due, so the source
  // is ready without polling.
  const int due = GetMessageQueueTimeout();
  *timeout = due;
  return due == 0;
}

gboolean CheckQueue(GSource* source) {
  auto* queue = reinterpret_cast<MainLoop::QueueSource*>(source);
  return (g_source_query_unix_fd(source, queue->tag) & (G_IO_IN | G_IO_HUP | G_IO_ERR)) != 0 ||
         GetMessageQueueTimeout() == 0;
}

gboolean DispatchQueue(GSource* source, GSourceFunc, gpointer) {
  reinterpret_cast<MainLoop::QueueSource*>(source)->loop->DispatchQueue();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs kQueueFuncs = {PrepareQueue, CheckQueue, DispatchQueue, nullptr, nullptr, nullptr};

// Returning G_SOURCE_REMOVE makes every task one-shot; DeleteTask then frees it.
gboolean RunTask(gpointer data) {
  (*static_cast<MainLoop::Task*>(data))();
  return G_SOURCE_REMOVE;
}

void DeleteTask(gpointer data) { delete static_cast<MainLoop::Task*>(data); }

}  // namespace

MainLoop::MainLoop() {
  const int descriptor = GetMessageQueueDescriptor();
  // Without a descriptor m_source stays null, so Ready is false and Run returns false at once.
  if (descriptor < 0) {
    LOG_FAULT("[!PL-ML-C!] no message queue descriptor,code = %u", GetLastError());
    return;
  }
  GSource* source = g_source_new(&kQueueFuncs, sizeof(QueueSource));
  m_source = reinterpret_cast<QueueSource*>(source);
  m_source->loop = this;
  m_source->tag = g_source_add_unix_fd(source, descriptor, G_IO_IN);
  g_source_set_name(source, "platform message queue");
  g_source_attach(source, nullptr);
}

MainLoop::~MainLoop() {
  if (!m_source) return;
  GSource* source = &m_source->base;
  g_source_destroy(source);
  g_source_unref(source);
}

// Taking every message clears the descriptor's readiness.
void MainLoop::DispatchQueue() {
  MSG message{};
  // m_quit is checked before each message, so a handler that calls Quit stops the draining; a
  // WM_QUIT sets it and leaves later messages queued.
  while (!m_quit && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      m_quit = true;
      break;
    }
    if (m_onMessage) {
      m_onMessage(message);
    } else {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

bool MainLoop::Run() {
  if (!m_source) return false;
  GMainContext* context = g_main_context_default();
  // Quit takes effect after the iteration under way, since the flag is read only between
  // iterations, and each iteration may block until a source is ready.
  while (!m_quit) {
    if (m_guard.before) m_guard.before();
    g_main_context_iteration(context, TRUE);
    if (m_guard.after) m_guard.after();
  }
  return true;
}

void MainLoop::Post(Task task) {
  // Posted tasks run at default priority, the same as the queue source, not at idle priority.
  g_idle_add_full(G_PRIORITY_DEFAULT, RunTask, new Task(std::move(task)), DeleteTask);
}

unsigned MainLoop::AddTimeout(unsigned milliseconds, Task task) {
  return g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, RunTask, new Task(std::move(task)),
                            DeleteTask);
}

void MainLoop::CancelTimeout(unsigned id) {
  // Removing the source also runs DeleteTask on its task.
  if (id != 0) g_source_remove(id);
}
