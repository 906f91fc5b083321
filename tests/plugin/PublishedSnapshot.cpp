/*
 * Asks the plugin for a control's snapshot, opens the file mapping its answer names for reading,
 * and copies the header from the start of the view. Each step stops at the first failure, so the
 * later fields keep their defaults and Valid() says whether Pixel may read.
 */
#include "PublishedSnapshot.h"

#include <cstring>

#include "PluginExternal.h"

using namespace PluginExternal;

namespace plugintest {

PublishedSnapshot::PublishedSnapshot(ModuleStandIn& module, const std::string& controlId) {
  GetControlSnapshootReq request(kNewRequest);
  request.SetControlId(controlId);
  GetControlSnapshootRsp response;
  if (!module.Call(request, response, Millis(1000))) return;
  result_ = response.GetResult();
  name_ = response.GetControlId();
  mapping_ = OpenFileMappingA(FILE_MAP_READ, FALSE, name_.c_str());
  if (!mapping_) return;
  view_ = static_cast<const std::uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
  if (view_) std::memcpy(&header_, view_, sizeof header_);
}

PublishedSnapshot::~PublishedSnapshot() {
  if (view_) UnmapViewOfFile(view_);
  if (mapping_) CloseHandle(mapping_);
}

std::uint32_t PublishedSnapshot::Pixel(std::uint32_t x, std::uint32_t y) const {
  std::uint32_t value;
  // Rows follow the header, stride bytes apart, four bytes a pixel: with stride 1280, pixel (3, 2)
  // starts 2560 + 12 bytes after the header.
  std::memcpy(&value, view_ + sizeof header_ + std::size_t{y} * header_.stride + x * 4, 4);
  return value;
}

}  // namespace plugintest
