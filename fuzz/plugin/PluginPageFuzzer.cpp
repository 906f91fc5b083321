// The built-in engine's page parser and the renderer over arbitrary page
// bytes: lines come out trimmed and non-empty, the title trimmed, and the
// drawn image has exactly its pixels.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "MiniEngine.h"
#include "PageRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  Page page;
  page.loaded = true;
  MiniEngine::Parse(html, page.title, page.lines);
  for (const std::string& line : page.lines) {
    if (line.empty() || line.front() == ' ' || line.back() == ' ') std::abort();
  }
  if (!page.title.empty() && (page.title.front() == u' ' || page.title.back() == u' ')) {
    std::abort();
  }
  const int side = size == 0 ? 1 : 1 + data[0] % 64;
  const PageImage image = PageRenderer::Render(page, side, side);
  if (image.pixels.size() != size_t{image.width} * image.height) std::abort();
  return 0;
}
