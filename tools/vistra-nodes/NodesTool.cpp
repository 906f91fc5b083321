/*
 * Commands for a tool that inspects and joins a node network organised into groups. List, and the
 * destination lookup in Send, read the group segments and each group's node table directly. Send
 * and Listen start a CProcNode subclass with kToolOptions to take part, and UserData reads a
 * group's user-data table only after confirming that it exists. Each command parses its own
 * arguments and answers a usage error through Usage with exit code 2; other failures return 1.
 * Listen shares a mutex and a condition variable between the receiver callback and the waiting
 * thread.
 */
#include "NodesTool.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "DefaultNodeImpl.h"
#include "MessageFrame.h"
#include "ProcessUtil.h"
#include "common/GroupDataManager.h"
#include "common/NodeDataManager.h"
#include "common/UserDataManager.h"

namespace nodestool {

namespace {

// The module code the tool registers with.
constexpr DWORD kToolModule = 9000;
// Every node the tool starts uses these options.
const ProcNodeOptions kToolOptions{2, 5, 500, 100, 1000};

class ToolNode : public CProcNode {
 public:
  // The receiver must stop before this part of the object goes.
  ~ToolNode() override { Stop(); }
  // Received data is ignored; this node only sends.
  void OnReceiveMessage(const void*, DWORD) override {}
};

// At most ten digits, so stoull cannot overflow, followed by a DWORD range check: "4294967295"
// passes and "4294967296" fails. Zero passes here; callers reject it.
std::optional<DWORD> ParseNumber(const std::string& text) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != text.npos) {
    return std::nullopt;
  }
  const unsigned long long value = std::stoull(text);
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<DWORD>(value);
}

std::vector<std::string> GroupNames() {
  std::vector<std::string> names;
  // Segments that cannot be opened are skipped. Names come in segment order and then in table
  // order.
  for (DWORD segment = 0; segment < kGroupSegmentCount; ++segment) {
    CGroupDataManager groups;
    if (!groups.open(segment)) continue;
    groups.enum_data(
        [](const GroupRecord* record, void* context) {
          static_cast<std::vector<std::string>*>(context)->push_back(GroupRecordName(*record));
          return true;
        },
        &names);
  }
  return names;
}

// Copies every record whose nodeId is non-zero; a group whose table cannot be opened yields an
// empty list.
std::vector<NodeRecord> LiveRecords(const std::string& group) {
  std::vector<NodeRecord> records;
  CNodeDataManager table;
  if (!table.Open(group.c_str())) return records;
  table.EnumData(
      [](const NodeRecord* record, void* context) {
        if (record->nodeId != 0) static_cast<std::vector<NodeRecord>*>(context)->push_back(*record);
        return true;
      },
      &records);
  return records;
}

// A non-zero nodeId matches by id alone and module is ignored; otherwise the module decides.
bool HasDestination(const std::string& group, DWORD nodeId, DWORD module) {
  for (const NodeRecord& record : LiveRecords(group)) {
    if (nodeId != 0 ? record.nodeId == nodeId : record.module == module) return true;
  }
  return false;
}

// After ParseSend succeeds, exactly one of nodeId and module is set, and text holds 1 to
// kDataTransmitionMaxLength bytes.
struct SendArguments {
  std::optional<DWORD> nodeId;
  std::optional<DWORD> module;
  std::string group;
  std::optional<std::string> text;
};

