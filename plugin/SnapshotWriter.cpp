#include "SnapshotWriter.h"

#include <atomic>
#include <cstring>

#include "SharedFrameHeader.h"
#include "Tracer.h"

namespace {

std::string NextName() {
  static std::atomic<std::uint32_t> serial{0};
  return "VSnap-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
}

std::uint32_t SerialOf(const std::string& name) {
  return static_cast<std::uint32_t>(std::stoul(name.substr(name.rfind('-') + 1)));
}

}  // namespace

SnapshotWriter::~SnapshotWriter() { Release(); }

void SnapshotWriter::Release() {
  if (m_mapping) CloseHandle(m_mapping);
  m_mapping = nullptr;
  m_name.clear();
}

std::string SnapshotWriter::Publish(const PageImage& image) {
  const std::uint64_t stride = std::uint64_t{image.width} * 4;
  const std::uint64_t total = sizeof(SharedFrameHeader) + stride * image.height;
  if (image.pixels.size() != std::uint64_t{image.width} * image.height || total > 0x7FFFFFFFu) {
    LOG_ERROR("[!PL-SW-P!] bad image %ux%u", image.width, image.height);
    return {};
  }
  std::string name;
  HANDLE mapping = nullptr;
  // A name someone else holds has a size and content that are not ours: take the next.
  for (int attempt = 0; attempt < 3 && !mapping; ++attempt) {
    name = NextName();
    mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                 static_cast<DWORD>(total), name.c_str());
    if (!mapping) {
      LOG_ERROR("[!PL-SW-P!] CreateFileMapping failed,%s,code = %u", name.c_str(), GetLastError());
      return {};
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      LOG_ERROR("[!PL-SW-P!] mapping exists already,%s", name.c_str());
      CloseHandle(mapping);
      mapping = nullptr;
    }
  }
  if (!mapping) return {};
  auto* view = static_cast<std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  if (!view) {
    LOG_ERROR("[!PL-SW-P!] MapViewOfFile failed,%s,code = %u", name.c_str(), GetLastError());
    CloseHandle(mapping);
    return {};
  }
  SharedFrameHeader header{};
  header.version = SharedFrameHeader::kVersion;
  header.serial = SerialOf(name);
  header.width = image.width;
  header.height = image.height;
  header.stride = static_cast<std::uint32_t>(stride);
  std::memcpy(view, &header, sizeof header);
  if (!image.pixels.empty()) {
    std::memcpy(view + sizeof header, image.pixels.data(), image.pixels.size() * 4);
  }
  UnmapViewOfFile(view);

  Release();
  m_mapping = mapping;
  m_name = name;
  return name;
}
