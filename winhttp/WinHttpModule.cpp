/*
 * Keeps a process-wide WinHttpModule that GetInstance creates on first use. Initialize sets up the
 * config and policy managers, then StartModule opens both caches, the session and a timeout timer.
 * Destroy stops the module, which cancels requests, closes the session and caches and kills the
 * timer, then destroys the managers and deletes the module. The member methods check that they run
 * on the module's thread, and they change session and cache state under m_lock. The timer's
 * WM_TIMER reaches OnMessage, which asks the request holder to check for timeouts.
 */
#include "WinHttpModule.h"

#include <atomic>
#include <mutex>

#include "CriticalSectionLock.h"
#include "FileHelper.h"
#include "HttpPolicyManager.h"
#include "ResultCodes.h"
#include "Tracer.h"
#include "WinHttpConfigManager.h"

namespace winhttp {

namespace {

std::atomic<WinHttpModule*> g_instance{nullptr};
std::mutex g_instanceLock;

}  // namespace

WinHttpModule::WinHttpModule() {
  InitializeCriticalSection(&m_lock);
  TLOG(kTraceDebug, "this[%08x]", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(this)));
}

WinHttpModule::~WinHttpModule() {
  TLOG(kTraceDebug, "this[%08x]", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(this)));
  // Normally StopModule has run; this covers a module destroyed without it.
  localcache::DestroyLocalCache(m_dataCache);
  localcache::DestroyLocalCache(m_dataTagCache);
  DeleteCriticalSection(&m_lock);
}

WinHttpModule* WinHttpModule::GetInstance() {
  // The fast path reads without the lock; the second check under g_instanceLock makes two first
  // callers create only one module.
  WinHttpModule* module = g_instance.load();
  if (module) return module;
  std::lock_guard<std::mutex> guard(g_instanceLock);
  if (!g_instance.load()) g_instance.store(new WinHttpModule());
  return g_instance.load();
}

DWORD WinHttpModule::Initialize() {
  TRACE_SCOPE();
  WinHttpConfigManager::Initialize();
  HttpPolicyManager::Initialize();
  // Only StartModule's result is returned; the two manager initializers are not checked.
  return GetInstance()->StartModule();
}

void WinHttpModule::Destroy() {
  TRACE_SCOPE();
  std::lock_guard<std::mutex> guard(g_instanceLock);
  WinHttpModule* module = g_instance.load();
  // StopModule runs before the policy and config managers are destroyed and before the module is
  // deleted.
  if (module) module->StopModule();
  HttpPolicyManager::Destroy();
  WinHttpConfigManager::Destroy();
  delete module;
  g_instance.store(nullptr);
}

DWORD WinHttpModule::StartModule() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // The result is not checked: a cache that cannot be opened stays null, and the module starts
  // without it.
  OpenCache();
  const DWORD session = OpenSession();
  // kAlreadyInitialized counts as success, so a repeated start re-arms the timer; the result of
  // StartTimer is not checked.
  if (session == kOperationSuccess || session == kAlreadyInitialized) {
    StartTimer();
    return kOperationSuccess;
  }
  LOG_WARN("WinHttpModule::Initialize, failed to open session\n");
  return session;
}

void WinHttpModule::StopModule() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // Pending requests are cancelled before the session they belong to is closed.
  m_requestHolder.CancelAll();
  if (CloseSession() != kOperationSuccess) {
    LOG_WARN("WinHttpModule::Destory, failed to close session\n");
  }
  if (CloseCache() != kOperationSuccess) {
    LOG_WARN("WinHttpModule::Destory, failed to close cache\n");
  }
  StopTimer();
}

DWORD WinHttpModule::OpenSession() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  CriticalSectionLock lock(&m_lock);
  // m_sessionOpen stops the session from being initialized twice.
  if (m_sessionOpen) return kAlreadyInitialized;
  if (m_session.Initialize() != 0) return kOpenSessionFailed;
  m_sessionOpen = true;
  return kOperationSuccess;
}

DWORD WinHttpModule::CloseSession() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  CriticalSectionLock lock(&m_lock);
  const bool closed = m_session.Close();
  // The flag is cleared even when the close fails, so the next OpenSession tries a fresh
  // Initialize.
  m_sessionOpen = false;
  return closed ? kOperationSuccess : kOtherInternalError;
}

localcache::ILocalCache* WinHttpModule::OpenOneCache(const char* relativePath) {
  const std::u16string path = FileHelper::GetExecutablePath() + FileHelper::FromUtf8(relativePath);
  // The path is the executable directory plus the relative path, converted to native separators
  // and UTF-8; the result is null when the cache cannot be opened.
  return localcache::CreateLocalCache(FileHelper::ToUtf8(FileHelper::NativePath(path)));
}

DWORD WinHttpModule::OpenCache() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  CriticalSectionLock lock(&m_lock);
  // A second start keeps the caches it already has instead of leaking them.
  if (!m_dataCache) m_dataCache = OpenOneCache(kDataCachePath);
  if (!m_dataTagCache) m_dataTagCache = OpenOneCache(kDataTagCachePath);
  return kOperationSuccess;
}

DWORD WinHttpModule::CloseCache() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  CriticalSectionLock lock(&m_lock);
  // Both caches are destroyed even if the first one fails. The first failure wins: if data is
  // kQueryLocalCacheFailed and dataTag is 0, the result is kQueryLocalCacheFailed.
  const DWORD data = localcache::DestroyLocalCache(m_dataCache);
  const DWORD dataTag = localcache::DestroyLocalCache(m_dataTagCache);
  m_dataCache = nullptr;
  m_dataTagCache = nullptr;
  return data != kOperationSuccess ? data : dataTag;
}

bool WinHttpModule::StartTimer() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // Without a message window there is nowhere to deliver WM_TIMER, so the timer fails; a zero
  // return from SetTimer also means failure.
  if (!GetMessageWindow() ||
      SetTimer(GetMessageWindow(), kTimeoutTimerId, kTimeoutTimerPeriod, nullptr) == 0) {
    LOG_WARN("WinHttpModule::StartTimer, failed to set timer, error[%d]\n",
             static_cast<int>(GetLastError()));
    return false;
  }
  return true;
}

void WinHttpModule::StopTimer() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  if (GetMessageWindow()) KillTimer(GetMessageWindow(), kTimeoutTimerId);
}

LRESULT WinHttpModule::OnMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/,
                                 BOOL* /*handled*/) {
  if (message == WM_TIMER && wParam == kTimeoutTimerId) {
    // The current tick count is passed in. lParam and handled are ignored, and 0 is returned for
    // every message.
    m_requestHolder.CheckTimeout(GetTickCount64());
  }
  return 0;
}

}  // namespace winhttp

// Returns true only when StartModule returns 0.
bool InitializeWinHttp() { return winhttp::WinHttpModule::Initialize() == 0; }

void DestroyWinHttp() { winhttp::WinHttpModule::Destroy(); }
