// A hidden message-only window on the creating thread, subclassed so that
// its messages reach OnMessage and tasks posted to it run on that thread.
// Construct, use and destroy on one thread (the window's owner); SendTask and
// PostTask may be called from any thread.
#pragma once

#include "ITaskThread.h"
#include "ThreadChecker.h"
#include "Win32.h"

// The window message that runs a task (wParam: ITask*).
constexpr UINT kRunTaskMessage = 2125;

class CWindowModel : public ITaskThread {
 public:
  CWindowModel();
  ~CWindowModel() override;

  bool SendTask(ITask* task) override;
  bool PostTask(ITask* task) override;
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL* handled) = 0;

  HWND GetMessageWindow() const { return m_hMsgWnd; }

 protected:
  VISTRA_THREAD_CHECKER(m_threadChecker);

 private:
  void CreateMessageWindow();
  static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  WNDPROC m_pPrevProc = nullptr;
  HWND m_hMsgWnd = nullptr;
};
