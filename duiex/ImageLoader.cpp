#include "ImageLoader.h"

#include <atomic>
#include <mutex>

#include "MyDownloadRequestPool.h"
#include "MyDownloadRequestProxy.h"
#include "Tracer.h"

namespace {
std::atomic<CImageLoader*> g_instance{nullptr};
std::mutex g_instanceLock;
}  // namespace

CImageLoader* CImageLoader::GetInstance() {
  CImageLoader* loader = g_instance.load();
  if (loader) return loader;
  std::lock_guard<std::mutex> guard(g_instanceLock);
  if (!g_instance.load()) g_instance.store(new CImageLoader());
  return g_instance.load();
}

void CImageLoader::DestroyInstance() {
  TRACE_SCOPE();
  std::lock_guard<std::mutex> guard(g_instanceLock);
  CImageLoader* loader = g_instance.exchange(nullptr);
  if (!loader) return;
  delete loader;
  // Taken down here, on the thread that brought them up, rather than at
  // process exit, when that thread's window may already be gone.
  ext_loader::CMyDownloadRequestPool::DestroyInstance();
  ext_loader::CMyDownloadRequestProxy::DestroyInstance();
}

CImageLoader::CImageLoader() {
  TRACE_SCOPE();
  ext_loader::CMyDownloadRequestProxy::GetInstance();
  m_pool = ext_loader::CMyDownloadRequestPool::GetInstance();
  m_pool->InitPool(kRequestPoolName);
}

CImageLoader::~CImageLoader() {
  TRACE_SCOPE();
  m_pool->Clear();
}
