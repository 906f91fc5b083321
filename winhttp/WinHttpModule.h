// The HTTP module: the session, the request registry, the two local caches
// and a one-second time-out timer on a message-only window of its own.
//
// Initialize, Destroy and every member run on the thread that initialised
// the module (the host's UI thread), which owns the window and its timer.
// The module owns its caches and session; the instance lives from
// GetInstance/Initialize to Destroy.
#pragma once

#include "HttpRequestHolder.h"
#include "LocalCache.h"
#include "WinHttpSession.h"
#include "WindowModel.h"

namespace winhttp {

class WinHttpModule : public CWindowModel {
 public:
  static constexpr UINT_PTR kTimeoutTimerId = 1000;
  static constexpr UINT kTimeoutTimerPeriod = 1000;  // milliseconds
  static constexpr const char* kDataCachePath = "LocalStorage\\data.db";
  static constexpr const char* kDataTagCachePath = "LocalStorage\\dataTag.db";

  // Creates the instance (and its window) on first call.
  static WinHttpModule* GetInstance();
  // Brings up settings, policies, caches, session and timer: 0 on success
  // (a second start is accepted), else the session's code.
  static DWORD Initialize();
  // Takes everything down and destroys the instance.
  static void Destroy();

  DWORD StartModule();
  void StopModule();
  // kAlreadyInitialized when the session is already open.
  DWORD OpenSession();
  DWORD CloseSession();
  // Opens each cache that is not open yet; a cache that cannot be opened
  // stays null. Always 0.
  DWORD OpenCache();
  DWORD CloseCache();
  bool StartTimer();
  void StopTimer();

  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL* handled) override;

  localcache::ILocalCache* GetDataCache() const { return m_dataCache; }
  localcache::ILocalCache* GetDataTagCache() const { return m_dataTagCache; }
  bool IsSessionOpen() const { return m_sessionOpen; }
  HttpRequestHolder* GetRequestHolder() { return &m_requestHolder; }

 private:
  WinHttpModule();
  ~WinHttpModule() override;
  WinHttpModule(const WinHttpModule&) = delete;
  WinHttpModule& operator=(const WinHttpModule&) = delete;

  static localcache::ILocalCache* OpenOneCache(const char* relativePath);

  WinHttpSession m_session;
  HttpRequestHolder m_requestHolder;
  CRITICAL_SECTION m_lock;
  bool m_sessionOpen = false;
  localcache::ILocalCache* m_dataCache = nullptr;     // owned; null when not open
  localcache::ILocalCache* m_dataTagCache = nullptr;  // owned; null when not open
};

}  // namespace winhttp

// Start and stop of the HTTP module for its callers (the download proxy).
bool InitializeWinHttp();
void DestroyWinHttp();
