// The plugin with the WebKit engine, driven over the node network as the
// module drives it, beside a minimal WebKitGTK program of ours doing the
// same work with the same engine settings (webkit_baseline), in the same
// run: start to first title, a second navigation, a snapshot request to the
// image in the module, the memory of all processes (PSS), and the cost of
// each further window. Each engine configuration is measured, so the
// figures can choose the plugin's process model and rendering mode.
//
// Needs a display (run under xvfb-run) and zellplugin in the output folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HostWindow.h"
#include "ModuleStandIn.h"
#include "PluginExternal.h"
#include "PluginRequestHandler.h"
#include "ProcessTreeMemory.h"
#include "RatioReporter.h"
#include "ShareImageHeader.h"
#include "TextConvert.h"

using namespace PluginExternal;
using namespace plugintest;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Figures = std::map<std::string, double>;

// Runs each engine configuration as a benchmark of kSessions iterations. Every iteration drives
// one PluginSession through a ModuleStandIn and one run of the webkit_baseline program, in
// alternating order, and both do the same steps: first page to title, a second navigation,
// kSnapshots snapshots, memory with one, two and kViews windows, then kCycles windows opened and
// closed. Each side returns its figures as a name-to-value map, and Record folds them into per-key
// means in Totals. After all benchmarks, PrintConfig prints the plugin beside the baseline with
// ratios. WorkFolder holds the pages and profiles and is removed at the end.
constexpr int kViews = 10;
constexpr int kCycles = 20;
constexpr int kSnapshots = 20;
// Iterations per configuration; Record divides every figure by this, so the sums in Totals are
// means once exactly this many iterations have recorded.
constexpr int kSessions = 4;

// One engine configuration as both sides see it: tuning goes to the plugin's launch, baselineFlags
// to webkit_baseline's command line, and name both names the benchmark and keys Totals.
struct Config {
  const char* name;
  const char* tuning;  // VISTRA_PLUGIN_WEBKIT
  // Each set pairs with the tuning beside it, e.g. tuning "gl" with --gl; all three also pass
  // --sandbox.
  std::vector<std::string> baselineFlags;
};

const Config kConfigs[] = {
    {"process-per-view,cpu", "", {"--sandbox"}},
    {"shared-process,cpu", "shared-process", {"--sandbox", "--shared-process"}},
    {"process-per-view,gl", "gl", {"--sandbox", "--gl"}},
};

