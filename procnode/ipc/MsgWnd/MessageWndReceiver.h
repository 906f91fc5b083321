// A node's receiver: a service thread with a message-only window whose
// handle value is the node's port. Packets (WM_COPYDATA), timers and
// in-process events are all handled on that thread, one at a time.
//
// Threads: Start/Stop from the owner's thread. StartTimer, StopTimer,
// AddListenPort, RemoveListenPort, SendMessage and PostMessage from any
// thread. OnReceiveMessage runs on the service thread only.
#pragma once

#include <atomic>
#include <thread>

#include "MessageBase.h"
#include "ThreadChecker.h"
#include "Win32.h"

// Window messages of the receiver window.
constexpr UINT kMsgInternalEvent = 2024;
constexpr UINT kMsgAddListenPort = 3024;
constexpr UINT kMsgRemoveListenPort = 3025;
// Timers belong to the window's own thread; other threads ask it with these.
constexpr UINT kMsgStartTimer = 3026;  // wParam: window timer id, lParam: period
constexpr UINT kMsgStopTimer = 3027;   // wParam: window timer id
// Timer ids below this are the window's own; callers' ids are offset by it.
constexpr UINT kTimerIdOffset = 1000;

class CMessageWndReceiver {
 public:
  CMessageWndReceiver() = default;
  // Handles an event on the service thread; the caller deletes the event.
  virtual LRESULT OnReceiveMessage(MessageBase* event);
  virtual ~CMessageWndReceiver();
  CMessageWndReceiver(const CMessageWndReceiver&) = delete;
  CMessageWndReceiver& operator=(const CMessageWndReceiver&) = delete;

  bool Start();
  void Stop();
  bool StartTimer(UINT timerId, UINT periodMs);
  bool StopTimer(UINT timerId);
  bool AddListenPort(DWORD port);
  bool RemoveListenPort(DWORD port);
  // Takes ownership of 'event': handled and deleted on the service thread.
  LRESULT SendMessage(MessageBase* event);
  bool PostMessage(MessageBase* event);

  HWND Window() const { return m_hWnd; }
  bool IsListening() const { return m_bListening; }

 private:
  static LRESULT MessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void ServiceProc();
  LRESULT OnCopyData(const COPYDATASTRUCT* copyData);
  LRESULT Dispatch(MessageBase* event);

  std::atomic<HWND> m_hWnd = nullptr;
  HANDLE m_hStartEvent = nullptr;
  HANDLE m_hStopEvent = nullptr;
  std::atomic<bool> m_bListening = false;
  WNDPROC m_oldProc = nullptr;
  std::atomic<DWORD> m_threadId = 0;
  std::thread m_thread;
  VISTRA_THREAD_CHECKER(m_threadChecker);
};
