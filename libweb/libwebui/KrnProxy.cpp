/*
 * Starts the kernel module loader from the config folder's module list and keeps three tables:
 * receive handlers and message factories, each tried in list order with the first success winning,
 * and handlers stored by name. Start must run before messages are routed. Stop unloads the modules
 * and then empties both lists.
 */
#include "KrnProxy.h"

#include "BrowserConfig.h"
#include "INMessage.h"
#include "ModuleDirectory.h"
#include "Tracer.h"

bool CKrnProxy::Start(IReceiveHandler* receiveHandler, IMessageFactory* factory) {
  return Start(receiveHandler, factory, ModuleDirectoryW() + u"config/");
}

bool CKrnProxy::Start(IReceiveHandler* receiveHandler, IMessageFactory* factory,
                      const std::u16string& configFolder) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  CBrowserConfig config;
  config.init(configFolder);
  CKrnModuleLoader::ModuleList modules;
  config.GetKrnModuleList(modules);
  // The host's handler and factory are appended only after the loader has been given the lists, so
  // they come after any entries it puts there and are tried last.
  m_loader.start(this, modules, m_receiveHandlers, m_factories);
  if (receiveHandler) m_receiveHandlers.push_back(receiveHandler);
  if (factory) m_factories.push_back(factory);
  return true;
}

bool CKrnProxy::Stop() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  m_loader.stop();
  // Their code is unloaded: nothing may call into it any more.
  m_receiveHandlers.clear();
  m_factories.clear();
  return true;
}

bool CKrnProxy::OnReceive(INMessage* message) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  for (IReceiveHandler* handler : m_receiveHandlers) {
    // The first handler that returns true claims the message and later ones never see it; null
    // entries are skipped.
    if (handler && handler->OnReceive(message)) return true;
  }
  // A null message also gets here, after every handler has seen it, and logs 0 for command and
  // sequence.
  LOG_WARN("[!WU-WE-OR!] Doesn't find handler! Command[%d],Sequence[%d]",
           message ? static_cast<int>(message->GetCommand()) : 0,
           message ? static_cast<int>(message->GetSequence()) : 0);
  return false;
}

INMessage* CKrnProxy::CreateMessage(const void* data, unsigned size) {
  for (IMessageFactory* factory : m_factories) {
    if (!factory) continue;
    // Null when no factory knows the payload or when Stop has emptied the list.
    if (INMessage* message = factory->CreateMessage(data, size)) return message;
  }
  return nullptr;
}

bool CKrnProxy::AddHandler(IReceiveHandler* handler, const std::string& name) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  // A repeated name replaces the earlier handler; a null handler may be stored, and GetHandler
  // then returns it just like a miss.
  if (name.empty()) return false;
  m_namedHandlers[name] = handler;
  return true;
}

void CKrnProxy::RemoveHandler(const std::string& name) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  m_namedHandlers.erase(name);
}

IReceiveHandler* CKrnProxy::GetHandler(const char* name) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  if (!name) return nullptr;
  const auto found = m_namedHandlers.find(name);
  return found == m_namedHandlers.end() ? nullptr : found->second;
}
