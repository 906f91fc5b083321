/*
 * Loads each named library and resolves its CreateObject and ReleaseObject. A library is kept only
 * when both exports exist and CreateObject succeeds with a non-null object; otherwise it is freed
 * at once. Once all libraries are loaded, the kept objects are started and their handlers and
 * factories appended, in load order. stop undoes this in three passes: it stops every object, then
 * releases every object, then frees every library.
 */
#include "KrnModuleLoader.h"

#include "Tracer.h"

void CKrnModuleLoader::start(IKrnModuleRegister* moduleRegister, const ModuleList& names,
                             std::vector<IReceiveHandler*>& handlers,
                             std::vector<IMessageFactory*>& factories) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // With a null register nothing is loaded and the output vectors are left untouched.
  if (!moduleRegister) return;
  for (const std::u16string& name : names) {
    if (name.empty()) continue;
    TLOGW(kTraceDebug, u"[!WU-KML-S!] Load library:%s", name.c_str());
    HMODULE module = LoadLibraryW(name.c_str());
    if (!module) {
      TLOGW(kTraceError, u"[!WU-KML-S!] Load library failed,%s", name.c_str());
      continue;
    }
    TLOGW(kTraceDebug, u"[!WU-KML-S!] Load library,%s,%08x", name.c_str(),
          static_cast<unsigned>(reinterpret_cast<UINT_PTR>(module)));
    LoadedModule loaded{
        module, ProcAs<KrnCreateObjectFunction>(GetProcAddress(module, "CreateObject")),
        ProcAs<KrnReleaseObjectFunction>(GetProcAddress(module, "ReleaseObject")), nullptr};
    if (!loaded.create || !loaded.release || !loaded.create(&loaded.object) || !loaded.object) {
      FreeLibrary(module);
      continue;
    }
    m_modules.push_back(loaded);
  }
  // Starting waits until loading ends, and a library that fails to load never prevents the others
  // from loading.
  for (const LoadedModule& loaded : m_modules) {
    loaded.object->Start(moduleRegister);
    handlers.push_back(loaded.object->GetReceiveHandler());
    factories.push_back(loaded.object->GetMessageFactory());
  }
}

void CKrnModuleLoader::stop() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // Every object is stopped before any is released, and every library stays loaded until all
  // objects are released.
  for (const LoadedModule& loaded : m_modules) {
    if (!loaded.object) continue;
    LOG_DEBUG("[!WU-KML-SP!] module[%08x]",
              static_cast<unsigned>(reinterpret_cast<UINT_PTR>(loaded.module)));
    loaded.object->Stop();
  }
  for (LoadedModule& loaded : m_modules) {
    if (!loaded.object || !loaded.release) continue;
    LOG_DEBUG("[!WU-KML-SP!] module[%08x] release[%08x]",
              static_cast<unsigned>(reinterpret_cast<UINT_PTR>(loaded.module)),
              static_cast<unsigned>(reinterpret_cast<UINT_PTR>(loaded.release)));
    loaded.release(loaded.object);
    loaded.object = nullptr;
  }
  for (const LoadedModule& loaded : m_modules) {
    const auto handle = static_cast<unsigned>(reinterpret_cast<UINT_PTR>(loaded.module));
    LOG_DEBUG("[!WU-KML-SP!] release module[%08x]", handle);
    FreeLibrary(loaded.module);
    LOG_DEBUG("[!WU-KML-SP!] release module success [%08x]", handle);
  }
  m_modules.clear();
}