// The first argument not starting with -- is the text; a second such argument is rejected.
// Example: "--node 12 hello" passes; "--node 12 --module 3 hi" fails because both are given;
// "--node 0 hi" fails on the number. Group names must be shorter than kGroupNameSize.
bool ParseSend(const std::vector<std::string>& args, SendArguments* parsed, std::ostream& err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--node" || arg == "--module") {
      const auto value = hasValue ? ParseNumber(args[i + 1]) : std::nullopt;
      if (!value || *value == 0) {
        err << "vistra-nodes: " << arg << " needs a number above 0\n";
        return false;
      }
      (arg == "--node" ? parsed->nodeId : parsed->module) = *value;
      ++i;
    } else if (arg == "--group") {
      if (!hasValue || args[i + 1].empty() || args[i + 1].size() >= kGroupNameSize) {
        err << "vistra-nodes: --group needs a name of 1 to 15 characters\n";
        return false;
      }
      parsed->group = args[++i];
    } else if (!parsed->text && arg.rfind("--", 0) != 0) {
      parsed->text = arg;
    } else {
      err << "vistra-nodes: unexpected argument '" << arg << "'\n";
      return false;
    }
  }
  if (parsed->nodeId.has_value() == parsed->module.has_value()) {
    err << "vistra-nodes: give either --node ID or --module M\n";
    return false;
  }
  if (!parsed->text || parsed->text->empty() || parsed->text->size() > kDataTransmitionMaxLength) {
    err << "vistra-nodes: give the text to send (1 to " << kDataTransmitionMaxLength << " bytes)\n";
    return false;
  }
  return true;
}

// Defaults: module kToolModule, no count (meaning no limit), and an empty group that Listen
// replaces with FamilyGroup.
struct ListenArguments {
  std::string group;
  DWORD module = kToolModule;
  std::optional<DWORD> count;
};

// Accepts only options; any positional argument is an error, and repeated options keep their last
// value.
bool ParseListen(const std::vector<std::string>& args, ListenArguments* parsed, std::ostream& err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--module" || arg == "--count") {
      const auto value = hasValue ? ParseNumber(args[i + 1]) : std::nullopt;
      if (!value || *value == 0) {
        err << "vistra-nodes: " << arg << " needs a number above 0\n";
        return false;
      }
      if (arg == "--module") {
        parsed->module = *value;
      } else {
        parsed->count = *value;
      }
      ++i;
    } else if (arg == "--group") {
      if (!hasValue || args[i + 1].empty() || args[i + 1].size() >= kGroupNameSize) {
        err << "vistra-nodes: --group needs a name of 1 to 15 characters\n";
        return false;
      }
      parsed->group = args[++i];
    } else {
      err << "vistra-nodes: unexpected argument '" << arg << "'\n";
      return false;
    }
  }
  return true;
}

// The group a module started by the same parent would join.
std::string FamilyGroup() {
  // Example: a parent pid of 4321 gives GROUP0000004321, 15 characters, well within the 32-byte
  // buffer.
  char name[32];
  std::snprintf(name, sizeof name, "GROUP%010u",
                static_cast<unsigned>(CProcessUtil::GetParentProcessId(GetCurrentProcessId())));
  return name;
}

// Prints every data event it receives; stops counting at the limit.
class ListenNode : public CProcNode {
 public:
  ListenNode(std::ostream& out, std::optional<DWORD> limit) : m_out(out), m_limit(limit) {}
  // The receiver must stop before this part of the object goes.
  ~ListenNode() override { Stop(); }

  // The group's node table, to tell a sender named in a message frame.
  bool WatchGroup(const std::string& group) { return m_nodes.Open(group.c_str()); }

