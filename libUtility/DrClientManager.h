// Reports page events to the data-reporting library "evclient.dll", loaded
// at run time from the module's directory. Without the library every report
// is skipped with a log line. Process-wide singleton; UI thread.
#pragma once

#include <string>

#include "MultiSingleton.h"
#include "ThreadChecker.h"
#include "Win32.h"

class CDrClientManager : public CMultiSingleton<CDrClientManager> {
 public:
  // Loads the library from the module's own directory.
  CDrClientManager();

  bool PageCreate(const WCHAR* kind, const WCHAR* name);
  bool PageDestroy(const WCHAR* kind, const WCHAR* name);

  bool IsLoaded() const { return m_module != nullptr; }

  // Loads the library from 'directory' (ending in a separator). The
  // singleton uses the module's own directory.
  explicit CDrClientManager(const std::u16string& directory);
  ~CDrClientManager();

 private:
  using PageEvent = bool (*)(const char*, const char*);
  using AnyExport = FARPROC;

  bool SendPageEvent(PageEvent event, const WCHAR* kind, const WCHAR* name);

  HMODULE m_module = nullptr;
  // One pointer per export, in the library's order; null when missing.
  AnyExport m_initializeDr = nullptr;
  AnyExport m_destroyDr = nullptr;
  AnyExport m_sendDeviceInfo = nullptr;
  AnyExport m_sendAppInfo = nullptr;
  AnyExport m_setUserInfo = nullptr;
  AnyExport m_sendClickEvent = nullptr;
  AnyExport m_sendPageStartEvent = nullptr;
  AnyExport m_sendPageEndEvent = nullptr;
  AnyExport m_sendPageCreateEvent = nullptr;
  AnyExport m_sendPageDestroyEvent = nullptr;
  AnyExport m_sendApiRequestStartEvent = nullptr;
  AnyExport m_sendApiRequestEndEvent = nullptr;
  AnyExport m_sendCustomData = nullptr;
  AnyExport m_sendLog = nullptr;
  VISTRA_THREAD_CHECKER(m_threadChecker);
};
