/*
 * Runs the plugin process. It reads the command line and test hook, requires a living parent
 * process, and picks a browser engine. It then builds a message-only window with a PluginNode and
 * a PluginRequestHandler and runs the MainLoop. Each message posted to the window owns an
 * INMessage, and the loop ends on a shutdown request or when a timer finds the parent gone.
 * Teardown closes the handler first, then the node, leftover messages and the window.
 */
#include "PluginApp.h"

#include <cstdio>
#include <memory>

#include "BuiltinEngine.h"
#include "PluginNode.h"
#include "PluginRequestHandler.h"
#include "ProcessUtil.h"
#include "TestHook.h"
#include "Tracer.h"

namespace {

std::string ValueOf(const std::string& argument, const char* prefix) {
  const std::string text(prefix);
  return argument.compare(0, text.size(), text) == 0 ? argument.substr(text.size()) : std::string();
}

bool HasPrefix(const std::string& argument, const char* prefix) {
  // rfind starting at position 0 only tests the start of the argument.
  return argument.rfind(prefix, 0) == 0;
}

// Frees the messages still queued for the main window when the loop ends.
void DropQueuedMessages(HWND window) {
  MSG message{};
  while (PeekMessageW(&message, window, PluginNode::kMessageReceived, PluginNode::kMessageReceived,
                      PM_REMOVE)) {
    // Each such message owns an INMessage through lParam, as in Run's handler, so leftovers are
    // deleted here.
    delete reinterpret_cast<INMessage*>(message.lParam);
  }
}

// Any result other than WAIT_TIMEOUT counts as gone, including a failed wait.
bool ParentGone(HANDLE parent) { return WaitForSingleObject(parent, 0) != WAIT_TIMEOUT; }

std::string VariableValue(const char* name) {
  char buffer[256] = {};
  const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  // Empty when the variable is unset or empty, or when it needs 256 bytes or more; in that last
  // case the returned length is the size needed, not a copy.
  return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

}  // namespace

PluginCommandLine PluginCommandLine::Parse(const std::vector<std::string>& arguments) {
  PluginCommandLine line;
  for (const std::string& argument : arguments) {
    // Unknown arguments are skipped, and a repeated option keeps its last value.
    if (HasPrefix(argument, "-Rpt="))
      line.reportUrl = ValueOf(argument, "-Rpt=");
    else if (HasPrefix(argument, "-AppId="))
      line.appId = ValueOf(argument, "-AppId=");
    else if (HasPrefix(argument, "-AppVer="))
      line.appVersion = ValueOf(argument, "-AppVer=");
  }
  return line;
}

std::string PluginApp::GroupName(DWORD processId) {
  char name[16] = {};
  // For example, process 1234 gives GROUP0000001234; its 15 characters plus the NUL fill the
  // buffer exactly.
  std::snprintf(name, sizeof name, "GROUP%010u", static_cast<unsigned>(processId));
  return name;
}

DWORD PluginApp::ParentProcessId(DWORD processId) {
  return CProcessUtil::GetParentProcessId(processId);
}

std::unique_ptr<IBrowserEngine> PluginApp::MakeEngine(MainLoop::IterationGuard& guard) {
  const std::string wanted = VariableValue(kEngineVariable);
  // An unknown value is logged and then treated as no choice.
  if (!wanted.empty() && wanted != "webkit" && wanted != "builtin") {
    LOG_WARN("PA -- me -- %s=%s is no engine; choosing by the display", kEngineVariable,
             wanted.c_str());
  }
  // WebKit is tried when asked for, or when the built-in engine was not chosen and DISPLAY is set;
  // for example, an unset variable with DISPLAY=:0 tries WebKit.
  const bool tryWebKit =
      wanted == "webkit" || (wanted != "builtin" && !VariableValue("DISPLAY").empty());
  if (tryWebKit) {
    std::unique_ptr<WebKitEngine> webkit =
        WebKitEngine::Create(PluginFolders::Prepare(), WebKitOptions());
    if (webkit) {
      // The WebKit engine's guard reaches the main loop through this out parameter.
      guard = webkit->LoopGuard();
      return webkit;
    }
    LOG_ERROR("[!PL-PA-ME!] WebKit engine unavailable; the built-in engine serves");
  }
  return std::make_unique<BuiltinEngine>();
}

WebKitEngine::Options PluginApp::WebKitOptions() {
  WebKitEngine::Options options;
  const std::string tuning = VariableValue(kWebKitVariable);
  // Plain substring tests: for example, "shared-process,gl" turns on both the shared process and
  // hardware acceleration.
  options.processModel = tuning.find("shared-process") != std::string::npos
                             ? WebKitEngine::ProcessModel::kSharedProcess
                             : WebKitEngine::ProcessModel::kProcessPerView;
  options.hardwareAcceleration = tuning.find("gl") != std::string::npos;
  return options;
}

int PluginApp::Run(const std::vector<std::string>& arguments) {
  std::string line = "zellplugin";
  for (const std::string& argument : arguments) line += " " + argument;
  LOG_WARN("PA -- r -- command line: %s", line.c_str());
  const PluginCommandLine commandLine = PluginCommandLine::Parse(arguments);
  LOG_INFO("PA -- r -- report [%s] app id [%s] version [%s]", commandLine.reportUrl.c_str(),
           commandLine.appId.c_str(), commandLine.appVersion.c_str());

  std::string unknownOptions;
  const TestHook hook = TestHook::FromEnvironment(&unknownOptions);
  if (!unknownOptions.empty())
    LOG_WARN("PA -- r -- test hook: ignored [%s]", unknownOptions.c_str());
  if (hook.Active()) LOG_WARN("PA -- r -- test hook active");

  const DWORD parentId = ParentProcessId(GetCurrentProcessId());
  HANDLE parent = parentId ? OpenProcess(SYNCHRONIZE, FALSE, parentId) : nullptr;
  // A parent id of 0, a process that cannot be opened, or one that has already ended all stop here
  // with exit code 1.
  if (!parent || ParentGone(parent)) {
    LOG_ERROR("[!PL-PA-R!] parent process %u is not running", parentId);
    if (parent) CloseHandle(parent);
    return 1;
  }
  // The module that launched us runs its node in the group of its own
  // parent: our grandparent. We join that group, so the module finds our node
  // by id in its own node table; without a grandparent, our parent's group.
  const DWORD grandparentId = ParentProcessId(parentId);
  const std::string parentGroup = GroupName(parentId);
  const std::string group = grandparentId ? GroupName(grandparentId) : parentGroup;

  // The engine first: GTK must own its display before the platform opens its
  // own, and the environment it needs is set before any thread starts.
  MainLoop::IterationGuard guard;
  std::unique_ptr<IBrowserEngine> engine = MakeEngine(guard);
  LOG_WARN("PA -- r -- engine: %s", engine->Name());

  MainLoop loop;
  loop.SetIterationGuard(guard);
  HWND window = CreateWindowExW(0, u"Message", u"VistraPluginMain", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, nullptr, nullptr);
  if (!window || !loop.Ready()) {
    LOG_FAULT("[!PL-PA-R!] main window failed,code = %u", GetLastError());
    if (window) DestroyWindow(window);
    CloseHandle(parent);
    return 1;
  }
  auto node = std::make_unique<PluginNode>(window, group);
  auto handler = std::make_unique<PluginRequestHandler>(*node, hook, *engine);
  // On failure the handler goes before the window, the same order as the normal teardown.
  if (!node->Start()) {
    handler.reset();
    DestroyWindow(window);
    CloseHandle(parent);
    return 1;
  }
  if (hook.noStartup) {
    LOG_WARN("PA -- r -- test hook: no startup event");
  } else {
    // The startup event goes to the parent's own group, while the node joined group, which may be
    // the grandparent's.
    node->SendStartup(parentGroup);
  }
  // The parent is polled every kParentCheckPeriodMs; the check runs in the message handler below.
  SetTimer(window, kParentCheckTimer, kParentCheckPeriodMs, nullptr);

  loop.SetMessageHandler([&](const MSG& message) {
    if (message.hwnd == window && message.message == PluginNode::kMessageReceived) {
      // unique_ptr frees the INMessage after Handle, even when a shutdown follows.
      std::unique_ptr<INMessage> received(reinterpret_cast<INMessage*>(message.lParam));
      handler->Handle(*received);
      // Quit lets the current message finish; the loop then returns and teardown starts.
      if (handler->ShutdownRequested()) loop.Quit();
    } else if (message.hwnd == window && message.message == WM_TIMER &&
               message.wParam == kParentCheckTimer) {
      if (ParentGone(parent)) {
        LOG_WARN("PA -- r -- parent process %u ended; leaving", parentId);
        loop.Quit();
      }
    } else {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  });
  loop.Run();

  KillTimer(window, kParentCheckTimer);
  handler.reset();  // every control and its page closes
  // The node stops only after the handler is gone; messages it queued in the meantime are freed
  // next by DropQueuedMessages.
  node->Stop();
  DropQueuedMessages(window);
  node.reset();
  DestroyWindow(window);
  CloseHandle(parent);
  LOG_WARN("PA -- r -- plugin ends");
  return 0;
}
