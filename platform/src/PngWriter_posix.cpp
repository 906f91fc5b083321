// A minimal PNG encoder: one IDAT chunk, no row filters, zlib compression.
#include "PngWriter.h"

#include <zlib.h>

#include <cstdio>
#include <memory>

namespace platform_internal {

namespace {

// PNG stores every length, dimension and CRC most significant byte first; 0x0000000D is appended
// as 00 00 00 0D.
void PutBigEndian(std::vector<unsigned char>& out, std::uint32_t value) {
  out.push_back(static_cast<unsigned char>(value >> 24));
  out.push_back(static_cast<unsigned char>(value >> 16));
  out.push_back(static_cast<unsigned char>(value >> 8));
  out.push_back(static_cast<unsigned char>(value));
}

// A chunk is laid out as its data length, a 4-byte type, the data and then a CRC; the length
// counts the data only.
void PutChunk(std::vector<unsigned char>& out, const char type[4],
              const std::vector<unsigned char>& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  // start marks where the type begins, so the CRC covers the type and data but not the length
  // field.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  PutBigEndian(out, static_cast<std::uint32_t>(crc));
}

// Each row is a filter byte followed by width*4 bytes, so a 2x1 image gives 1 + 8 = 9 bytes.
std::vector<unsigned char> RawRows(int width, int height,
                                   const std::vector<std::uint32_t>& pixels) {
  std::vector<unsigned char> raw;
  raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 4 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      // The pixels are row-major, so pixel (x, y) sits at y*width + x; WritePng has already
      // checked that enough of them exist.
      const std::uint32_t pixel = pixels[static_cast<size_t>(y) * width + x];
      // 0xAARRGGBB is reordered to the byte order R, G, B, A that colour type 6 expects.
      raw.push_back(static_cast<unsigned char>(pixel >> 16));
      raw.push_back(static_cast<unsigned char>(pixel >> 8));
      raw.push_back(static_cast<unsigned char>(pixel));
      raw.push_back(static_cast<unsigned char>(pixel >> 24));
    }
  }
  return raw;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height,
              const std::vector<std::uint32_t>& pixels) {
  // Zero or negative sizes and a buffer shorter than width*height fail before anything is
  // allocated.
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return false;
  }
  const std::vector<unsigned char> raw = RawRows(width, height, pixels);
  // compressBound gives the worst-case output size so compress2 cannot run short; it then writes
  // the real size into packedSize, which resize uses to trim the buffer.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) !=
      Z_OK) {
    return false;
  }
  packed.resize(packedSize);

  std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  PutBigEndian(header, static_cast<std::uint32_t>(width));
  PutBigEndian(header, static_cast<std::uint32_t>(height));
  // The IHDR data is 13 bytes: width, height, bit depth 8, colour type 6 and three zero method
  // bytes.
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  PutChunk(file, "IHDR", header);
  PutChunk(file, "IDAT", packed);
  PutChunk(file, "IEND", {});

  // The file is closed through the unique_ptr on every return path.
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!out) return false;
  // Success means that every byte was handed to fwrite.
  return std::fwrite(file.data(), 1, file.size(), out.get()) == file.size();
}

}  // namespace platform_internal
