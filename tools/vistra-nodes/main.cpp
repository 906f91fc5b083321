#include <iostream>
#include <string>
#include <vector>

#include "NodesTool.h"

int main(int argc, char** argv) {
  if (argc < 2) return nodestool::Usage(std::cerr);
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "list" && args.empty()) return nodestool::List(std::cout, std::cerr);
  if (command == "send") return nodestool::Send(args, std::cout, std::cerr);
  if (command == "userdata") return nodestool::UserData(args, std::cout, std::cerr);
  return nodestool::Usage(std::cerr);
}
