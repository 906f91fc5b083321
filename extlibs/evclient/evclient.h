// The data-reporting library. Every entry point takes narrow (UTF-8) text
// and returns true when the event was recorded. Events are appended as one
// JSON object per line to the file named by $VISTRA_EVCLIENT_LOG, read at
// every call; without it they are accepted and dropped.
#pragma once

extern "C" {
bool InitializeDr(const char* appId, const char* version);
bool DestroyDr();
bool SendDeviceInfo(const char* key, const char* value);
bool SendAppInfo(const char* key, const char* value);
bool SetUserInfo(const char* key, const char* value);
bool SendClickEvent(const char* kind, const char* name);
bool SendPageStartEvent(const char* kind, const char* name);
bool SendPageEndEvent(const char* kind, const char* name);
bool SendPageCreateEvent(const char* kind, const char* name);
bool SendPageDestroyEvent(const char* kind, const char* name);
bool SendApiRequestStartEvent(const char* kind, const char* name);
bool SendApiRequestEndEvent(const char* kind, const char* name);
bool SendCustomData(const char* key, const char* value);
bool SendLog(const char* level, const char* text);
}
