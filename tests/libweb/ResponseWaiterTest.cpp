// Waiting for a response on the UI thread while the message window works.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ModuleResponseWaiter.h"
#include "PluginExternal.h"

namespace {

constexpr UINT kCarrier = ModuleResponseWaiter::kDefaultCarrierMessage;
constexpr UINT kNestedWait = WM_USER + 7;
constexpr UINT kGiveUp = WM_USER + 8;

struct WaiterFixture : testing::Test {
  void SetUp() override {
    window = CreateWindowExW(0, u"Message", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(window, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
    waiter.SetWindow(window);
  }
  void TearDown() override {
    // Whatever is still queued is owned here.
    MSG msg;
    while (PeekMessageW(&msg, window, kCarrier, kCarrier, PM_REMOVE)) {
      delete reinterpret_cast<INMessage*>(msg.wParam);
    }
    DestroyWindow(window);
  }

  void PostResponse(const INMessage& request, INT result = 0) {
    PostMessageW(window, kCarrier, reinterpret_cast<WPARAM>(new MessageRsp(request, result)), 0);
  }

  // Requests/events on the carrier reach the window procedure during a wait;
  // kNestedWait starts an inner wait.
  static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM) {
    auto* self = reinterpret_cast<WaiterFixture*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kCarrier) {
      auto* carried = reinterpret_cast<INMessage*>(wParam);
      self->dispatchedCommands.push_back(carried->GetCommand());
      delete carried;
    } else if (message == kNestedWait) {
      MessageRsp inner;
      self->innerResult = self->waiter.WaitResponse(self->innerRequest, &inner, 1000);
    } else if (message == kGiveUp) {
      self->gaveUpOn = self->waiter.GiveUp(self->giveUp);
    }
    return 0;
  }

  HWND window = nullptr;
  ModuleResponseWaiter waiter;
  std::vector<UINT> dispatchedCommands;
  const INMessage* innerRequest = nullptr;
  bool innerResult = false;
  std::vector<ModuleResponseWaiter::RequestKey> giveUp;
  int gaveUpOn = -1;
};

TEST_F(WaiterFixture, MatchingResponseEndsTheWaitAndOthersAreDeliveredAfterInOrder) {
  MessageReq request(7002);
  MessageReq other(7004);
  MessageReq third(7005);
  PostResponse(other);
  PostMessageW(window, kCarrier,
               reinterpret_cast<WPARAM>(new PluginExternal::ShutdownEvent(kNewRequest)), 0);
  PostResponse(third);
  PostResponse(request, 42);

  MessageRsp response;
  ASSERT_TRUE(waiter.WaitResponse(&request, &response, 1000));
  EXPECT_EQ(response.GetResult(), 42);
  EXPECT_EQ(response.GetSequence(), request.GetSequence());
  // The event ran inside the wait; the two other responses did not.
  EXPECT_EQ(dispatchedCommands, std::vector<UINT>{7502});

  MSG msg;
  std::vector<UINT> requeued;
  while (PeekMessageW(&msg, window, kCarrier, kCarrier, PM_REMOVE)) {
    auto* carried = reinterpret_cast<INMessage*>(msg.wParam);
    requeued.push_back(carried->GetCommand());
    delete carried;
  }
  EXPECT_EQ(requeued, (std::vector<UINT>{7004, 7005}));
  EXPECT_EQ(ModuleResponseWaiter::Depth(), 0);
}

TEST_F(WaiterFixture, WithoutAResponseTheWaitFailsAfterItsLimit) {
  MessageReq request(7009);
  MessageReq stranger(7009);  // same command, other sequence
  PostResponse(stranger);
  const DWORD start = GetTickCount();
  MessageRsp response;
  EXPECT_FALSE(waiter.WaitResponse(&request, &response, 150));
  EXPECT_GE(GetTickCount() - start, 150u);
}

// Answers to other requests that keep coming never stretch a wait past its
// limit, though they come before any timer.
TEST_F(WaiterFixture, AStreamOfOtherAnswersDoesNotStretchTheWait) {
  MessageReq request(7009);
  MessageReq other(7010);
  std::atomic<bool> stop{false};
  std::thread stream([&] {
    const DWORD start = GetTickCount();
    for (int i = 0; i < 300000 && !stop && GetTickCount() - start < 2000; ++i) {
      PostMessageW(window, kCarrier, reinterpret_cast<WPARAM>(new MessageRsp(other)), 0);
    }
  });
  const DWORD start = GetTickCount();
  MessageRsp response;
  EXPECT_FALSE(waiter.WaitResponse(&request, &response, 150));
  const DWORD waited = GetTickCount() - start;
  stop = true;
  stream.join();
  EXPECT_GE(waited, 150u);
  EXPECT_LT(waited, 1000u);
}

TEST_F(WaiterFixture, AResponseOfTheWrongSizeIsRejected) {
  MessageReq request(7003);
  PostResponse(request);  // a bare 28-byte response, not a CreateControlRsp
  PluginExternal::CreateControlRsp response;
  EXPECT_FALSE(waiter.WaitResponse(&request, &response, 1000));
}

TEST_F(WaiterFixture, NestedWaitsDeliverTheOuterResponseAfterTheInnerEnds) {
  MessageReq outer(7008);
  MessageReq inner(7009);
  innerRequest = &inner;
  PostMessageW(window, kNestedWait, 0, 0);
  PostResponse(outer);  // arrives during the inner wait
  PostResponse(inner);

  MessageRsp response;
  EXPECT_TRUE(waiter.WaitResponse(&outer, &response, 2000));
  EXPECT_TRUE(innerResult);
  EXPECT_EQ(response.GetSequence(), outer.GetSequence());
  EXPECT_EQ(ModuleResponseWaiter::Depth(), 0);
}

// A handler run inside the waits gives up on some requests: exactly the waits
// for those end at once, as failed; the others keep waiting for their answers.
TEST_F(WaiterFixture, GivenUpWaitsEndAtOnceAndOnlyThose) {
  MessageReq outer(7008);
  MessageReq inner(7009);
  MessageReq unrelated(7010);
  innerRequest = &inner;
  giveUp = {{inner.GetCommand(), inner.GetSequence()},
            {unrelated.GetCommand(), unrelated.GetSequence()}};
  PostMessageW(window, kNestedWait, 0, 0);
  PostMessageW(window, kGiveUp, 0, 0);  // runs inside the inner wait
  PostResponse(outer);

  const DWORD start = GetTickCount();
  MessageRsp response;
  EXPECT_TRUE(waiter.WaitResponse(&outer, &response, 5000));
  EXPECT_FALSE(innerResult);
  EXPECT_EQ(gaveUpOn, 1);  // the inner wait; nobody waited for 'unrelated'
  EXPECT_LT(GetTickCount() - start, 900u) << "the inner wait did not run to its 1 s limit";
  EXPECT_EQ(ModuleResponseWaiter::Depth(), 0);
}

TEST_F(WaiterFixture, QuitEndsTheWaitAndIsPostedAgain) {
  MessageReq request(7001);
  PostQuitMessage(3);
  MessageRsp response;
  EXPECT_FALSE(waiter.WaitResponse(&request, &response, 1000));
  MSG msg;
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
}

}  // namespace
