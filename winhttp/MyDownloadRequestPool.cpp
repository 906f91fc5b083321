/*
 * Wraps one CRequestPool so that each naming, adding, clearing or removing call runs between Lock
 * and Unlock. An auto-reset event stands in for a mutex, and every public method takes it around
 * exactly one pool call.
 */
#include "MyDownloadRequestPool.h"

#include "Tracer.h"

namespace ext_loader {

CMyDownloadRequestPool::CMyDownloadRequestPool() {
  // Auto-reset (FALSE) and initially signalled (TRUE): the first wait passes and resets the event,
  // so only one caller gets past Lock until Unlock signals it again.
  m_lockEvent = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  if (!m_lockEvent) {
    LOG_WARN("CMyDownloadRequestPool, failed to create lock event, error[%d]\n",
             static_cast<int>(GetLastError()));
  }
}

CMyDownloadRequestPool::~CMyDownloadRequestPool() {
  if (m_lockEvent) CloseHandle(m_lockEvent);
}

// Without its event the pool still works: CRequestPool locks every call.
void CMyDownloadRequestPool::Lock() {
  if (m_lockEvent) WaitForSingleObject(m_lockEvent, INFINITE);
}

void CMyDownloadRequestPool::Unlock() {
  if (m_lockEvent) SetEvent(m_lockEvent);
}

void CMyDownloadRequestPool::InitPool(const std::string& name) {
  Lock();
  m_pool.Init(name);
  Unlock();
}

bool CMyDownloadRequestPool::AddRequest(const std::string& url) {
  Lock();
  const bool added = m_pool.Add(url);
  Unlock();
  return added;
}

void CMyDownloadRequestPool::Clear() {
  Lock();
  m_pool.Clear();
  Unlock();
}

void CMyDownloadRequestPool::OnImageDownloaded(const std::string& url, DWORD result) {
  Lock();
  m_pool.Remove(url);
  Unlock();
  // The failure log is written after Unlock, so logging never holds the lock.
  if (result != 0) LOG_INFO("CMyDownloadRequestPool, download failed, code[%08x]\n", result);
}

}  // namespace ext_loader
