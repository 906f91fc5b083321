/*
 * Creates a message-only window when constructed and subclasses it, so that WindowProcedure gets
 * its messages before the window's previous procedure does. WindowProcedure finds the object
 * through the pointer kept in GWLP_USERDATA. A kRunTaskMessage runs the ITask carried in wParam on
 * the window's own thread, and any other message goes to OnMessage. SendTask waits until the task
 * has run, while PostTask only queues it. The destructor puts the old procedure back before it
 * destroys the window.
 */
#include "WindowModel.h"

#include "Tracer.h"

CWindowModel::CWindowModel() { CreateMessageWindow(); }

CWindowModel::~CWindowModel() {
  VISTRA_CHECK_THREAD(m_threadChecker);
  if (!m_hMsgWnd) return;
  // The old procedure goes back first so that the messages sent during DestroyWindow cannot reach
  // OnMessage, because by this point the derived part of the object has already been destroyed.
  if (m_pPrevProc) {
    SetWindowLongPtrW(m_hMsgWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pPrevProc));
  }
  if (IsWindow(m_hMsgWnd)) DestroyWindow(m_hMsgWnd);
  m_hMsgWnd = nullptr;
}

void CWindowModel::CreateMessageWindow() {
  m_hMsgWnd = CreateWindowExW(0, u"Message", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                              nullptr);
  if (!m_hMsgWnd) {
    LOG_WARN("[!WM-CMW!] Create window failed. Error code: %d\n", static_cast<int>(GetLastError()));
    return;
  }
  // The pointer is stored before the procedure is swapped, so WindowProcedure can find the object
  // from the very first message it handles.
  SetWindowLongPtrW(m_hMsgWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // SetWindowLongPtrW returns 0 both when it fails and when the old value was 0, so only a last
  // error reset to zero here can tell the two cases apart.
  SetLastError(0);
  m_pPrevProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      m_hMsgWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWindowModel::WindowProcedure)));
  if (GetLastError() != 0) {
    LOG_WARN("[!WM-CMW!] SetWindowLongPtr failed. Error code: %d\n",
             static_cast<int>(GetLastError()));
  }
}

bool CWindowModel::SendTask(ITask* task) {
  SendMessageW(m_hMsgWnd, kRunTaskMessage, reinterpret_cast<WPARAM>(task), 0);
  return true;
}

bool CWindowModel::PostTask(ITask* task) {
  // Returns at once, so the task must stay alive until the owner thread's message loop dispatches
  // the message.
  PostMessageW(m_hMsgWnd, kRunTaskMessage, reinterpret_cast<WPARAM>(task), 0);
  return true;
}

LRESULT CWindowModel::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CWindowModel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  BOOL handled = FALSE;
  LRESULT result = 0;
  if (message == kRunTaskMessage) {
    // A null task is skipped, and handled stays FALSE, so the task message is also passed on to
    // the previous procedure.
    if (auto* task = reinterpret_cast<ITask*>(wParam)) task->Run();
  } else {
    result = self->OnMessage(message, wParam, lParam, &handled);
  }
  // OnMessage never claims a message, so the previous procedure always runs
  // and its answer is the one returned.
  if (!handled) return CallWindowProcW(self->m_pPrevProc, window, message, wParam, lParam);
  return result;
}
