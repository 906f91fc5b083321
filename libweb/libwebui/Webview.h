// The host-facing web view: one remote browser control and its WebWrapper.
// The module hands web views to the host (IWebUI::CreateWebView) and every
// web window owns one. Order of use: SetEventHandler, GetControl (put into a
// layout, whose initialisation creates the plugin's browser control), Init,
// Navigate ..., DestoryControl, destruction.
//
// UI thread only. The view owns its wrapper; the layout owns the control.
#pragma once

#include <memory>

#include "IWebUI.h"
#include "RemoteControlProxy.h"
#include "ThreadChecker.h"
#include "WebWrapper.h"

class IRemoteControlUI;

class CWebView : public IWebView {
 public:
  explicit CWebView(IRemoteControlProxy* remoteProxy);
  ~CWebView() override;

  bool SetEventHandler(IWebviewEventHandler* handler) override;
  void SetKrnHandler(IReceiveHandler* handler) override;
  DuiLib::CControlUI* GetControl() override;
  void DestoryControl() override;
  void GetViewId(char* buffer, UINT* capacity) override;
  bool GetTitle(WCHAR* buffer, UINT* capacity) override;
  bool Init() override;
  void Navigate(const WCHAR* url) override;
  void Refresh() override;
  void GoForward() override;
  void GoBack() override;
  void StartSnapshootMode() override;
  void StopSnapshootMode() override;
  void DisplayChange(bool show) override;
  bool CloseCheck() override;
  bool IsVisible() override;
  bool SetVisible(bool visible) override;
  bool ShowDevTools(UINT unused) override;
  HWND GetIeWnd() override;

  IRemoteControlUI* RemoteControl() const { return m_pRemoteUI; }

 private:
  // Its page is gone: the handler registered for it is called no more.
  void ForgetKrnHandler();

  IRemoteControlProxy* m_pRemoteProxy = nullptr;
  IRemoteControlUI* m_pRemoteUI = nullptr;
  std::unique_ptr<WebWrapper> m_pIeWrapper;
  std::string m_krnHandlerId;  // the name SetKrnHandler registered
  VISTRA_THREAD_CHECKER(m_threadChecker);
};

// The text-getter convention of web views: copies 'text' with its terminator
// when *capacity exceeds its length, else stores length + 1 in *capacity.
template <class Char>
void CopyToCallerBuffer(const std::basic_string<Char>& text, Char* buffer, UINT* capacity) {
  if (!capacity) return;
  if (buffer && *capacity > text.size()) {
    std::copy(text.c_str(), text.c_str() + text.size() + 1, buffer);
    return;
  }
  *capacity = static_cast<UINT>(text.size() + 1);
}
