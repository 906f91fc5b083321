/*
 * Loads evclient.dll by full path and resolves its fourteen exports into member pointers, all
 * during construction; page create and destroy events are then forwarded through two of those
 * pointers. If the load fails, every pointer stays null, so PageCreate and PageDestroy log a
 * warning and return false instead of calling. Page arguments arrive as UTF-16 and are converted
 * to UTF-8 before the call. The destructor nulls each pointer before freeing the library.
 */
#include "DrClientManager.h"

#include <string>

#include "ModuleDirectory.h"
#include "TextConvert.h"
#include "Tracer.h"

// Delegates to the directory constructor with ModuleDirectoryW().
CDrClientManager::CDrClientManager() : CDrClientManager(ModuleDirectoryW()) {}

CDrClientManager::CDrClientManager(const std::u16string& directory) {
  TRACE_SCOPE();
  // By full path: a library of that name elsewhere on the search path is never picked up.
  const std::u16string path = directory + u"evclient.dll";
  m_module = LoadLibraryW(path.c_str());
  // On failure the constructor returns early with every export pointer still null.
  if (!m_module) {
    LOG_WARN("[!DRCM-DRCM!] Load library failed.");
    return;
  }
  const std::pair<AnyExport*, const char*> exports[] = {
      {&m_initializeDr, "InitializeDr"},
      {&m_destroyDr, "DestroyDr"},
      {&m_sendDeviceInfo, "SendDeviceInfo"},
      {&m_sendAppInfo, "SendAppInfo"},
      {&m_setUserInfo, "SetUserInfo"},
      {&m_sendClickEvent, "SendClickEvent"},
      {&m_sendPageStartEvent, "SendPageStartEvent"},
      {&m_sendPageEndEvent, "SendPageEndEvent"},
      {&m_sendPageCreateEvent, "SendPageCreateEvent"},
      {&m_sendPageDestroyEvent, "SendPageDestroyEvent"},
      {&m_sendApiRequestStartEvent, "SendApiRequestStartEvent"},
      {&m_sendApiRequestEndEvent, "SendApiRequestEndEvent"},
      {&m_sendCustomData, "SendCustomData"},
      {&m_sendLog, "SendLog"},
  };
  // Each name is resolved on its own, so a missing export leaves only its own pointer null.
  for (const auto& [pointer, name] : exports) *pointer = GetProcAddress(m_module, name);
}

CDrClientManager::~CDrClientManager() {
  TRACE_SCOPE();
  // The pointers are cleared first so none outlives the module that FreeLibrary unloads.
  for (AnyExport* pointer :
       {&m_initializeDr, &m_destroyDr, &m_sendDeviceInfo, &m_sendAppInfo, &m_setUserInfo,
        &m_sendClickEvent, &m_sendPageStartEvent, &m_sendPageEndEvent, &m_sendPageCreateEvent,
        &m_sendPageDestroyEvent, &m_sendApiRequestStartEvent, &m_sendApiRequestEndEvent,
        &m_sendCustomData, &m_sendLog}) {
    *pointer = nullptr;
  }
  if (m_module) FreeLibrary(m_module);
  m_module = nullptr;
}

bool CDrClientManager::PageCreate(const WCHAR* kind, const WCHAR* name) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  // ProcAs turns the stored FARPROC into the PageEvent signature.
  return SendPageEvent(ProcAs<PageEvent>(m_sendPageCreateEvent), kind, name);
}

bool CDrClientManager::PageDestroy(const WCHAR* kind, const WCHAR* name) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  return SendPageEvent(ProcAs<PageEvent>(m_sendPageDestroyEvent), kind, name);
}

bool CDrClientManager::SendPageEvent(PageEvent event, const WCHAR* kind, const WCHAR* name) {
  // A null event covers both an unloaded library and a single missing export.
  if (!event) {
    LOG_WARN("[!DRCM-DRCM!]");
    return false;
  }
  // A null kind or name is sent as an empty string.
  const std::string narrowKind = Utf16ToUtf8(kind ? kind : u"");
  const std::string narrowName = Utf16ToUtf8(name ? name : u"");
  // The library's bool result is not used; success here means only that the call was made.
  event(narrowKind.c_str(), narrowName.c_str());
  return true;
}
