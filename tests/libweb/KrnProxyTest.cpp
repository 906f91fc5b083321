// Kernel extension modules listed in browser.xml, with the sample module.
#include <gtest/gtest.h>

#include "KrnProxy.h"
#include "KrnSample.h"
#include "ModuleSettings.h"
#include "PluginExternal.h"
#include "TestSupport.h"

namespace {

// Counts each message offered; claim_ is what OnReceive returns, so a test can see whether the
// proxy stopped at this handler or went on past it.
class CountingHandler : public IReceiveHandler {
 public:
  explicit CountingHandler(bool claim) : claim_(claim) {}
  bool OnReceive(INMessage*) override {
    ++seen;
    return claim_;
  }
  int seen = 0;

 private:
  bool claim_;
};

// browser.xml lists a missing module, an empty name, the event client and the sample module; Start
// still succeeds in the first test with the first two in the list.
class KrnProxyTest : public testing::Test {
 protected:
  void SetUp() override {
    ModuleSettings::SetPlainTextConfig(true);
    folder_ = testsupport::TempDir() / "config";
    std::filesystem::create_directories(folder_);
    const auto out = testsupport::OutDir();
    testsupport::WriteFile(folder_ / "browser.xml",
                           "<Root><KrnModule>"
                           "<KrnList name=\"" +
                               (out / "libmissing.so").string() +
                               "\"/>"
                               "<KrnList name=\"\"/>"
                               "<KrnList name=\"" +
                               (out / "libevclient.so").string() +
                               "\"/>"
                               "<KrnList name=\"" +
                               (out / "libkrnsample.so").string() +
                               "\"/>"
                               "</KrnModule></Root>");
    // The test loads the sample module itself only to reach its received-message counter through
    // count_.
    sample_ = LoadLibraryA((out / "libkrnsample.so").c_str());
    ASSERT_NE(sample_, nullptr);
    count_ = ProcAs<UINT (*)()>(GetProcAddress(sample_, "KrnSampleReceivedCount"));
  }
  void TearDown() override {
    // Stop comes before DestroyInstance, and the singleton is destroyed so the next test builds a
    // fresh proxy through its own Start.
    CKrnProxy::GetInstance()->Stop();
    CKrnProxy::DestroyInstance();
    FreeLibrary(sample_);
    ModuleSettings::ClearPlainTextConfig();
  }

  std::u16string Folder() const { return testsupport::Utf16(folder_.string() + "/"); }

  std::filesystem::path folder_;
  HMODULE sample_ = nullptr;
  UINT (*count_)() = nullptr;
};

TEST_F(KrnProxyTest, ListedModulesBuildAndClaimTheirMessages) {
  CountingHandler host(false);
  CKrnProxy* proxy = CKrnProxy::GetInstance();
  // The host handler is passed here, and Folder() points Start at the browser.xml written in
  // SetUp.
  ASSERT_TRUE(proxy->Start(&host, nullptr, Folder()));

  SampleWire wire{};
  wire.frame.command = kSampleCommand;
  wire.frame.sequence = 3;
  wire.value = 77;
  // Raw bytes carrying the sample's command are turned into a message by a listed module.
  INMessage* message = proxy->CreateMessage(&wire, sizeof wire);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->GetCommand(), kSampleCommand);
  const UINT before = count_();
  EXPECT_TRUE(proxy->OnReceive(message));
  EXPECT_EQ(count_(), before + 1);
  // host.seen stays 0: the module's handler claimed the message, so the host's handler was never
  // asked.
  EXPECT_EQ(host.seen, 0);  // the module claimed it first
  delete message;

  // What no module claims reaches the host's handler, then fails.
  PluginExternal::IeCloseReq unclaimed(kNewRequest);
  EXPECT_FALSE(proxy->OnReceive(&unclaimed));
  EXPECT_EQ(host.seen, 1);
  // Bytes that no listed module recognises give no message.
  EXPECT_EQ(proxy->CreateMessage(unclaimed.GetData(), unclaimed.GetSize()), nullptr);
}

TEST_F(KrnProxyTest, HandlersAreAskedInOrderUntilOneClaims) {
  CountingHandler declines(false);
  CKrnProxy* proxy = CKrnProxy::GetInstance();
  proxy->Start(&declines, nullptr, Folder());
  // The host handler comes after the modules' handlers.
  PluginExternal::ShutdownEvent event(kNewRequest);
  // False because the only handler asked, the host's, declines; seen is 1, so it was asked exactly
  // once.
  EXPECT_FALSE(proxy->OnReceive(&event));
  EXPECT_EQ(declines.seen, 1);
}

TEST_F(KrnProxyTest, NamedHandlers) {
  CountingHandler handler(true);
  CKrnProxy* proxy = CKrnProxy::GetInstance();
  // An empty name is refused and so cannot be looked up; a null or unknown name also gives null.
  EXPECT_FALSE(proxy->AddHandler(&handler, ""));
  EXPECT_EQ(proxy->GetHandler(""), nullptr);
  EXPECT_TRUE(proxy->AddHandler(&handler, "WebView"));
  EXPECT_EQ(proxy->GetHandler("WebView"), &handler);
  EXPECT_EQ(proxy->GetHandler(nullptr), nullptr);
  EXPECT_EQ(proxy->GetHandler("Other"), nullptr);
}

}  // namespace
