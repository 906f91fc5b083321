/*
 * Logs each construction and destruction with the object's address, cut to 32 bits, at debug trace
 * level.
 */
#include "HttpClient.h"

#include "Tracer.h"

namespace winhttp {

HttpClient::HttpClient() {
  TLOG(kTraceDebug, "this[%08x]", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(this)));
}

HttpClient::~HttpClient() {
  TLOG(kTraceDebug, "this[%08x]", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(this)));
}

}  // namespace winhttp
