// The module started as a host runs it, with the product folder as module
// directory, and what web window tests do with it: open windows on pages,
// run the host's message loop, wait for titles.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "RemoteUI.h"
#include "Vistra.h"
#include "WebWindow.h"

namespace webwindowtest {

std::u16string WindowText(HWND window);

class WebWindowFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A page in the temp folder; returns its file:// URL.
  std::u16string WritePage(const std::string& name, const std::string& html);
  // Opens a web window through IWebUI at (x, y) and shows it.
  CWebWindow* Open(const std::u16string& url, RECT placement, const WCHAR* name = nullptr);
  // The host's loop (toolkit pre-translation first) until 'done' or the time.
  bool Pump(
      DWORD milliseconds, const std::function<bool()>& done = [] { return false; });
  bool AwaitTitle(HWND window, const std::u16string& title, DWORD milliseconds = 20000);

  static CRemoteActiveXControlUI* Control(CWebWindow* window);
  static POINT BrowserCentre(CWebWindow* window);
  // The window's id in the collection (its view's id); empty for null.
  static std::string WindowId(IWebWindow* window);

  std::unique_ptr<CVistra> vistra_;
};

}  // namespace webwindowtest
