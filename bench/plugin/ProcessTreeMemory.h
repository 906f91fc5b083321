// PSS of a process and all its descendants, from /proc (bench code may use
// the system directly).
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Sums proportional set size over a process tree read from /proc: one pass maps every numeric
// /proc entry to its parent, then a stack walk from the root adds each process's Pss from
// smaps_rollup. If /proc cannot be opened, only the root is counted.
class ProcessTreeMemory {
 public:
  // KiB; the process and every descendant.
  static long PssKib(unsigned root) {
    std::multimap<unsigned, unsigned> children;
    if (DIR* proc = opendir("/proc")) {
      while (dirent* entry = readdir(proc)) {
        // Names that are not numbers, such as "self", parse as 0 and are skipped.
        const unsigned id = static_cast<unsigned>(std::strtoul(entry->d_name, nullptr, 10));
        if (id != 0) children.emplace(ParentOf(id), id);
      }
      closedir(proc);
    }
    long total = 0;
    std::vector<unsigned> pending{root};
    while (!pending.empty()) {
      const unsigned id = pending.back();
      pending.pop_back();
      total += OwnPssKib(id);
      const auto [first, last] = children.equal_range(id);
      for (auto it = first; it != last; ++it) pending.push_back(it->second);
    }
    return total;
  }

 private:
  static unsigned ParentOf(unsigned id) {
    std::ifstream in("/proc/" + std::to_string(id) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces or ')', so fields are read after the last
    // ')': the state letter, then the parent id; an unreadable file gives parent 0.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    char state = 0;
    unsigned parent = 0;
    fields >> state >> parent;
    return parent;
  }
  static long OwnPssKib(unsigned id) {
    std::ifstream in("/proc/" + std::to_string(id) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
      // Only a line starting exactly "Pss:" matches, not Pss_Anon: and the like; the value is in
      // kB, and a process that is gone or unreadable counts 0.
      if (line.rfind("Pss:", 0) == 0) return std::strtol(line.c_str() + 4, nullptr, 10);
    }
    return 0;
  }
};
