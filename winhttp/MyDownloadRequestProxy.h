// Keeps the HTTP module up while the image loader needs it: construction
// starts it (InitializeWinHttp) and creates the HTTP client, destruction
// destroys the client and stops the module. Create and destroy on the
// module's thread (the host's UI thread).
#pragma once

#include "HttpClient.h"
#include "MultiSingleton.h"

namespace ext_loader {

class CMyDownloadRequestProxy : public CMultiSingleton<CMyDownloadRequestProxy> {
 public:
  // Created on first use (GetInstance) and destroyed by DestroyInstance.
  winhttp::HttpClient* GetClient() { return m_client; }

 private:
  friend class CMultiSingleton<CMyDownloadRequestProxy>;
  CMyDownloadRequestProxy();
  ~CMyDownloadRequestProxy();
  CMyDownloadRequestProxy(const CMyDownloadRequestProxy&) = delete;
  CMyDownloadRequestProxy& operator=(const CMyDownloadRequestProxy&) = delete;

  winhttp::HttpClient* m_client = nullptr;  // owned
};

}  // namespace ext_loader
