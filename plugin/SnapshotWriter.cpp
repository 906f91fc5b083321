/*
 * Publishes frame pixels into a named file mapping backed by the paging file and returns that
 * name. Prepare keeps the current mapping when the size matches; otherwise it creates one under a
 * fresh name and lets the old one go only once the new view exists. Publish then writes the header
 * and the rows. Release closes the view and the handle and clears the size and the name.
 */
#include "SnapshotWriter.h"

#include <atomic>
#include <cstring>

#include "ShareImageHeader.h"
#include "Tracer.h"

namespace {

// The counter is process-wide and starts at 1, so names run "VSnap-<pid>-1", "VSnap-<pid>-2", and
// so on, and no two calls get the same one.
std::string NextName() {
  static std::atomic<std::uint32_t> serial{0};
  return "VSnap-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
}

// Reads the digits after the last '-', so "VSnap-412-7" gives 7.
std::uint32_t SerialOf(const std::string& name) {
  return static_cast<std::uint32_t>(std::stoul(name.substr(name.rfind('-') + 1)));
}

}  // namespace

SnapshotWriter::~SnapshotWriter() { Release(); }

// Clearing every field means the next Prepare finds no view and creates a mapping.
void SnapshotWriter::Release() {
  if (m_view) UnmapViewOfFile(m_view);
  if (m_mapping) CloseHandle(m_mapping);
  m_view = nullptr;
  m_mapping = nullptr;
  m_width = m_height = 0;
  m_name.clear();
}

bool SnapshotWriter::Prepare(std::uint32_t width, std::uint32_t height) {
  if (m_view && width == m_width && height == m_height) return true;
  // The sum is done in 64 bits, so width * 4 * height cannot overflow. For example, 1920 x 1080
  // needs the header plus 8,294,400 bytes. The limit keeps the total within the single DWORD size
  // passed below.
  const std::uint64_t total = sizeof(ShareImageHeader) + std::uint64_t{width} * 4 * height;
  if (total > 0x7FFFFFFFu) {
    LOG_ERROR("[!PL-SW-P!] bad image %ux%u", width, height);
    return false;
  }
  std::string name;
  HANDLE mapping = nullptr;
  // A name someone else holds has a size and content that are not ours: take the next.
  for (int attempt = 0; attempt < 3 && !mapping; ++attempt) {
    name = NextName();
    mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                 static_cast<DWORD>(total), name.c_str());
    // A failed creation ends Prepare at once, without trying another name.
    if (!mapping) {
      LOG_ERROR("[!PL-SW-P!] CreateFileMapping failed,%s,code = %u", name.c_str(), GetLastError());
      return false;
    }
    // An existing name returns a handle to the other object, so that handle is closed and the next
    // name is tried.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      LOG_ERROR("[!PL-SW-P!] mapping exists already,%s", name.c_str());
      CloseHandle(mapping);
      mapping = nullptr;
    }
  }
  if (!mapping) return false;
  auto* view = static_cast<std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  if (!view) {
    LOG_ERROR("[!PL-SW-P!] MapViewOfFile failed,%s,code = %u", name.c_str(), GetLastError());
    CloseHandle(mapping);
    return false;
  }
  // Releasing only here means that any failure above leaves the previous mapping and name in
  // place.
  Release();
  m_mapping = mapping;
  m_view = view;
  m_width = width;
  m_height = height;
  m_name = name;
  return true;
}

std::string SnapshotWriter::Publish(const FramePixels& pixels) {
  if (!pixels.Valid()) {
    LOG_ERROR("[!PL-SW-P!] no image to publish (%dx%d)", pixels.width, pixels.height);
    return {};
  }
  const auto width = static_cast<std::uint32_t>(pixels.width);
  const auto height = static_cast<std::uint32_t>(pixels.height);
  if (!Prepare(width, height)) return {};
  // Value-initialisation zeroes every field not set below.
  ShareImageHeader header{};
  header.version = ShareImageHeader::kVersion;
  header.reservedA = SerialOf(m_name);
  header.width = width;
  header.height = height;
  header.stride = width * 4;
  std::memcpy(m_view, &header, sizeof header);
  pixels.CopyStraight(m_view + sizeof header, static_cast<int>(header.stride));
  return m_name;
}

std::string SnapshotWriter::Publish(const PageImage& image) {
  // The image must hold exactly width * height elements, or nothing is published and no log line
  // is written.
  if (image.pixels.size() != std::uint64_t{image.width} * image.height) return {};
  FramePixels pixels;
  pixels.data = reinterpret_cast<const std::uint8_t*>(image.pixels.data());
  pixels.width = static_cast<int>(image.width);
  pixels.height = static_cast<int>(image.height);
  pixels.stride = static_cast<int>(image.width * 4);
  return Publish(pixels);
}
