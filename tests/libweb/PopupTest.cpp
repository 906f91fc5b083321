// The popups module windows give the toolkit, and the web view's own
// operations that need no page: the edit context menu, the drag helper, the
// view's buffer convention and address trimming.
#include <gtest/gtest.h>

#include <memory>

#include "ControlUtil.h"
#include "DuiExUtility.h"
#include "ModuleDirectory.h"
#include "RemoteUI.h"
#include "TestSupport.h"
#include "Vistra.h"
#include "Webview.h"
#include "win_impl_base.h"

namespace {

// A module window with a text field, built from a skin given as text.
class EditWindow : public WindowDefaultImpl {
 protected:
  LPCTSTR GetWindowClassName() const override { return u"VistraTestEditWindow"; }
  LPCTSTR GetSkinFile() override {
    return u"<Window size=\"300,120\"><VerticalLayout bkcolor=\"#FFFFFFFF\">"
           u"<Edit name=\"field\" height=\"30\" text=\"some text\"/>"
           u"<Control/><Control name=\"badge\" float=\"true\" pos=\"10,50,60,70\" "
           u"bkcolor=\"#FF3060C0\"/></VerticalLayout></Window>";
  }
};

void Pump(
    DWORD milliseconds, const std::function<bool()>& done = [] { return false; }) {
  const DWORD start = GetTickCount();
  MSG message{};
  while (GetTickCount() - start < milliseconds && !done()) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!DuiLib::CPaintManagerUI::TranslateMessage(&message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    if (!done()) WaitMessageTimeout(10);
  }
}

class PopupTest : public testing::Test {
 protected:
  void SetUp() override { SetModuleDirectoryForTesting(testsupport::OutDir().string()); }
  void TearDown() override { SetModuleDirectoryForTesting(""); }
};

}  // namespace

TEST_F(PopupTest, EditContextMenuOpensAboveTheCursorAndClosesOnFocusLoss) {
  EditWindow window;
  ASSERT_NE(nullptr, window.Create(nullptr, 200, 150, 300, 120, false));
  window.ShowWindow(true, true);
  Pump(100);
  DuiLib::CControlUI* field = window.PaintManager().FindControl(u"field");
  ASSERT_NE(nullptr, field);
  const RECT pos = field->GetPos();
  POINT click{pos.left + 20, pos.top + 10};
  ClientToScreen(window.GetHWND(), &click);
  INPUT right[] = {testsupport::MouseAt(click, MOUSEEVENTF_RIGHTDOWN),
                   testsupport::MouseAt(click, MOUSEEVENTF_RIGHTUP)};
  SendInput(2, right, sizeof(INPUT));
  HWND menu = nullptr;
  Pump(3000, [&] {
    menu = GetFocus();
    return menu && menu != window.GetHWND();
  });
  ASSERT_NE(nullptr, menu);
  ASSERT_NE(window.GetHWND(), menu);
  RECT menuRect{};
  GetWindowRect(menu, &menuRect);
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, menuRect.left);
  EXPECT_EQ(cursor.y - 5, menuRect.top);
  EXPECT_TRUE(IsWindowVisible(menu));

  SetFocus(window.GetHWND());
  Pump(2000, [&] { return !IsWindow(menu); });
  EXPECT_FALSE(IsWindow(menu));
  DestroyWindow(window.GetHWND());
}

TEST_F(PopupTest, DragHelperMovesFloatControlsAndStretchesFromTheOutline) {
  EditWindow window;
  ASSERT_NE(nullptr, window.Create(nullptr, 0, 0, 300, 120, false));
  window.ShowWindow(true, false);
  Pump(100);
  DuiLib::CPaintManagerUI& manager = window.PaintManager();
  DuiLib::CControlUI* field = manager.FindControl(u"field");
  CDragHelper helper;
  helper.DoButtonDown(POINT{5, 5});  // no manager: nothing
  EXPECT_EQ(nullptr, helper.HeldControl());
  helper.SetManager(&manager);
  const RECT start = field->GetPos();
  // Inside a control of the layout: it stays where the layout put it.
  helper.DoButtonDown(POINT{start.left + 5, start.top + 5});
  EXPECT_EQ(nullptr, helper.HeldControl());
  // On its outline: stretched by ten pixels on the right.
  helper.DoButtonDown(POINT{start.left, start.top + 5});
  ASSERT_EQ(field, helper.HeldControl());
  EXPECT_EQ(CDragHelper::kModeStretch, helper.Mode());
  helper.DoButtonUp(POINT{start.left + 40, start.top + 5});
  EXPECT_EQ(start.right + 10, field->GetPos().right);
  // A float control moves with the mouse.
  DuiLib::CControlUI* badge = manager.FindControl(u"badge");
  ASSERT_NE(nullptr, badge);
  const RECT floating = badge->GetPos();
  helper.DoButtonDown(POINT{floating.left + 5, floating.top + 5});
  ASSERT_EQ(CDragHelper::kModeMove, helper.Mode());
  helper.DoMouseMove(POINT{floating.left + 25, floating.top + 15});
  EXPECT_EQ(floating.left + 20, badge->GetPos().left);
  EXPECT_EQ(floating.top + 10, badge->GetPos().top);
  helper.DoButtonUp(POINT{floating.left + 25, floating.top + 15});
  EXPECT_EQ(nullptr, helper.HeldControl());
  DestroyWindow(window.GetHWND());
}

TEST_F(PopupTest, WebViewBufferConventionAndMissingParts) {
  CActiveXRemoteProxy proxy;
  CWebView view(&proxy);
  // No control yet: every operation is an assertion and an empty result.
  EXPECT_FALSE(view.CloseCheck());
  EXPECT_FALSE(view.IsVisible());
  EXPECT_FALSE(view.SetVisible(true));
  EXPECT_EQ(nullptr, view.GetIeWnd());
  EXPECT_FALSE(view.Init());
  DuiLib::CControlUI* control = view.GetControl();
  ASSERT_NE(nullptr, control);
  EXPECT_EQ(control, view.GetControl());  // one control, made once
  EXPECT_TRUE(view.CloseCheck());         // agrees whenever the control exists
  EXPECT_FALSE(view.Init());              // the control has no id yet (no plugin asked)

  std::string text = "ctl-1-2";
  char buffer[16] = {};
  UINT capacity = static_cast<UINT>(text.size());
  CopyToCallerBuffer(text, buffer, &capacity);
  EXPECT_STREQ("", buffer);
  EXPECT_EQ(text.size() + 1, capacity);
  CopyToCallerBuffer(text, buffer, &capacity);
  EXPECT_STREQ("ctl-1-2", buffer);
  EXPECT_EQ(text.size() + 1, capacity);
  delete control;  // no layout took it
}

TEST_F(PopupTest, RemoteControlNameAndAttributes) {
  CRemoteActiveXControlUI control;
  EXPECT_EQ(std::u16string(u"ZelRemoteActiveXControlUI"), control.GetClass());
  EXPECT_EQ(&control, control.GetInterface(u"ZelRemoteActiveXControlUI"));
  EXPECT_EQ(nullptr, control.GetInterface(u"zelremoteactivexcontrolui"));
  EXPECT_TRUE(control.NoBorder());
  control.SetAttribute(u"noborder", u"TRUE");  // the comparison is exact
  EXPECT_FALSE(control.NoBorder());
  control.SetAttribute(u"noscroll", u"true");
  EXPECT_TRUE(control.NoScroll());
  MSG message{};
  EXPECT_EQ(E_NOTIMPL, control.TranslateAccelerator(&message));
}