  // The line, including the sender lookup, is built before the lock is taken. Once the limit is
  // reached, further messages are dropped without being printed. Each printed line is flushed and
  // wakes Serve.
  void OnReceiveMessage(const void* data, DWORD size) override {
    const std::string line = ListenLine(SenderOf(data, size), data, size);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_limit && m_received >= *m_limit) return;
    m_out << line << std::flush;
    ++m_received;
    m_arrived.notify_all();
  }

  // Until the limit is reached or 'stop' is set.
  void Serve(const std::atomic<bool>& stop) {
    // wait_for releases the lock while waiting so the receiver can print. It wakes at least every
    // 100 ms to check stop, since nothing notifies when stop is set.
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!stop.load() && !(m_limit && m_received >= *m_limit)) {
      m_arrived.wait_for(lock, std::chrono::milliseconds(100));
    }
  }

 private:
  // Messages of the module and the plugin start with a frame that names
  // their sender; anything else (text from "send") names nobody.
  DWORD SenderOf(const void* data, DWORD size) const {
    // Data shorter than a frame, a zero id, or an id absent from the watched table all give 0;
    // only an id found in the group's table is printed.
    if (size < sizeof(MessageFrame)) return 0;
    const DWORD claimed = ReadFrame(data, size).sourceNodeId;
    NodeVisitors::FindById found;
    if (claimed == 0 || !NodeVisitors::FindNode(m_nodes, claimed, &found)) return 0;
    return claimed;
  }

  std::ostream& m_out;
  const std::optional<DWORD> m_limit;
  CNodeDataManager m_nodes;  // receiver thread only, once listening
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  // Guarded by m_mutex, as is every limit check on it.
  DWORD m_received = 0;
};

}  // namespace

// Example: sender 7 with the bytes a, backslash and newline gives 7 3 a\x5C\x0A followed by a
// newline. Printable ASCII other than backslash is kept, so a backslash in the output always
// starts an escape. The 5-byte buffer fits the four escape characters and the terminator.
std::string ListenLine(DWORD sender, const void* data, DWORD size) {
  std::string line = std::to_string(sender) + " " + std::to_string(size) + " ";
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (DWORD i = 0; i < size; ++i) {
    const unsigned char byte = bytes[i];
    if (byte >= 0x20 && byte <= 0x7E && byte != '\\') {
      line += static_cast<char>(byte);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      line += escaped;
    }
  }
  return line + "\n";
}

// The group is resolved first, and the node joins before its table is watched; either failure
// returns 1. Serve returns on the limit or on stop, and both end with exit code 0.
int Listen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const std::atomic<bool>& stop) {
  ListenArguments parsed;
  if (!ParseListen(args, &parsed, err)) return Usage(err);
  const std::string group = parsed.group.empty() ? FamilyGroup() : parsed.group;
  ListenNode node(out, parsed.count);
  if (!node.Start(group.c_str(), parsed.module, &kToolOptions) || !node.WatchGroup(group)) {
    err << "vistra-nodes: cannot join group " << group << " of the node network\n";
    return 1;
  }
  err << "listening as node " << node.GetID() << " of module " << parsed.module << " in group "
      << group << std::endl;
  node.Serve(stop);
  node.Stop();
  return 0;
}

void PrintUsage(std::ostream& out) {
  out << "usage: vistra-nodes list\n"
         "       vistra-nodes send (--node ID | --module M) [--group G] TEXT\n"
         "       vistra-nodes userdata GROUP KEY\n"
         "       vistra-nodes listen [--group G] [--module M] [--count N]\n"
         "       vistra-nodes --help | --version\n"
         "  list      every group and its live nodes\n"
         "  send      join as a node and send TEXT as one data event\n"
         "  userdata  print the value of KEY in GROUP's user data\n"
         "  listen    join GROUP (default GROUP<parent pid>) as a node of module M\n"
         "            (default 9000) and print each data event received, one line\n"
         "            each: sender node id, length, data (\\xNN for unprintable\n"
         "            bytes), until interrupted or N events have arrived\n";
}

// Every usage error exits with 2.
int Usage(std::ostream& err) {
  PrintUsage(err);
  return 2;
}

