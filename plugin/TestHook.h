// Test hook of the plugin process: misbehaviour on purpose, so that the
// module's tests can drive every path (time-outs, lost plugin, every event).
//
// Off unless $VISTRA_PLUGIN_TEST_HOOK names options (comma-separated):
//   silent          answer no request
//   late=<ms>       delay every answer by <ms>
//   exit-on=<cmd>   exit at once (code 3) when request <cmd> arrives
//   emit-all        after the AttachReq, send every event kind once
//   emit-on-create  after answering a CreateControlReq, send the control's
//                   events once (all kinds but ShutdownEvent)
//   no-startup      never send the StartupEvent
//   bad-size        send every answer one byte short
//   call-limit=<ms> a page's call the host does not answer ends after <ms>
//                   (instead of 30 s)
// Unknown options are logged and ignored. Read once at start-up on the main
// thread; read-only afterwards.
#pragma once

#include <string>
#include <string_view>

#include "Win32.h"

struct TestHook {
  bool silent = false;
  DWORD lateMs = 0;
  UINT exitOnCommand = 0;  // 0: none
  bool emitAll = false;
  bool emitOnCreate = false;
  bool noStartup = false;
  bool badSize = false;
  UINT callLimitMs = 0;  // 0: the handler's own limit

  static constexpr int kExitOnCommandCode = 3;
  static constexpr const char* kVariable = "VISTRA_PLUGIN_TEST_HOOK";

  // Options from a comma-separated list. 'unknown' collects what was ignored.
  static TestHook Parse(std::string_view options, std::string* unknown = nullptr);
  // Options from the environment variable; all off when it is unset.
  static TestHook FromEnvironment(std::string* unknown = nullptr);

  bool Active() const {
    return silent || lateMs || exitOnCommand || emitAll || emitOnCreate || noStartup || badSize ||
           callLimitMs;
  }
};
