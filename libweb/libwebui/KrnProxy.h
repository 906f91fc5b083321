// Offers the messages the module does not handle to the kernel extension
// modules and to the host's own handler, and keeps the named handlers of
// web views and the window collection. Process-wide singleton.
//
// OnReceive, AddHandler and GetHandler run on the UI thread; CreateMessage
// runs on the node network's receiving thread and only reads the factory
// list, which is written during Start alone.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "IKrnModule.h"
#include "KrnModuleLoader.h"
#include "MultiSingleton.h"
#include "ThreadChecker.h"

class CKrnProxy : public IKrnModuleRegister, public CMultiSingleton<CKrnProxy> {
 public:
  // Loads the modules of browser.xml from 'configFolder' (the module's
  // config/ by default) and appends the host's handler and factory.
  bool Start(IReceiveHandler* receiveHandler, IMessageFactory* factory);
  bool Start(IReceiveHandler* receiveHandler, IMessageFactory* factory,
             const std::u16string& configFolder);
  // Stops and unloads the modules and forgets every handler and factory.
  bool Stop();

  bool OnReceive(INMessage* message);
  INMessage* CreateMessage(const void* data, unsigned size);

  bool AddHandler(IReceiveHandler* handler, const std::string& name);
  // Forgets the handler of a view that is gone, so that nothing calls it any
  // more (the host may delete it with its window).
  void RemoveHandler(const std::string& name);
  IReceiveHandler* GetHandler(const char* name) override;

 private:
  friend class CMultiSingleton<CKrnProxy>;
  CKrnProxy() = default;
  ~CKrnProxy() override = default;

  CKrnModuleLoader m_loader;
  std::vector<IReceiveHandler*> m_receiveHandlers;
  std::vector<IMessageFactory*> m_factories;
  std::map<std::string, IReceiveHandler*> m_namedHandlers;
  VISTRA_THREAD_CHECKER(m_threadChecker);
};