// Created once per process on the first call and named by the process id, so two runs at once use
// separate folders; main deletes it at exit.
fs::path WorkFolder() {
  static const fs::path folder = [] {
    const fs::path path = fs::temp_directory_path() /
                          ("vistra-plugin-bench-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(path);
    return path;
  }();
  return folder;
}

std::string WritePage(const std::string& name, const std::string& title) {
  const fs::path path = WorkFolder() / name;
  std::ofstream(path) << "<!DOCTYPE html><html><head><meta charset='utf-8'><title>x</title>"
                         "<style>body{font:14px sans-serif;margin:16px;background:#f4f6fa}"
                         "li{padding:4px}</style></head><body><h1>Account</h1><ul>"
                      <<
      [] {
        std::string items;
        for (int i = 0; i < 40; ++i) {
          items += "<li>Item " + std::to_string(i) + " <b>details</b></li>";
        }
        return items;
      }() << "</ul><script>document.title = '"
                      << title << "';</script></body></html>";
  return "file://" + path.string();
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The predicate never holds, so only the time allowance ends the pump; the module side keeps being
// served while memory settles before a PSS reading.
void Settle(int milliseconds) {
  ModuleStandIn::PumpUntil([] { return false; }, Millis(milliseconds), Millis(milliseconds));
}

// One plugin process driven through the whole session.
class PluginSession {
 public:
  explicit PluginSession(const Config& config)
      : m_config(config), m_module(fs::path(VISTRA_OUT_DIR) / "zellplugin.exe") {}

  // Why the session failed.
  const std::string& Failure() const { return m_failure; }

  // Runs every step in order and stops at the first failure, naming it for Failure(); the figures
  // map may then be only partly filled.
  bool Run(Figures& figures) {
    const std::string page = WritePage("page.html", "First page");
    const std::string second = WritePage("second.html", "Second page");
    if (!m_module.StartNode()) return Fail("node did not start");
    m_hosts.push_back(std::make_unique<HostWindow>(0, 0, 800, 600));

    // Timing starts before the plugin is launched, so first_title_ms covers launch, handshake,
    // control creation and the first load; the baseline likewise counts from before its process
    // starts.
    const auto launched = Clock::now();
    PluginLaunch launch;
    launch.engine = "webkit";
    launch.display = true;
    launch.webkitTuning = m_config.tuning;
    launch.userFolders = WorkFolder() / "plugin-user";
    // The handshake gets 15 s; a failed launch or handshake ends the session.
    if (!m_module.LaunchPlugin(launch) || !m_module.Handshake(Millis(15000))) {
      return Fail("no plugin");
    }
    const std::string first = OpenWindow(*m_hosts.back(), page);
    if (first.empty()) return Fail("first window");
    figures["first_title_ms"] = MsSince(launched);

    auto start = Clock::now();
    if (!LoadToTitle(first, second)) return Fail("second navigation");
    figures["second_title_ms"] = MsSince(start);

    // snapshots sums each whole round trip including the image copy, m_answerMs only request to
    // answer; both are divided by kSnapshots, e.g. 20 rounds totalling 100 ms give snapshot_ms 5.
    double snapshots = 0;
    m_answerMs = 0;
    for (int i = 0; i < kSnapshots; ++i) {
      start = Clock::now();
      if (!ReadSnapshot(first)) return Fail("snapshot");
      snapshots += MsSince(start);
    }
    figures["snapshot_ms"] = snapshots / kSnapshots;
    figures["snapshot_answer_ms"] = m_answerMs / kSnapshots;

    // PSS is read from the plugin's process and all its descendants, so the engine's own processes
    // are included.
    Settle(500);
    const DWORD plugin = m_module.PluginProcessId();
    figures["pss1_kib"] = ProcessTreeMemory::PssKib(plugin);

    std::vector<std::string> more;
    double opening = 0;
    // count starts at 2 because the first window is already open; window 2 is timed and measured
    // alone, and windows 3 to kViews are averaged over kViews - 2 = 8.
    for (int count = 2; count <= kViews; ++count) {
      // Each new host is offset 20 px per count, e.g. window 3 at (60, 60).
      m_hosts.push_back(std::make_unique<HostWindow>(20 * count, 20 * count, 800, 600));
      start = Clock::now();
      more.push_back(OpenWindow(*m_hosts.back(), page));
      if (more.back().empty()) return Fail("window " + std::to_string(count));
      const double ms = MsSince(start);
      if (count == 2) {
        figures["window2_title_ms"] = ms;
        Settle(500);
        figures["pss2_kib"] = ProcessTreeMemory::PssKib(plugin);
      } else {
        opening += ms;
      }
    }
    figures["window3to10_title_ms"] = opening / (kViews - 2);
    Settle(500);
    figures["pss10_kib"] = ProcessTreeMemory::PssKib(plugin);

    // Closes the controls of windows 2 to kViews while their hosts still exist; resize(1) then
    // destroys those hosts and keeps the first window's.
    for (const std::string& id : more) Close(id);
    m_hosts.resize(1);
    // Each cycle's host lives for one loop pass only, and its control is closed before the host is
    // destroyed at the end of the body.
    for (int i = 0; i < kCycles; ++i) {
      HostWindow host(100, 100, 800, 600);
      const std::string id = OpenWindow(host, page);
      if (id.empty()) return Fail("cycle " + std::to_string(i));
      Close(id);
    }
    // A longer settle than before, then the PSS left after kCycles opens and closes, which
    // PrintConfig compares with pss1_kib.
    Settle(1000);
    figures["pss_after_cycles_kib"] = ProcessTreeMemory::PssKib(plugin);

    // The shutdown answer is not checked; success depends only on WaitPluginExit giving 0 within
    // 10 s, otherwise 'exit' becomes the failure.
    ShutdownReq shutdown(kNewRequest);
    MessageRsp answer;
    m_module.Call(shutdown, answer, Millis(3000));
    return m_module.WaitPluginExit(Millis(10000)) == 0 || Fail("exit");
  }

 private:
  // Returns false so callers can write return Fail(...); in Run's last line it makes the || branch
  // yield false.
  bool Fail(const std::string& what) {
    m_failure = what;
    return false;
  }

  // Asks for a control in 'host', places it over the whole host and loads
  // 'url' until its title is known; the control's id, or empty.
  std::string OpenWindow(const HostWindow& host, const std::string& url) {
    CreateControlReq create(kNewRequest);
    create.SetParentWindow(host.Handle());
    create.SetFlags(kCreateFlagNoBorder);
    CreateControlRsp created;
    // Any failed call or nonzero result yields an empty id, which every caller treats as failure.
    if (!m_module.Call(create, created, Millis(10000)) || created.GetResult() != 0) return {};
    const std::string id = created.GetControlId();
    SetControlInfoReq place(kNewRequest);
    place.SetControlId(id);
    place.SetBounds(0, 0, 800, 600);
    place.SetShowCommand(kShowCommandShow);
    // Placement is sent without waiting for an answer; only the load that follows is waited for.
    m_module.Send(place);
    return LoadToTitle(id, url) ? id : std::string();
  }

  // Navigates the control and reads its status events until document-complete. Events of other
  // controls are skipped, a navigate-error status fails at once, and each wait for the next event
  // may take up to 15 s. Success also needs a non-empty title from the control afterwards.
  bool LoadToTitle(const std::string& id, const std::string& url) {
    IeNavigateReq navigate(kNewRequest);
    navigate.SetControlId(id);
    navigate.SetUrl(Utf8ToUtf16(url));
    MessageRsp started;
    if (!m_module.Call(navigate, started, Millis(5000))) return false;
    for (;;) {
      auto payload = m_module.NextOf(kIeStatusChanged, false, Millis(15000));
      if (!payload) return false;
      IeStatusChangedEvent event;
      event.Parse(payload->data(), static_cast<UINT>(payload->size()));
      if (event.GetControlId() != id) continue;
      if (event.GetStatus() == PluginRequestHandler::kStatusNavigateError) return false;
      if (event.GetStatus() == PluginRequestHandler::kStatusDocumentComplete) break;
    }
    IeGetTitleReq title(kNewRequest);
    title.SetControlId(id);
    IeGetTitleRsp answer;
    return m_module.Call(title, answer) && !answer.GetTitle().empty();
  }

  // The module's side of snapshot mode: the request, then a private copy of
  // the shared frame image.
  bool ReadSnapshot(const std::string& id) {
    GetControlSnapshootReq request(kNewRequest);
    request.SetControlId(id);
    GetControlSnapshootRsp response;
    const auto asked = Clock::now();
    // Only this request-to-answer time goes into m_answerMs; the mapping and copying below count
    // in snapshot_ms alone.
    if (!m_module.Call(request, response, Millis(1000)) || response.GetResult() != 0) return false;
    m_answerMs += MsSince(asked);
    // The answer's control-id field carries the name of the shared mapping that holds the frame.
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, response.GetControlId().c_str());
    if (!mapping) return false;
    const auto* view =
        static_cast<const std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    bool copied = false;
    if (view) {
      ShareImageHeader header;
      // The header gives stride and height, and the copy takes stride × height bytes after it,
      // e.g. 3200 × 600 = 1,920,000; the read counts only if the image is 800 × 600, the size
      // OpenWindow gave the control.
      std::memcpy(&header, view, sizeof header);
      m_pixels.resize(size_t{header.stride} * header.height);
      std::memcpy(m_pixels.data(), view + sizeof header, m_pixels.size());
      copied = header.width == 800 && header.height == 600;
      UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return copied;
  }

  // Waits for the close answer but ignores its content, so a failed close does not stop the
  // session.
  void Close(const std::string& id) {
    CloseControlReq close(kNewRequest);
    close.SetControlId(id);
    MessageRsp answer;
    m_module.Call(close, answer);
  }

  const Config& m_config;
  ModuleStandIn m_module;
  std::vector<std::unique_ptr<HostWindow>> m_hosts;
  // Reused across snapshots, so resizing to the same size each time does not reallocate.
  std::vector<std::uint8_t> m_pixels;
  double m_answerMs = 0;  // snapshot requests to their answers, summed
  std::string m_failure;
};

// Starts webkit_baseline with the same pages, counts and the config's flags, waits up to 300 s,
// and reads its 'name value' lines from baseline.txt. A failed start, a timeout, a nonzero exit or
// an output with no figures all give false.
bool RunBaseline(const Config& config, Figures& figures) {
  const fs::path out = WorkFolder() / "baseline.txt";
  // The old output goes first, so a run that writes nothing cannot leave earlier figures to be
  // read.
  fs::remove(out);
  std::vector<std::u16string> arguments;
  auto add = [&](const std::string& text) { arguments.push_back(Utf8ToUtf16(text)); };
  add("--page");
  add(WritePage("page.html", "First page"));
  add("--second");
  add(WritePage("second.html", "Second page"));
  add("--data");
  add((WorkFolder() / "baseline-user").string());
  add("--out");
  add(out.string());
  add("--views");
  add(std::to_string(kViews));
  add("--cycles");
  add(std::to_string(kCycles));
  add("--snapshots");
  add(std::to_string(kSnapshots));
  for (const std::string& flag : config.baselineFlags) add(flag);
  // Taken just before the process starts and passed as a steady-clock count; the baseline rebuilds
  // it as nanoseconds, so its first_title_ms covers its own start-up as the plugin's does.
  const auto launched = Clock::now();
  add("--t0");
  add(std::to_string(launched.time_since_epoch().count()));
  PROCESS_INFORMATION process{};
  const std::u16string path =
      Utf8ToUtf16((fs::path(VISTRA_BENCH_DIR) / "webkit_baseline").string());
  if (!CreateProcessFromArgvW(path.c_str(), arguments, nullptr, &process)) return false;
  const DWORD waited = WaitForSingleObject(process.hProcess, 300000);
  // Starts at 1, so a failed GetExitCodeProcess still counts as a failed run.
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  if (waited != WAIT_OBJECT_0 || code != 0) return false;
  std::ifstream in(out);
  std::string name;
  double value = 0;
  while (in >> name >> value) figures[name] = value;
  return !figures.empty();
}

// Sums of each figure over the sessions, by "<side>/<config>".
std::map<std::string, Figures>& Totals() {
  // Function-local static, filled while the benchmarks run and read by PrintConfig after them.
  static std::map<std::string, Figures> totals;
  return totals;
}

void Record(const std::string& key, const Figures& figures) {
  // Each value is added divided by kSessions, e.g. sessions of 100, 120, 110 and 90 ms add 25 + 30
  // + 27.5 + 22.5 = 105, their mean.
  for (const auto& [name, value] : figures) Totals()[key][name] += value / kSessions;
}

// One session of each side per iteration, in alternating order, so that a
// change in the machine's load meets both alike. The time is the plugin's
// start to first title.
void BM_Config(benchmark::State& state, const Config* config) {
  int iteration = 0;
  for (auto _ : state) {
    Figures plugin;
    Figures baseline;
    PluginSession session(*config);
    // Even iterations run the plugin first, odd ones the baseline first; the session object is
    // built before both either way.
    const bool pluginFirst = iteration++ % 2 == 0;
    if (!pluginFirst && !RunBaseline(*config, baseline)) {
      state.SkipWithError("baseline run failed");
      return;
    }
    if (!session.Run(plugin)) {
      state.SkipWithError(("plugin session failed: " + session.Failure()).c_str());
      return;
    }
    if (pluginFirst && !RunBaseline(*config, baseline)) {
      state.SkipWithError("baseline run failed");
      return;
    }
    // Figures reach Totals only when both sides succeeded in this iteration.
    Record(std::string("plugin/") + config->name, plugin);
    Record(std::string("baseline/") + config->name, baseline);
    // Manual time is in seconds: a 250 ms first title is reported as 0.25 s.
    state.SetIterationTime(plugin.at("first_title_ms") / 1000.0);
  }
}

// One printed line: the two means, and the ratio limit shown beside them.
struct Row {
  const char* label;
  double plugin;
  double baseline;
  double target;  // ratio limit; 0: no target
};

void PrintConfig(const Config& config) {
  const Figures& plugin = Totals()[std::string("plugin/") + config.name];
  const Figures& base = Totals()[std::string("baseline/") + config.name];
  // Totals()[] creates empty entries for a config that recorded nothing, so such a config prints
  // no table.
  if (plugin.empty() || base.empty()) return;
  // Memory added per window between two readings, e.g. pss2 at 310,000 KiB and pss10 at 350,000
  // KiB over 8 windows give 5,000 KiB each.
  auto perWindow = [](const Figures& f, const char* from, const char* to, int windows) {
    return (f.at(to) - f.at(from)) / windows;
  };
  const Row rows[] = {
      {"start to first title, ms", plugin.at("first_title_ms"), base.at("first_title_ms"), 1.15},
      {"second navigation to title, ms", plugin.at("second_title_ms"), base.at("second_title_ms"),
       1.10},
      {"snapshot to image in the module, ms", plugin.at("snapshot_ms"), base.at("snapshot_ms"),
       1.50},
      {"PSS with one window, MiB", plugin.at("pss1_kib") / 1024, base.at("pss1_kib") / 1024, 1.10},
      {"window 2: ask to title, ms", plugin.at("window2_title_ms"), base.at("window2_title_ms"),
       1.10},
      {"window 2: PSS added, MiB", perWindow(plugin, "pss1_kib", "pss2_kib", 1) / 1024,
       perWindow(base, "pss1_kib", "pss2_kib", 1) / 1024, 1.10},
      {"windows 3-10: ask to title, ms", plugin.at("window3to10_title_ms"),
       base.at("window3to10_title_ms"), 1.10},
      {"windows 3-10: PSS added each, MiB", perWindow(plugin, "pss2_kib", "pss10_kib", 8) / 1024,
       perWindow(base, "pss2_kib", "pss10_kib", 8) / 1024, 1.10},
      {"PSS with 10 windows, MiB", plugin.at("pss10_kib") / 1024, base.at("pss10_kib") / 1024,
       1.10},
      {"PSS after 20 more opened and closed, MiB", plugin.at("pss_after_cycles_kib") / 1024,
       base.at("pss_after_cycles_kib") / 1024, 0},
  };
  std::printf("\n%s (means of %d sessions; baseline = minimal WebKitGTK program, same settings)\n",
              config.name, kSessions);
  std::printf("  %-42s %10s %10s %7s %7s\n", "figure", "plugin", "baseline", "ratio", "target");
  for (const Row& row : rows) {
    // A baseline of 0 prints ratio 0 instead of dividing.
    const double ratio = row.baseline > 0 ? row.plugin / row.baseline : 0;
    // The target prints as "<=" plus the first four characters of std::to_string, e.g. 1.15 gives
    // "1.150000" and then "<=1.15"; rows with target 0 leave the column empty.
    std::printf("  %-42s %10.1f %10.1f %7.2f %7s\n", row.label, row.plugin, row.baseline, ratio,
                row.target > 0
                    ? (std::string("<=") + std::to_string(row.target).substr(0, 4)).c_str()
                    : "");
  }
  // Splits the plugin's snapshot time into the answer time from m_answerMs and the rest spent
  // mapping and copying the image; plugin side only, since the baseline writes no
  // snapshot_answer_ms.
  std::printf("  of the snapshot: %.1f ms to the answer, %.1f ms to read the image\n",
              plugin.at("snapshot_answer_ms"),
              plugin.at("snapshot_ms") - plugin.at("snapshot_answer_ms"));
  // After-cycle PSS over one-window PSS, e.g. 330,000 / 300,000 = 1.10.
  std::printf("  plugin PSS after the cycles / with one window: %.2f (target <= 1.10)\n",
              plugin.at("pss_after_cycles_kib") / plugin.at("pss1_kib"));
}

}  // namespace

int main(int argc, char** argv) {
  // Named objects of this run only, as in the tests, in memory as under a
  // desktop session's $XDG_RUNTIME_DIR (frame images are files there).
  const fs::path runtime = fs::path("/dev/shm") / WorkFolder().filename();
  // The folder in /dev/shm takes the work folder's name, e.g. vistra-plugin-bench-<pid>, and is
  // removed with it at the end.
  SetEnvironmentVariableA("VISTRA_RUNTIME_DIR", runtime.c_str());
  for (const Config& config : kConfigs) {
    // Each config is passed by address into the static array; kSessions iterations with manual
    // time give one reported time per session.
    benchmark::RegisterBenchmark(config.name, BM_Config, &config)
        ->Iterations(kSessions)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Config& config : kConfigs) PrintConfig(config);
  // Removal errors land in 'ignored', so a leftover file cannot make the exit throw.
  std::error_code ignored;
  fs::remove_all(WorkFolder(), ignored);
  fs::remove_all(runtime, ignored);
  return 0;
}
