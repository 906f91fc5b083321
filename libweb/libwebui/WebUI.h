// The module object's core: the message window's dispatch tables, the
// lifecycle of the process-wide singletons, and the host-facing IWebUI.
// Everything here runs on the host's UI thread (the owner of the message
// window); other threads reach it through PostTask/SendTask or by posting
// to the message window.
#pragma once

#include <map>

#include "IWebUI.h"
#include "WebCommunicator.h"
#include "WebPageMessenger.h"
#include "WindowModel.h"

class IRemoteControlProxy;

// Window messages of the module's message window.
constexpr UINT kInternalMessage = 6026;    // wParam: INMessage* from the plugin
constexpr UINT kPluginSendMessage = 6036;  // lParam: INMessage* to send to the plugin
constexpr UINT kPluginLoadMessage = 6037;  // launch the plugin process

class CWebUI : public CWindowModel, public IWebUI {
 public:
  CWebUI();
  ~CWebUI() override;

  // CWindowModel
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL* handled) override;
  virtual IRemoteControlProxy* GetRemoteControlProxy() = 0;

  // IWebUI
  bool Init(UINT hostValue, IVoHandler* handler, UINT ignored) override;
  bool Uninit() override;
  bool Start(IReceiveHandler* receiveHandler, IMessageFactory* factory) override;
  bool Stop() override;
  IWebView* CreateWebView() override;
  bool DestoryWebView(IWebView* view) override;
  IWebWindow* CreateWebWindow(UINT p1, UINT p2, UINT p3, UINT p4, UINT p5, UINT p6, UINT ignored,
                              const WCHAR* name) override;
  bool DestoryWebWindow(IWebWindow* window) override;
  bool CloseWebWindow(UINT value) override;
  IWebCollection* GetCollection() override;
  IWebExpandCommunicator* GetCommunicator() override;
  bool NoOp1(UINT a, UINT b) override;
  bool NoOp2() override;
  IWebPageMessenger* GetPageMessenger() override;

  // Window message 6026: dispatches a message from the node network and
  // destroys it. Returns the handler's result, -1 when none claims it.
  int OnINMessage(INMessage* message, LPARAM lParam);
  static bool NotCareResponse(const INMessage* message);

 private:
  using WindowHandler = LRESULT (CWebUI::*)(WPARAM, LPARAM);
  using CommandHandler = int (CWebUI::*)(INMessage*, LPARAM);

  void FillHandlerTables();
  void DropReceivedMessages();

  LRESULT OnInternalMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnExternalPluginSendMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnExternalPluginLoadPlugin(WPARAM wParam, LPARAM lParam);
  LRESULT OnTimerProc(WPARAM wParam, LPARAM lParam);

  int OnExternalPluginStartup(INMessage* message, LPARAM lParam);
  int OnExternalPluginShutdown(INMessage* message, LPARAM lParam);
  int OnExternalPluginIeStatusChanged(INMessage* message, LPARAM lParam);
  int OnExternalPluginIeNewWindow(INMessage* message, LPARAM lParam);
  int OnExternalPluginRefreshPage(INMessage* message, LPARAM lParam);
  int OnExternalPluginCursorChanged(INMessage* message, LPARAM lParam);
  int OnExternalPluginTooltip(INMessage* message, LPARAM lParam);
  int OnExternalPluginContextMenu(INMessage* message, LPARAM lParam);
  int OnExternalPluginPageMessage(INMessage* message, LPARAM lParam);

  std::map<UINT, WindowHandler> m_windowHandlers;
  std::map<UINT, CommandHandler> m_commandHandlers;
  CWebCommunicator m_communicator;
  CWebPageMessenger m_pageMessenger;
};
