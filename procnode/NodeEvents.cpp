/*
 * Fills the application-data event: the header is set and the buffer zeroed, then the bytes are
 * copied only when the input passes the check.
 */
#include "NodeEvents.h"

#include <cstring>

#include "SharedDataUtil.h"
#include "Tracer.h"

DataTransmitionEvent::DataTransmitionEvent(const void* source, DWORD size)
    : header{kEventDataTransmition, kEventReserved}, length(0), data{} {
  if (source == nullptr || size >= kDataTransmitionCapacity) {
    LOG_ERROR("[!P-DTE-DTE!] invalid data,%08x,%u", PointerBits(source), size);
    return;
  }
  std::memcpy(data, source, size);
  length = size;
}
