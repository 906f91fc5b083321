// vistra-nodes: listing, sending and reading user data, and its refusals.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sstream>

#include "../../tools/vistra-nodes/NodesTool.h"
#include "DefaultNodeImpl.h"
#include "MessageFrame.h"
#include "NodeTestUtil.h"
#include "TestSupport.h"
#include "common/NodeDataManager.h"

namespace {

const ProcNodeOptions kOptions{2, 5, 500, 100, 500};

// Keeps only the latest payload, so WaitFor succeeds when the most recent message equals the text
// exactly; an earlier match that has since been overwritten does not count.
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

// Runs the tool's send command in-process and returns its exit status together with everything it
// wrote to its output and error streams.
Result Send(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = nodestool::Send(args, out, err);
  return {status, out.str(), err.str()};
}

class NodesToolTest : public testing::Test {
 protected:
  // Every test has a module-107 node registered in GRPTOOL, which the tool finds through the
  // shared tables.
  void SetUp() override { ASSERT_TRUE(listener.Start("GRPTOOL", 107, &kOptions)); }
  Listener listener;
};

TEST_F(NodesToolTest, ListShowsGroupsAndTheirNodes) {
  std::ostringstream out, err;
  EXPECT_EQ(nodestool::List(out, err), 0);
  // The listing line shows the node's port equal to its id, followed by the state "registered".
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
  // Sending by node id needs no group; the tool finds the node on its own.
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
  // Malformed arguments exit with 2, and well-formed requests with no matching destination exit
  // with 1. A 16-character group name and a 14001-byte text are both refused as arguments.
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
  // A found key prints its value and a newline with status 0. A missing key or group gives 1, and
  // a missing key argument gives 2.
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
  // No arguments, an unknown command or an extra argument to list exit with 2; a plain list exits
  // with 0.
  const Case cases[] = {{{}, 2}, {{u"bogus"}, 2}, {{u"list", u"extra"}, 2}, {{u"list"}, 0}};
  for (const Case& test : cases) {
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessFromArgvW(testsupport::Utf16(tool.string()).c_str(), test.args,
                                       nullptr, &process));
    EXPECT_EQ(testsupport::WaitPeer(process, 10000), test.status);
  }
}

// Nodes of 'module' registered in 'group'.
int NodesOfModule(const char* group, DWORD module) {
  CNodeDataManager table;
  // Open does not create the table, so a group with no table counts zero nodes.
  if (!table.Open(group)) return 0;
  std::pair<DWORD, int> search{module, 0};
  table.EnumData(
      [](const NodeRecord* record, void* context) {
        auto* found = static_cast<std::pair<DWORD, int>*>(context);
        // Records with nodeId 0 are free and are skipped.
        if (record->nodeId != 0 && record->module == found->first) ++found->second;
        return true;
      },
      &search);
  return search.second;
}

TEST(NodesToolListenTest, EscapesUnprintableBytesAndTheBackslash) {
  const char data[] = {'a', ' ', '\\', '\t', '\0', '~', '\x7f', '\xc3', '\xa9'};
  // Output is the sender id, the byte count, a space and the escaped text, then a newline.
  // Backslash and every byte outside printable ASCII become uppercase \xHH, while space and '~'
  // stay as they are. Empty data still gets the trailing space.
  EXPECT_EQ(nodestool::ListenLine(42, data, sizeof data),
            "42 9 a \\x5C\\x09\\x00~\\x7F\\xC3\\xA9\n");
  EXPECT_EQ(nodestool::ListenLine(0, "", 0), "0 0 \n");
}

// listen as its own process receives what send sends from other processes,
// and names the sender of a framed message; interrupted, it leaves the group.
TEST(NodesToolListenTest, ListenPrintsWhatSendSendsFromOtherProcesses) {
  const auto tool = testsupport::OutDir() / "vistra-nodes";
  const auto out = testsupport::TempDir() / "listen.out";
  const auto err = testsupport::TempDir() / "listen.err";
  auto listener = testsupport::StartCapturing(
      tool, {"listen", "--group", "GRPLISTEN", "--module", "9100", "--count", "3"}, out, err);
  ASSERT_NE(listener.hProcess, nullptr);
  // Sends wait until listen has registered exactly one module-9100 node; before that, send would
  // find no destination.
  ASSERT_TRUE(nodetest::WaitFor([] { return NodesOfModule("GRPLISTEN", 9100) == 1; }, 10000));

  const std::string plain = "plain text, long enough to hold a message frame";
  const std::string odd = "tab\there\nback\\slash \x7f caf\xc3\xa9";
  for (const std::string& text : {plain, odd}) {
    const auto sent =
        testsupport::RunCapturing(tool, {"send", "--module", "9100", "--group", "GRPLISTEN", text});
    EXPECT_EQ(sent.status, 0) << sent.err;
  }
  // A node of the group sends a message whose frame names it.
  Listener sender;
  ASSERT_TRUE(sender.Start("GRPLISTEN", 4242, &kOptions));
  // The payload is a zeroed frame naming the sender's id and module, followed by "framed". The
  // reported size of 30 is the frame plus those six bytes.
  std::string framed(sizeof(MessageFrame), '\0');
  MessageFrame frame{};
  frame.command = 7777;
  frame.sourceNodeId = sender.GetID();
  frame.sourceModule = 4242;
  std::memcpy(framed.data(), &frame, sizeof frame);
  framed += "framed";
  ASSERT_TRUE(
      sender.SendBytesTo(framed.data(), static_cast<DWORD>(framed.size()), 0, 9100, "GRPLISTEN"));

  EXPECT_EQ(testsupport::WaitPeer(listener, 10000), 0);
  std::istringstream lines(testsupport::ReadFile(out));
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  // Text sent by the send command carries no frame, so its sender is shown as 0.
  EXPECT_EQ(line, "0 " + std::to_string(plain.size()) + " " + plain);
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "0 " + std::to_string(odd.size()) +
                      " tab\\x09here\\x0Aback\\x5Cslash \\x7F caf\\xC3\\xA9");
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line.rfind(std::to_string(sender.GetID()) + " 30 ", 0), 0u) << line;
  EXPECT_EQ(line.substr(line.size() - 6), "framed");
  EXPECT_FALSE(std::getline(lines, line)) << "only --count events: " << line;
  EXPECT_NE(testsupport::ReadFile(err).find("listening as node "), std::string::npos);
  // After reaching its count, listen has removed its record from the group.
  EXPECT_EQ(NodesOfModule("GRPLISTEN", 9100), 0);

  // Without a count it listens until interrupted, then leaves the group.
  auto endless = testsupport::StartCapturing(
      tool, {"listen", "--group", "GRPLISTEN", "--module", "9100"}, out, err);
  ASSERT_TRUE(nodetest::WaitFor([] { return NodesOfModule("GRPLISTEN", 9100) == 1; }, 10000));
  PROCESS_INFORMATION interrupt{};
  // Sends SIGINT with /bin/kill. An interrupted listen still exits with 0 and leaves the group.
  ASSERT_TRUE(CreateProcessFromArgvW(
      u"/bin/kill", {u"-INT", testsupport::Utf16(std::to_string(endless.dwProcessId))}, nullptr,
      &interrupt));
  EXPECT_EQ(testsupport::WaitPeer(interrupt), 0);
  EXPECT_EQ(testsupport::WaitPeer(endless, 10000), 0);
  EXPECT_EQ(NodesOfModule("GRPLISTEN", 9100), 0);
  sender.Stop();
}

}  // namespace
