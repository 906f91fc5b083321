// The image loader's pool of pending downloads. The module issues no
// downloads, so the pool stays empty unless a caller adds to it. Any thread:
// the pool is guarded by an auto-reset event used as a lock.
#pragma once

#include <string>

#include "MultiSingleton.h"
#include "RequestPool.h"
#include "Win32.h"

namespace ext_loader {

class IImageManagerCallback {
 public:
  virtual ~IImageManagerCallback() = default;
  // A download finished (result 0) or failed; its URL leaves the pool.
  virtual void OnImageDownloaded(const std::string& url, DWORD result) = 0;
};

class CMyDownloadRequestPool : public IImageManagerCallback,
                               public CMultiSingleton<CMyDownloadRequestPool> {
 public:
  // Created on first use (GetInstance) and destroyed by DestroyInstance.
  // Names the request pool and empties it.
  void InitPool(const std::string& name);
  // False when the URL is already pending.
  bool AddRequest(const std::string& url);
  void Clear();
  const CRequestPool& GetRequestPool() const { return m_pool; }

  void OnImageDownloaded(const std::string& url, DWORD result) override;

 private:
  friend class CMultiSingleton<CMyDownloadRequestPool>;
  CMyDownloadRequestPool();
  ~CMyDownloadRequestPool() override;
  CMyDownloadRequestPool(const CMyDownloadRequestPool&) = delete;
  CMyDownloadRequestPool& operator=(const CMyDownloadRequestPool&) = delete;

  void Lock();
  void Unlock();

  CRequestPool m_pool;
  HANDLE m_lockEvent = nullptr;  // signalled = free
};

}  // namespace ext_loader
