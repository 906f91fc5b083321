// vistra-nodes: listing, sending and reading user data, and its refusals.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sstream>

#include "../../tools/vistra-nodes/NodesTool.h"
#include "DefaultNodeImpl.h"
#include "NodeTestUtil.h"
#include "TestSupport.h"

namespace {

const ProcNodeOptions kOptions{2, 5, 500, 100, 500};

class Listener : public CProcNode {
 public:
  // The receiver must stop before this part of the object goes.
  ~Listener() override { Stop(); }
  void OnReceiveMessage(const void* data, DWORD size) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_last.assign(static_cast<const char*>(data), size);
    m_arrived.notify_all();
  }
  bool WaitFor(const std::string& text) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_arrived.wait_for(lock, std::chrono::seconds(5), [&] { return m_last == text; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::string m_last;
};

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result Send(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = nodestool::Send(args, out, err);
  return {status, out.str(), err.str()};
}

class NodesToolTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(listener.Start("GRPTOOL", 107, &kOptions)); }
  Listener listener;
};

TEST_F(NodesToolTest, ListShowsGroupsAndTheirNodes) {
  std::ostringstream out, err;
  EXPECT_EQ(nodestool::List(out, err), 0);
  const std::string expected = "  node " + std::to_string(listener.GetID()) + " module 107 pid " +
                               std::to_string(GetCurrentProcessId()) + " port " +
                               std::to_string(listener.GetID()) + " state registered\n";
  EXPECT_NE(out.str().find("group GRPTOOL (active "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find(expected), std::string::npos) << out.str();
}

TEST_F(NodesToolTest, SendsByModuleInAGroupAndByNodeIdAlone) {
  Result sent = Send({"--module", "107", "--group", "GRPTOOL", "hello module"});
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_TRUE(listener.WaitFor("hello module"));
  sent = Send({"--node", std::to_string(listener.GetID()), "hello node"});
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_TRUE(listener.WaitFor("hello node"));
}

TEST_F(NodesToolTest, RefusesBadArgumentsAndMissingDestinations) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"text"}, 2, "either --node ID or --module M"},
      {{"--node", "1", "--module", "2", "text"}, 2, "either --node ID or --module M"},
      {{"--node", "x1", "text"}, 2, "--node needs a number"},
      {{"--node", "0", "text"}, 2, "--node needs a number"},
      {{"--module", "99999999999", "text"}, 2, "--module needs a number"},
      {{"--module", "107", "--group", "SIXTEEN-CHARS-XX", "t"}, 2, "--group needs a name"},
      {{"--module", "107"}, 2, "give the text"},
      {{"--module", "107", "a", "b"}, 2, "unexpected argument 'b'"},
      {{"--module", "107", std::string(14001, 'x')}, 2, "give the text"},
      {{"--module", "555", "text"}, 1, "no node of module 555 in any group"},
      {{"--node", "12345", "--group", "GRPTOOL", "text"}, 1, "no node 12345 in group GRPTOOL"},
  };
  for (const Case& test : cases) {
    const Result result = Send(test.args);
    EXPECT_EQ(result.status, test.status) << test.message;
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
  }
}

TEST_F(NodesToolTest, PrintsUserData) {
  ASSERT_TRUE(listener.SetUserData("colour", "green", 5));
  std::ostringstream out, err;
  EXPECT_EQ(nodestool::UserData({"GRPTOOL", "colour"}, out, err), 0);
  EXPECT_EQ(out.str(), "green\n");
  std::ostringstream out2, err2;
  EXPECT_EQ(nodestool::UserData({"GRPTOOL", "size"}, out2, err2), 1);
  EXPECT_NE(err2.str().find("no key 'size' in group GRPTOOL"), std::string::npos);
  std::ostringstream out3, err3;
  EXPECT_EQ(nodestool::UserData({"NOGROUP", "colour"}, out3, err3), 1);
  EXPECT_NE(err3.str().find("group NOGROUP has no user data"), std::string::npos);
  std::ostringstream out4, err4;
  EXPECT_EQ(nodestool::UserData({"GRPTOOL"}, out4, err4), 2);
}

TEST(NodesToolProcessTest, ExitStatusOfTheCommandLine) {
  const auto tool = testsupport::OutDir() / "vistra-nodes";
  ASSERT_TRUE(std::filesystem::exists(tool)) << tool;
  struct Case {
    std::vector<std::u16string> args;
    int status;
  };
  const Case cases[] = {{{}, 2}, {{u"bogus"}, 2}, {{u"list", u"extra"}, 2}, {{u"list"}, 0}};
  for (const Case& test : cases) {
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessFromArgvW(testsupport::Utf16(tool.string()).c_str(), test.args,
                                       nullptr, &process));
    EXPECT_EQ(testsupport::WaitPeer(process, 10000), test.status);
  }
}

}  // namespace
