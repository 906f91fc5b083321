/*
 * Keeps one instance in an atomic pointer. Initialize and Destroy serialise on g_instanceLock,
 * while GetInstance reads the pointer without locking. The storage path is cached under the
 * instance's own mutex.
 */
#include "WinHttpConfigManager.h"

#include <atomic>

#include "FileHelper.h"
#include "Tracer.h"

namespace winhttp {

namespace {
std::atomic<WinHttpConfigManager*> g_instance{nullptr};
std::mutex g_instanceLock;
}  // namespace

WinHttpConfigManager* WinHttpConfigManager::Initialize() {
  TRACE_SCOPE();
  std::lock_guard<std::mutex> guard(g_instanceLock);
  // A second Initialize returns the existing instance instead of creating another.
  if (!g_instance.load()) g_instance.store(new WinHttpConfigManager());
  return g_instance.load();
}

WinHttpConfigManager* WinHttpConfigManager::GetInstance() { return g_instance.load(); }

void WinHttpConfigManager::Destroy() {
  TRACE_SCOPE();
  std::lock_guard<std::mutex> guard(g_instanceLock);
  // exchange clears the pointer before the delete, so GetInstance afterwards returns null.
  delete g_instance.exchange(nullptr);
}

std::u16string WinHttpConfigManager::GetLocalStoragePath() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_localStoragePath.empty()) return m_localStoragePath;
  const std::u16string path = FileHelper::GetExecutablePath() + u"LocalStorage";
  // m_lock is held across the file-system calls, so two threads cannot both try to create the
  // folder.
  if (FileHelper::CheckFileExist(path) || FileHelper::CreateDirectoryW(path)) {
    m_localStoragePath = path;
  }
  return m_localStoragePath;
}

}  // namespace winhttp
