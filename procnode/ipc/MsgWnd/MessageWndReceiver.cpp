/*
 * Runs a message-only window on its own thread and turns what reaches the window into MessageBase
 * events. Start spawns ServiceProc, which creates the window, points its procedure at MessageProc
 * and signals the start event that Start waits on. Other threads reach the window through
 * SendMessage, PostMessage and the timer and listen-port calls, which all marshal onto the window
 * thread. There Dispatch hands each event to OnReceiveMessage and deletes it. Stop posts WM_QUIT
 * and joins the thread, which clears the window handle and the listening flag on its way out.
 */
#include "MessageWndReceiver.h"

#include <system_error>

#include <cstdio>
#include <string>

#include "SharedDataUtil.h"
#include "Tracer.h"
#include "ipc/IPCChannel.h"

namespace {

// How long Start waits for the window thread to report, in milliseconds.
constexpr DWORD kStartWaitMs = 3000;

// A name unique per call, built from a fresh GUID, the process and thread ids and the current
// time.
std::u16string WindowName() {
  GUID guid = {};
  CoCreateGuid(&guid);
  char name[MAX_PATH];
  std::snprintf(name, sizeof name,
                "TARNZEL-LINKMESHLIB-%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X-%08X-%08X-%08X",
                guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7],
                GetCurrentProcessId(), GetCurrentThreadId(), timeGetTime());
  // Widened byte by byte, which holds because the formatted name is ASCII only.
  return std::u16string(name, name + std::char_traits<char>::length(name));
}

}  // namespace

CMessageWndReceiver::~CMessageWndReceiver() {
  // Stop joins the thread before the events it may still signal are closed.
  Stop();
  if (m_hStartEvent != nullptr) CloseHandle(m_hStartEvent);
  if (m_hStopEvent != nullptr) CloseHandle(m_hStopEvent);
}

// Returns 0 for every event; Dispatch deletes the event afterwards.
LRESULT CMessageWndReceiver::OnReceiveMessage(MessageBase*) {
  LOG_WARN("[!IPC-MWR-ORM!] Not impl");
  return 0;
}

bool CMessageWndReceiver::Start() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  // A second Start spawns nothing and only reports whether the window exists, even when the
  // earlier start failed.
  if (m_thread.joinable()) return m_hWnd != nullptr;
  if (m_hStartEvent != nullptr) CloseHandle(m_hStartEvent);
  // Auto-reset, so one SetEvent releases the single wait below.
  m_hStartEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  try {
    m_thread = std::thread([this] { ServiceProc(); });
  } catch (const std::system_error& error) {
    // No thread could be had (limits, memory): a failed start, not an abort.
    LOG_ERROR("[!P-MWR-S!] _beginthread failed,code = %d", error.code().value());
    return false;
  }
  // On timeout the thread keeps running and stays joinable, so Stop or the destructor still joins
  // it.
  if (WaitForSingleObject(m_hStartEvent, kStartWaitMs) == WAIT_TIMEOUT) {
    LOG_WARN("[!P-MWR-S!] wait start event time out,%08x", HandleToValue(m_hWnd));
    return false;
  }
  // m_hWnd is set before the event is signalled, so null here means the window could not be
  // created.
  return m_hWnd != nullptr;
}

void CMessageWndReceiver::ServiceProc() {
  // Recorded first so that Stop can reach the thread with PostThreadMessageW even without a
  // window.
  m_threadId = GetCurrentThreadId();
  const std::u16string name = WindowName();
  HWND window = CreateWindowExW(0, u"Message", name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  if (window == nullptr) {
    LOG_WARN("[!P-MWR-SP!] CreateWindow failed,code = %d", static_cast<int>(GetLastError()));
    // Signals anyway so that Start does not wait out the full timeout.
    SetEvent(m_hStartEvent);
    return;
  }
  // Stored before the procedure is swapped, so MessageProc finds the receiver from the first
  // message it handles.
  SetWindowLongPtrW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_oldProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageProc)));
  m_hWnd = window;
  SetEvent(m_hStartEvent);

  MSG message;
  // GetMessageW returns 0 on WM_QUIT and -1 on error; both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  // The old procedure is restored before the window is destroyed, so teardown messages no longer
  // reach this object.
  SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_oldProc));
  if (IsWindow(window)) DestroyWindow(window);
  m_hWnd = nullptr;
  // After a restart, copy data is refused again until a port is added.
  m_bListening = false;
  if (m_hStopEvent != nullptr) SetEvent(m_hStopEvent);
}

void CMessageWndReceiver::Stop() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  if (!m_thread.joinable()) return;
  if (m_hStopEvent != nullptr) CloseHandle(m_hStopEvent);
  // A fresh auto-reset event for ServiceProc to signal as it finishes.
  m_hStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The thread id serves too when the window was never made.
  if (m_hWnd == nullptr || !PostMessageW(m_hWnd, WM_QUIT, 0, 0)) {
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
  }
  // Waits for ServiceProc to return, so the window is gone by the time Stop returns.
  m_thread.join();
}

