// A control's snapshot asked of the plugin and opened by its mapping name,
// as the module opens it: the answer, the header and the pixels. Holds the
// mapping open until destroyed.
#pragma once

#include <cstdint>
#include <string>

#include "ModuleStandIn.h"
#include "ShareImageHeader.h"

namespace plugintest {

class PublishedSnapshot {
 public:
  PublishedSnapshot(ModuleStandIn& module, const std::string& controlId);
  ~PublishedSnapshot();
  PublishedSnapshot(const PublishedSnapshot&) = delete;
  PublishedSnapshot& operator=(const PublishedSnapshot&) = delete;

  // The plugin answered and its mapping could be read.
  bool Valid() const { return view_ != nullptr; }
  // The answer's result (-1 when none came) and mapping name.
  INT Result() const { return result_; }
  const std::string& Name() const { return name_; }
  const ShareImageHeader& Header() const { return header_; }
  SIZE_T MappingSize() const { return GetFileMappingSize(mapping_); }
  // The pixel (0xAARRGGBB) at (x, y) of the image.
  std::uint32_t Pixel(std::uint32_t x, std::uint32_t y) const;

 private:
  INT result_ = -1;
  std::string name_;
  HANDLE mapping_ = nullptr;
  const std::uint8_t* view_ = nullptr;
  ShareImageHeader header_{};
};

}  // namespace plugintest
