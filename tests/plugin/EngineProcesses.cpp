/*
 * Finds the processes descended from one process and adds up their memory. Of takes one Toolhelp
 * snapshot, indexes every entry by its parent id, and walks down from the root with an explicit
 * stack, so each generation is reached through the ids found in the one above. WebProcessesOf
 * filters that list by executable name. TreePssKib adds the root's own Pss, read from /proc by
 * PssKib, to that of each descendant.
 */
#include "EngineProcesses.h"

#include <fstream>
#include <map>
#include <sstream>

#include "TextConvert.h"

namespace plugintest {

std::vector<ChildProcess> EngineProcesses::Of(DWORD root) {
  // A multimap because one parent id maps to many children; equal_range below yields all of them.
  std::multimap<DWORD, ChildProcess> byParent;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return {};
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    byParent.emplace(entry.th32ParentProcessID,
                     ChildProcess{entry.th32ProcessID, Utf16ToUtf8(entry.szExeFile)});
  }
  CloseHandle(snapshot);
  std::vector<ChildProcess> found;
  // Depth-first: each child found is pushed and searched as a parent in turn, so the result is in
  // no sorted order.
  std::vector<DWORD> parents{root};
  while (!parents.empty()) {
    const DWORD parent = parents.back();
    parents.pop_back();
    const auto [first, last] = byParent.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      found.push_back(it->second);
      parents.push_back(it->second.id);
    }
  }
  return found;
}

std::vector<DWORD> EngineProcesses::WebProcessesOf(DWORD root) {
  std::vector<DWORD> ids;
  for (const ChildProcess& child : Of(root)) {
    if (child.name == "WebKitWebProcess") ids.push_back(child.id);
  }
  return ids;
}

long EngineProcesses::PssKib(DWORD process) {
  std::ifstream in("/proc/" + std::to_string(process) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    // rfind at position 0 matches only at the start of the line, and "Pss_Anon:" fails on its
    // fourth character; from "Pss:     1234 kB" the stream reads 1234 and leaves the unit unread.
    if (line.rfind("Pss:", 0) != 0) continue;
    std::istringstream fields(line.substr(4));
    long kib = 0;
    fields >> kib;
    return kib;
  }
  // A missing Pss line, or a file that cannot be opened because the process has gone, gives 0.
  return 0;
}

long EngineProcesses::TreePssKib(DWORD root) {
  long total = PssKib(root);
  for (const ChildProcess& child : Of(root)) total += PssKib(child.id);
  return total;
}

}  // namespace plugintest
