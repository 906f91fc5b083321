// A protected node process for the protection tests. Started without
// arguments (as a protector restarts it), it reads its group, its
// protector's node id and a report file from the environment, registers,
// asks for protection, appends "pid node-id" to the report and waits to
// be killed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DefaultNodeImpl.h"
#include "Win32.h"

namespace {

class ProtegeNode : public CProcNode {
 public:
  // The receiver must stop before this part of the object goes.
  ~ProtegeNode() override { Stop(); }
  void OnReceiveMessage(const void*, DWORD) override {}
};

std::string Environment(const char* name) {
  char value[1024] = {};
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

}  // namespace

int main() {
  const std::string group = Environment("VISTRA_PROTEGE_GROUP");
  const std::string protector = Environment("VISTRA_PROTEGE_PROTECTOR");
  const std::string report = Environment("VISTRA_PROTEGE_REPORT");
  if (group.empty() || protector.empty() || report.empty()) return 2;

  ProtegeNode node;
  const ProcNodeOptions options{2, 5, 50, 100, 1000};
  if (!node.Start(group.c_str(), 107, &options)) return 3;
  const DWORD protectorId = static_cast<DWORD>(std::strtoul(protector.c_str(), nullptr, 10));
  if (!node.SetNodeAttribute(&protectorId)) return 4;

  if (std::FILE* file = std::fopen(report.c_str(), "a")) {
    std::fprintf(file, "%u %u\n", GetCurrentProcessId(), node.GetID());
    std::fclose(file);
  }
  for (;;) Sleep(1000);
}
