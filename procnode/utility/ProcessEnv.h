// Once per process: the banner lines that open a node process's log.
// Sockets and desktops need no setting up on this platform.
//
// Threads: Instance() from any thread; created on first use under a lock and
// destroyed at process exit.
#pragma once

class CProcessEnv {
 public:
  static CProcessEnv& Instance();
  ~CProcessEnv();

 private:
  CProcessEnv();
};
