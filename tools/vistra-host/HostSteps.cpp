/*
 * Drives the module's lifecycle from the host: it loads the DLL, resolves CreateObject and
 * ReleaseObject, and calls the object's Init, Start, Stop and Uninit before releasing the object
 * and freeing the library. The three Run methods share this sequence, and RunRoundTrips and
 * RunPage add plugin work between Start and Stop. Each step prints its result through Report, and
 * the teardown steps still run after an earlier step has failed.
 */
#include "HostSteps.h"

#include <cstdio>
#include <filesystem>

#include "PluginRoundTrip.h"
#include "TextConvert.h"

namespace {

std::string ExecutableDirectory() {
  char path[4096] = {};
  // Keeps the path up to and including its last separator so a file name can be appended. A path
  // with no separator yields an empty string.
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string directory(path, length);
  const size_t slash = directory.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : directory.substr(0, slash + 1);
}

}  // namespace

HostSteps::HostSteps(std::string modulePath) : m_modulePath(std::move(modulePath)) {
  if (m_modulePath.empty()) m_modulePath = ExecutableDirectory() + "Vistra.dll";
}

HostSteps::~HostSteps() {
  // The object is released before the library is freed, since m_release points into that library.
  if (m_webUI) Release();
  Unload();
}

bool HostSteps::Report(const char* step, bool ok) {
  std::printf("%s: %s\n", step, ok ? "ok" : "FAILED");
  std::fflush(stdout);
  return ok;
}

bool HostSteps::Load() {
  m_library = LoadLibraryW(Utf8ToUtf16(m_modulePath).c_str());
  if (!m_library) {
    std::printf("load %s: FAILED (error %u)\n", m_modulePath.c_str(),
                static_cast<unsigned>(GetLastError()));
    return false;
  }
  m_create = ProcAs<CreateObjectFunction>(GetProcAddress(m_library, "CreateObject"));
  m_release = ProcAs<ReleaseObjectFunction>(GetProcAddress(m_library, "ReleaseObject"));
  return Report("load module", m_create && m_release);
}

bool HostSteps::Create() {
  // Success needs both a true return and a non-null object.
  const bool ok = m_create(&m_webUI) && m_webUI;
  return Report("CreateObject", ok);
}

bool HostSteps::InitAndStart() {
  // Both steps run and print even when Init fails, since each is evaluated before the results are
  // combined.
  const bool init = Report("Init", m_webUI->Init(1, nullptr, 0));
  const bool start = Report("Start", m_webUI->Start(nullptr, nullptr));
  return init && start;
}

bool HostSteps::StopAndUninit() {
  const bool stop = Report("Stop", m_webUI->Stop());
  const bool uninit = Report("Uninit", m_webUI->Uninit());
  return stop && uninit;
}

bool HostSteps::Release() {
  const bool ok = m_release(m_webUI);
  // m_webUI is cleared even when ReleaseObject fails, so the destructor does not release the
  // object a second time.
  m_webUI = nullptr;
  return Report("ReleaseObject", ok);
}

void HostSteps::Unload() {
  if (m_library) FreeLibrary(m_library);
  m_library = nullptr;
}

bool HostSteps::RunLifecycle() {
  if (!Load() || !Create()) return false;
  bool ok = InitAndStart();
  // The call comes first in each && so that teardown still runs after a failed start; "ok &&
  // StopAndUninit()" would skip it.
  ok = StopAndUninit() && ok;
  ok = Release() && ok;
  Unload();
  return ok;
}

bool HostSteps::RunRoundTrips(int count) {
  if (!Load() || !Create()) return false;
  bool ok = InitAndStart();
  PluginRoundTrip roundTrip(m_webUI->GetCommunicator());
  ok = roundTrip.AskCloseAndTime("first request (launch, attach, answer)") && ok;
  // count numbered requests follow the first one, and the loop stops at the first failure; with
  // count 0 only the first request is timed.
  for (int i = 1; ok && i <= count; ++i) {
    const std::string label = "request " + std::to_string(i);
    ok = roundTrip.AskCloseAndTime(label.c_str());
  }
  ok = StopAndUninit() && ok;
  ok = Release() && ok;
  Unload();
  return ok;
}

bool HostSteps::RunPage(const std::string& target) {
  std::string url = target;
  if (url.find("://") == std::string::npos && url != "about:blank") {
    std::error_code error;
    url = "file://" + std::filesystem::absolute(target, error).string();
  }
  // A failed Load or Create returns at once, and the destructor then frees whatever was loaded.
  if (!Load() || !Create()) return false;
  bool ok = InitAndStart();
  PluginRoundTrip roundTrip(m_webUI->GetCommunicator());
  ok = roundTrip.ShowPage(Utf8ToUtf16(url)) && ok;
  ok = StopAndUninit() && ok;
  ok = Release() && ok;
  Unload();
  return ok;
}