// Ages are in seconds of tick count, clamped to 0 when lastActive is ahead of now: with now 5000
// and lastActive 4990 it prints active 10 s ago. Records with an empty name are skipped, and each
// listed group's node table is read again through LiveRecords.
int List(std::ostream& out, std::ostream&) {
  const DWORD now = GetTickCount() / 1000;
  for (DWORD segment = 0; segment < kGroupSegmentCount; ++segment) {
    CGroupDataManager groups;
    if (!groups.open(segment)) continue;
    const auto* shared = static_cast<const GroupSegment*>(groups.Data());
    for (const GroupRecord& group : shared->records) {
      if (group.name[0] == '\0') continue;
      const std::string name = GroupRecordName(group);
      out << "group " << name << " (active "
          << (now >= group.lastActive ? now - group.lastActive : 0) << " s ago)\n";
      for (const NodeRecord& record : LiveRecords(name)) {
        out << "  node " << record.nodeId << " module " << record.module << " pid "
            << record.processId << " port " << record.port << " state "
            << (record.state == kNodeRegistered   ? "registered"
                : record.state == kNodeRestarting ? "restarting"
                                                  : "unknown")
            << "\n";
      }
    }
  }
  return 0;
}

int Send(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  SendArguments parsed;
  if (!ParseSend(args, &parsed, err)) return Usage(err);
  const DWORD nodeId = parsed.nodeId.value_or(0);
  const DWORD module = parsed.module.value_or(0);

  // A node id alone names its group: find it, so the send goes to that group.
  std::string group = parsed.group;
  // Without --group, every group is searched.
  const std::vector<std::string> groups = group.empty() ? GroupNames() : std::vector{group};
  bool found = false;
  for (const std::string& name : groups) {
    if (!HasDestination(name, nodeId, module)) continue;
    found = true;
    // With a node id, the first group that holds it becomes the target. A module search leaves the
    // group empty unless --group gave one, in which case nullptr is passed.
    if (nodeId != 0 && group.empty()) group = name;
  }
  if (!found) {
    err << "vistra-nodes: no "
        << (nodeId != 0 ? "node " + std::to_string(nodeId)
                        : "node of module " + std::to_string(module))
        << (parsed.group.empty() ? " in any group" : " in group " + parsed.group) << "\n";
    return 1;
  }

  // The sending node joins with no group of its own and is stopped before the result is checked.
  ToolNode node;
  if (!node.Start(nullptr, kToolModule, &kToolOptions)) {
    err << "vistra-nodes: cannot join the node network\n";
    return 1;
  }
  const std::string& text = *parsed.text;
  const bool sent = node.SendBytesTo(text.data(), static_cast<DWORD>(text.size()), nodeId, module,
                                     group.empty() ? nullptr : group.c_str());
  node.Stop();
  if (!sent) {
    err << "vistra-nodes: send failed\n";
    return 1;
  }
  out << "sent " << text.size() << " bytes\n";
  return 0;
}

// Checks the arguments, confirms the table exists, reads the value's size, then reads the value
// and writes it raw, followed by a newline.
int UserData(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2 || args[0].empty() || args[0].size() >= kGroupNameSize || args[1].empty()) {
    err << "vistra-nodes: userdata needs a group (1 to 15 characters) and a key\n";
    return Usage(err);
  }
  // Only look at a table that exists; attaching would create an empty one.
  CSharedDataBase existing;
  if (!existing.Open((args[0] + "@" + kUserDataSuffix).c_str())) {
    err << "vistra-nodes: group " << args[0] << " has no user data\n";
    return 1;
  }
  CUserDataManager table;
  DWORD size = 0;
  // The first Find passes no buffer, only to learn the size.
  if (!table.Init(args[0].c_str(), 1000) || !table.Find(args[1].c_str(), nullptr, &size)) {
    err << "vistra-nodes: no key '" << args[1] << "' in group " << args[0] << "\n";
    return 1;
  }
  // The value is sized from the first Find; its bytes are written as stored, zeros included.
  std::string value(size, '\0');
  if (!table.Find(args[1].c_str(), value.data(), &size)) {
    err << "vistra-nodes: cannot read key '" << args[1] << "'\n";
    return 1;
  }
  out.write(value.data(), static_cast<std::streamsize>(value.size()));
  out << "\n";
  return 0;
}

}  // namespace nodestool
