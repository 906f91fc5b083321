// The module's image loader. Its construction brings up the HTTP module
// (through the download proxy) and the download request pool; its
// destruction takes them down again in reverse order.
//
// Create with GetInstance and destroy with DestroyInstance on the host's UI
// thread (Init / Uninit of the module object): the HTTP module's window and
// timer belong to the thread that creates the loader.
#pragma once

namespace ext_loader {
class CMyDownloadRequestPool;
}

class CImageLoader {
 public:
  static constexpr const char* kRequestPoolName = "ImageDownload";

  // Created on first call under a lock of its own; a call after
  // DestroyInstance creates it again.
  static CImageLoader* GetInstance();
  // Destroys the loader, then the download pool and the download proxy
  // (which stops the HTTP module). Does nothing when there is no loader.
  static void DestroyInstance();

  ext_loader::CMyDownloadRequestPool* GetDownloadPool() const { return m_pool; }

 private:
  CImageLoader();
  ~CImageLoader();
  CImageLoader(const CImageLoader&) = delete;
  CImageLoader& operator=(const CImageLoader&) = delete;

  ext_loader::CMyDownloadRequestPool* m_pool = nullptr;  // not owned
};
