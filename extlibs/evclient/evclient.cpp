/*
 * Implements the reporting entry points. Each one passes its event name and up to two named string
 * fields to Record. Record builds one line with JsonString. It then reopens the file named by the
 * environment variable for appending, under one process-wide mutex. The variable is read on every
 * call, so setting or clearing it takes effect at the next event.
 */
#include "evclient.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

namespace {

// Serializes appends so that lines written from different threads of this process do not
// interleave.
std::mutex writeLock;

std::string JsonString(const char* text) {
  std::string out = "\"";
  for (const char* p = text ? text : ""; *p; ++p) {
    // Unsigned, so bytes above 0x7F are not negative and do not fall under the c < 0x20 test.
    const auto c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Appends {"event":..., "time":..., first:..., second:...} to the event file.
bool Record(const char* event, const char* firstName, const char* first, const char* secondName,
            const char* second) {
  const char* path = std::getenv("VISTRA_EVCLIENT_LOG");
  // With the variable unset or empty, the event is dropped and still reported as recorded.
  if (!path || !*path) return true;
  // Milliseconds of the system clock since its epoch.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  std::string line = "{\"event\":" + JsonString(event) + ",\"time\":" + std::to_string(now);
  // Field names are the literals of the entry points, written as they are. A null name leaves that
  // field out, as in DestroyDr.
  if (firstName) line += ",\"" + std::string(firstName) + "\":" + JsonString(first);
  if (secondName) line += ",\"" + std::string(secondName) + "\":" + JsonString(second);
  line += "}\n";
  // The lock covers the open, the write and the flush, so one line is never split by another.
  std::lock_guard<std::mutex> guard(writeLock);
  std::ofstream out(path, std::ios::app | std::ios::binary);
  out << line;
  // True only if the open, the write and the flush all left the stream good.
  return static_cast<bool>(out.flush());
}

}  // namespace

extern "C" {

bool InitializeDr(const char* appId, const char* version) {
  return Record("InitializeDr", "appId", appId, "version", version);
}
bool DestroyDr() { return Record("DestroyDr", nullptr, nullptr, nullptr, nullptr); }
bool SendDeviceInfo(const char* key, const char* value) {
  return Record("SendDeviceInfo", "key", key, "value", value);
}
bool SendAppInfo(const char* key, const char* value) {
  return Record("SendAppInfo", "key", key, "value", value);
}
bool SetUserInfo(const char* key, const char* value) {
  return Record("SetUserInfo", "key", key, "value", value);
}
bool SendClickEvent(const char* kind, const char* name) {
  return Record("SendClickEvent", "kind", kind, "name", name);
}
bool SendPageStartEvent(const char* kind, const char* name) {
  return Record("SendPageStartEvent", "kind", kind, "name", name);
}
bool SendPageEndEvent(const char* kind, const char* name) {
  return Record("SendPageEndEvent", "kind", kind, "name", name);
}
bool SendPageCreateEvent(const char* kind, const char* name) {
  return Record("SendPageCreateEvent", "kind", kind, "name", name);
}
bool SendPageDestroyEvent(const char* kind, const char* name) {
  return Record("SendPageDestroyEvent", "kind", kind, "name", name);
}
bool SendApiRequestStartEvent(const char* kind, const char* name) {
  return Record("SendApiRequestStartEvent", "kind", kind, "name", name);
}
bool SendApiRequestEndEvent(const char* kind, const char* name) {
  return Record("SendApiRequestEndEvent", "kind", kind, "name", name);
}
bool SendCustomData(const char* key, const char* value) {
  return Record("SendCustomData", "key", key, "value", value);
}
bool SendLog(const char* level, const char* text) {
  return Record("SendLog", "level", level, "text", text);
}

}  // extern "C"