bool CMessageWndReceiver::StartTimer(UINT timerId, UINT periodMs) {
  HWND window = m_hWnd;
  if (window == nullptr) return false;
  // Sent rather than posted, so SetTimer runs on the window thread that owns the timers. The
  // offset moves caller ids to kTimerIdOffset or above, which the WM_TIMER case relies on.
  return SendMessageW(window, kMsgStartTimer, timerId + kTimerIdOffset, periodMs) != 0;
}

bool CMessageWndReceiver::StopTimer(UINT timerId) {
  HWND window = m_hWnd;
  if (window == nullptr) return false;
  return SendMessageW(window, kMsgStopTimer, timerId + kTimerIdOffset, 0) != 0;
}

bool CMessageWndReceiver::AddListenPort(DWORD port) {
  // Succeeds only when MessageProc returns 0, which happens only if port equals this window's
  // handle value.
  return m_hWnd != nullptr && SendMessageW(m_hWnd, kMsgAddListenPort, port, 0) == 0;
}

bool CMessageWndReceiver::RemoveListenPort(DWORD port) {
  return m_hWnd != nullptr && SendMessageW(m_hWnd, kMsgRemoveListenPort, port, 0) == 0;
}

LRESULT CMessageWndReceiver::SendMessage(MessageBase* event) {
  if (m_hWnd == nullptr) {
    delete event;
    return 0;
  }
  // Blocks until the window thread has dispatched and deleted the event; without a window the
  // event is deleted here and 0 is returned.
  return SendMessageW(m_hWnd, kMsgInternalEvent, reinterpret_cast<WPARAM>(event), 0);
}

bool CMessageWndReceiver::PostMessage(MessageBase* event) {
  if (m_hWnd != nullptr &&
      PostMessageW(m_hWnd, kMsgInternalEvent, reinterpret_cast<WPARAM>(event), 0)) {
    return true;
  }
  // A failed post never delivers the event, so it is deleted here; the caller gives up ownership
  // either way.
  delete event;
  return false;
}

LRESULT CMessageWndReceiver::Dispatch(MessageBase* event) {
  const LRESULT result = OnReceiveMessage(event);
  delete event;
  return result;
}

LRESULT CMessageWndReceiver::OnCopyData(const COPYDATASTRUCT* copyData) {
  // Data that arrives before AddListenPort succeeds is dropped with 0; malformed data returns -1.
  if (!m_bListening) {
    LOG_WARN("[!IPC-MWR-ORCD!] Not Star");
    return 0;
  }
  // cbData 0 with a null pointer is allowed and becomes an empty event.
  if (copyData == nullptr || copyData->cbData >= kPacketLimit ||
      (copyData->cbData > 0 && copyData->lpData == nullptr)) {
    LOG_WARN("[!IPC-MWR-ORCD!] Invalid data,%08x,%u", PointerBits(copyData),
             copyData == nullptr ? 0u : copyData->cbData);
    return -1;
  }
  // Copied into the event inside this handler, since WM_COPYDATA data is valid only while the
  // message is being processed; dispatched at once on this thread.
  return Dispatch(
      new MessageReceiveData(copyData->lpData, copyData->cbData, HandleToValue(m_hWnd)));
}

LRESULT CMessageWndReceiver::MessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until ServiceProc stores the receiver, so earlier messages get default handling.
  auto* self = reinterpret_cast<CMessageWndReceiver*>(GetWindowLongPtrW(window, GWL_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case kMsgInternalEvent:
      return self->Dispatch(reinterpret_cast<MessageBase*>(wParam));
    case kMsgAddListenPort:
    case kMsgRemoveListenPort: {
      const bool add = message == kMsgAddListenPort;
      // Only the window's own handle value is accepted as a port; any other value returns -1,
      // which AddListenPort and RemoveListenPort read as failure.
      if (static_cast<DWORD>(wParam) != HandleToValue(window)) {
        if (add) {
          LOG_WARN("[!IPC-MWR-OALP!] Invalid Data,%08x,%08x", static_cast<unsigned>(wParam),
                   HandleToValue(window));
        } else {
          LOG_WARN("[!IPC-MWR-ORLP!] Invalid Data,%08x,%08x", static_cast<unsigned>(wParam),
                   HandleToValue(window));
        }
        return -1;
      }
      self->m_bListening = add;
      return 0;
    }
    case kMsgStartTimer:
      return SetTimer(window, wParam, static_cast<UINT>(lParam), nullptr) != 0;
    case kMsgStopTimer:
      return KillTimer(window, wParam) != 0;
    case WM_COPYDATA:
      return self->OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_TIMER:
      // Ids below the offset did not come from StartTimer and are ignored; other ids come back as
      // the caller's original, so kTimerIdOffset + 3 arrives as 3.
      if (wParam < kTimerIdOffset) return 0;
      return self->Dispatch(new MessageTimer(static_cast<UINT>(wParam - kTimerIdOffset)));
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
