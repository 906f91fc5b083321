/*
 * Checks that each failure path writes the exact line other tools search the logs for. Tracing is
 * set up once, then each action runs in table order. After each action the whole log file is
 * searched for that action's line, so lines from earlier actions stay in the file. Both log files
 * are removed at the end.
 */
#include <gtest/gtest.h>

#include <functional>

#include "HttpPolicyManager.h"
#include "LocalCache.h"
#include "SqliteConnection.h"
#include "Tracer.h"
#include "WinHttpTestDirs.h"

namespace {

class WinHttpLogTest : public WinHttpTestDirs {};

// The failure lines other tools search the logs for.
TEST_F(WinHttpLogTest, FailuresWriteTheirLogLines) {
  ASSERT_TRUE(Tracer::Initialize(kTraceTrace, true));
  const std::string database = (exeDir_ / "cache.db").string();
  const struct {
    const char* line;
    std::function<void()> action;
  } cases[] = {
      {"SqliteConnection::Open(), already open database.\n",
       [&] {
         localdblib::SqliteConnection connection(database);
         connection.Open();
         // The second Open on the same connection writes the already-open line.
         connection.Open();
       }},
      {"[!SC-E!] statement:create table if not exists tb_local_cache(key text primary key, "
       "value text)",
       [&] { localcache::DestroyLocalCache(localcache::CreateLocalCache(database)); }},
      {"[!SC-O!] error: unable to open database file.\n",
       [&] { localcache::CreateLocalCache((exeDir_ / "no" / "x.db").string()); }},
      {"LocalCache::Open, failed to open connection.\n",
       [&] { localcache::CreateLocalCache((exeDir_ / "no" / "x.db").string()); }},
      {"HttpPolicyManager::Initialize, failed to load data.\n",
       [] {
         // With no policy file beside the executable, Initialize logs the load failure.
         winhttp::HttpPolicyManager::Initialize();
         winhttp::HttpPolicyManager::Destroy();
       }},
      {"HttpPolicyManager::Initialize, failed to parse data.\n",
       [&] {
         // An unterminated object loads but fails to parse, which logs the parse failure.
         testsupport::WriteFile(exeDir_ / "http_config.json", "{");
         winhttp::HttpPolicyManager::Initialize();
         winhttp::HttpPolicyManager::Destroy();
       }},
  };
  // The folder "no" is never created, so two consecutive actions produce the connection line and
  // the cache line for the same failure.
  for (const auto& c : cases) {
    c.action();
    EXPECT_NE(testsupport::ReadFile(Tracer::FullLogPath()).find(c.line), std::string::npos)
        << c.line;
  }
  std::filesystem::remove(Tracer::FullLogPath());
  std::filesystem::remove(Tracer::ImportantLogPath());
}

}  // namespace
