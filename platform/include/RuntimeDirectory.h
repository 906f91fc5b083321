// The per-user runtime directory that holds named objects shared between
// processes (see docs/cross-process-contract.md): $VISTRA_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/vistra, else /tmp/vistra-<uid>. Not in Win32. Any thread
// may call these.
#pragma once

#include <string>

// Creates the directory (mode 0700) on first use and checks it is a directory
// owned by this user and closed to group and others. Returns the path, or an
// empty string (with a log line on standard error) when it is refused.
// Re-evaluated on every call, so tests may point it elsewhere.
std::string RuntimeDirectory();

// The subdirectory 'name' ("map", "evt", "wnd") of the runtime directory,
// created 0700 and checked like the directory itself; empty when refused.
std::string RuntimeSubdirectory(const char* name);

// Every byte outside [A-Za-z0-9._@-] becomes %XX (upper-case hex).
std::string EncodeObjectName(const std::string& utf8Name);
