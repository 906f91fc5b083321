// The commands of vistra-nodes. Each returns the process exit status and
// writes its results to 'out' and its errors to 'err'.
//
// Threads: the main thread only.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace nodestool {

// "list": every group of the group table and the live records of each
// group's node table, read without taking any lock.
int List(std::ostream& out, std::ostream& err);
// "send": joins as a node and sends 'text' as data.
int Send(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// "userdata GROUP KEY": prints a user-data value.
int UserData(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

int Usage(std::ostream& err);

}  // namespace nodestool
