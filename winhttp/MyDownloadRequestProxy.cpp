#include "MyDownloadRequestProxy.h"

#include <atomic>
#include <mutex>

#include "Tracer.h"
#include "WinHttpModule.h"

namespace ext_loader {

namespace {
std::atomic<CMyDownloadRequestProxy*> g_instance{nullptr};
std::mutex g_instanceLock;
}  // namespace

CMyDownloadRequestProxy* CMyDownloadRequestProxy::GetInstance() {
  CMyDownloadRequestProxy* proxy = g_instance.load();
  if (proxy) return proxy;
  std::lock_guard<std::mutex> guard(g_instanceLock);
  if (!g_instance.load()) g_instance.store(new CMyDownloadRequestProxy());
  return g_instance.load();
}

void CMyDownloadRequestProxy::DestroyInstance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  delete g_instance.exchange(nullptr);
}

CMyDownloadRequestProxy::CMyDownloadRequestProxy() {
  TRACE_SCOPE();
  // The module logs its own failures and keeps what it could open.
  InitializeWinHttp();
  m_client = new winhttp::HttpClient();
}

CMyDownloadRequestProxy::~CMyDownloadRequestProxy() {
  TRACE_SCOPE();
  delete m_client;
  DestroyWinHttp();
}

}  // namespace ext_loader
