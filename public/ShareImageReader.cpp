/*
 * Opens a named mapping read-only, maps a view, checks a header copied from it and copies header
 * and pixels into one block taken from the base class's spare, then unmaps and closes the handle.
 * Open drives Copy, which drives CopyFrom; the mapping handle exists only for the length of Open.
 * m_pImageData is set only after a full copy, and it points into m_block, never into the view.
 */
#include "ShareImageReader.h"

#include <cstring>
#include <limits>

#include "Tracer.h"

namespace {

// Pixels in the copy start at the same offset within a block of this size as they do in the
// mapping.
constexpr std::uintptr_t kPixelAlignment = 64;

// The pixel bytes the header promises, or false when its numbers cannot be
// right for a mapping of 'mappingSize' bytes.
bool PixelBytes(const ShareImageHeader& header, SIZE_T mappingSize, size_t* bytes) {
  // The width is widened to 64 bits before multiplying, so a huge width cannot wrap. For example,
  // width 1920 needs a stride of at least 7680; a stride of 7000 is refused.
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(header.width) * 4;
  if (header.stride < rowBytes) return false;
  const std::uint64_t total = static_cast<std::uint64_t>(header.stride) * header.height;
  // Keeps the pixel total plus the ShareImageData prefix within size_t.
  if (total > std::numeric_limits<size_t>::max() - sizeof(ShareImageData)) return false;
  // The pixels must fit after the header. For example, 1080 rows at stride 7680 are 8294400 bytes,
  // so the mapping must hold at least 8294432.
  if (mappingSize < sizeof(ShareImageHeader) || total > mappingSize - sizeof(ShareImageHeader)) {
    return false;
  }
  *bytes = static_cast<size_t>(total);
  return true;
}

}  // namespace

bool ShareImageReader::Open(const std::u16string& name) {
  VISTRA_CHECK_THREAD(m_threadChecker);
  TRACE_SCOPE();
  // Open refuses a second call until Close has dropped the earlier copy.
  if (m_hFile) {
    VISTRA_ASSERT_LINE2("m_hFile == NULL", 0);
    return false;
  }
  if (m_pImageData) {
    VISTRA_ASSERT_LINE2("m_pImageData == NULL", 0);
    return false;
  }
  TLOGW(kTraceDebug, u"SIR O %s", name.c_str());
  m_name = name;

  m_hFile = OpenFileMappingW(FILE_MAP_READ, TRUE, name.c_str());
  if (!m_hFile) {
    TLOGW(kTraceWarning, u"SIR O OpenFileMapping failed. name[%s] errorCode[%d]", name.c_str(),
          static_cast<int>(GetLastError()));
    return false;
  }
  // The handle is closed whether or not the copy succeeded; the copy does not need it afterwards.
  const bool copied = Copy();
  CloseHandle(m_hFile);
  m_hFile = nullptr;
  return copied;
}

bool ShareImageReader::Copy() {
  // The size is read before mapping because a view length of 0 maps the whole object; CopyFrom
  // bounds every read by this size.
  const SIZE_T mappingSize = GetFileMappingSize(m_hFile);
  const auto* view = static_cast<const BYTE*>(MapViewOfFile(m_hFile, FILE_MAP_READ, 0, 0, 0));
  if (!view) {
    TLOGW(kTraceError, u"SIR O MapViewOfFile failed,%s,code = %d", m_name.c_str(),
          static_cast<int>(GetLastError()));
    return false;
  }
  const bool copied = CopyFrom(view, mappingSize);
  // The view is unmapped right after the copy, so nothing kept by the object refers to the
  // mapping.
  UnmapViewOfFile(view);
  return copied;
}

bool ShareImageReader::CopyFrom(const BYTE* view, SIZE_T mappingSize) {
  // The header is read once, then checked: the writer could change it meanwhile.
  ShareImageHeader header{};
  if (mappingSize < sizeof header) {
    TLOGW(kTraceError, u"SIR O image size invalid. %s mapping %u bytes", m_name.c_str(),
          static_cast<unsigned>(mappingSize));
    return false;
  }
  std::memcpy(&header, view, sizeof header);
  if (header.version != ShareImageHeader::kVersion) {
    TLOGW(kTraceError, u"SIR O image version not match. %d %d", static_cast<int>(header.version),
          static_cast<int>(ShareImageHeader::kVersion));
    return false;
  }
  size_t pixelBytes = 0;
  if (!PixelBytes(header, mappingSize, &pixelBytes)) {
    TLOGW(kTraceError, u"SIR O image size invalid. %s %u x %u stride %u mapping %u bytes",
          m_name.c_str(), header.width, header.height, header.stride,
          static_cast<unsigned>(mappingSize));
    return false;
  }
  // The copy keeps the pixels' place within a cache line (a view starts on a
  // page, its pixels 32 bytes in): a large copy between addresses that
  // differ in it is markedly slower.
  m_block = TakeBlock(sizeof(ShareImageData) + kPixelAlignment + pixelBytes, &m_blockSize);
  if (!m_block) return false;
  // The block holds ShareImageData first, then 0 to 63 bytes of padding, then the pixels; the
  // kPixelAlignment in the requested size covers that padding.
  auto* data = reinterpret_cast<ShareImageData*>(m_block.get());
  data->header = header;
  // The pixel address is kept in 'pixels', so the copied slot is set to 0.
  data->header.dataSlot = 0;
  const std::uintptr_t after =
      reinterpret_cast<std::uintptr_t>(m_block.get() + sizeof(ShareImageData));
  // 'want' is 32, the header's size. For example, if 'after' ends at 8 modulo 64, the padding is
  // (64 + 32 - 8) % 64 = 24, and the pixels land at 32 modulo 64, as in the mapping.
  const std::uintptr_t want = sizeof(ShareImageHeader) % kPixelAlignment;
  data->pixels = m_block.get() + sizeof(ShareImageData) +
                 (kPixelAlignment + want - after % kPixelAlignment) % kPixelAlignment;
  // A zero width or height carries no pixel bytes, so nothing is copied; 'pixels' still points
  // inside the block.
  if (pixelBytes) std::memcpy(data->pixels, view + sizeof header, pixelBytes);
  // Set only after every check and the copy have succeeded, so a failed Open leaves ImageData()
  // null.
  m_pImageData = data;
  return true;
}
