// The commands of vistra-nodes. Each returns the process exit status and
// writes its results to 'out' and its errors to 'err'.
//
// Threads: the main thread only.
#pragma once

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "Win32.h"

namespace nodestool {

// "list": every group of the group table and the live records of each
// group's node table, read without taking any lock.
int List(std::ostream& out, std::ostream& err);
// "send": joins as a node and sends 'text' as data.
int Send(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// "userdata GROUP KEY": prints a user-data value.
int UserData(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// "listen [--group G] [--module M] [--count N]": joins group G (default: the
// group of the processes the caller's parent started, "GROUP<parent pid>")
// as a node of module M (default 9000) and writes one line to 'out' per data
// event: the sender's node id (0 when the data's message frame names no node
// of the group), the length, and the data with unprintable bytes escaped.
// Ends after N events, or once 'stop' is set (checked every 100 ms); the
// node's own line ("listening as node ...") goes to 'err'. The lines are
// written from the node's receiver thread.
int Listen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const std::atomic<bool>& stop);
// One listen line: "<sender> <length> <data>\n", every byte outside 0x20-0x7E
// and the backslash written as \xNN.
std::string ListenLine(DWORD sender, const void* data, DWORD size);

void PrintUsage(std::ostream& out);
// Usage on 'err'; returns the exit status of a usage error (2).
int Usage(std::ostream& err);

}  // namespace nodestool
