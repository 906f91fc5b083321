// A unit of work and the thread that runs it: the module's message window
// (CWindowModel) runs tasks on its owner thread, the host's UI thread.
#pragma once

// The runner never deletes a task; whoever made it owns it.
class ITask {
 public:
  virtual ~ITask() = default;
  virtual void Run() = 0;
};

class ITaskThread {
 public:
  virtual ~ITaskThread() = default;
  // Runs 'task' on the runner's thread and returns once it ran.
  virtual bool SendTask(ITask* task) = 0;
  // Queues 'task' to run there later; 'task' must live until then.
  virtual bool PostTask(ITask* task) = 0;
};
