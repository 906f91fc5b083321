// Loads the kernel extension modules named in browser.xml and keeps them
// until stop. UI thread.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "IKrnModule.h"
#include "ThreadChecker.h"

class CKrnModuleLoader {
 public:
  using ModuleList = std::list<std::u16string>;

  // Loads every listed module in order (names exactly as listed: loading
  // them is the job), starts each, and collects their handlers and factories.
  void start(IKrnModuleRegister* moduleRegister, const ModuleList& names,
             std::vector<IReceiveHandler*>& handlers, std::vector<IMessageFactory*>& factories);
  // Stops and releases every module object, then unloads the libraries.
  void stop();

  size_t LoadedCount() const { return m_modules.size(); }

 private:
  struct LoadedModule {
    HMODULE module = nullptr;
    KrnCreateObjectFunction create = nullptr;
    KrnReleaseObjectFunction release = nullptr;
    IKrnModule* object = nullptr;
  };

  std::vector<LoadedModule> m_modules;
  VISTRA_THREAD_CHECKER(m_threadChecker);
};
