#include "MyDownloadRequestProxy.h"

#include "Tracer.h"
#include "WinHttpModule.h"

namespace ext_loader {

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
