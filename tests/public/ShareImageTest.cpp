// The shared frame image reader: copies what the plugin wrote, refuses what
// cannot be right, and never keeps the mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "ShareImageReader.h"
#include "TestSupport.h"
#include "Tracer.h"

namespace {

// A mapping the way a writer lays it out; kept open while the test runs.
class Published {
 public:
  // Makes a named mapping backed by the pagefile. Its size is mappingBytes, or header plus
  // pixelBytes when mappingBytes is zero. The header goes at the start and every later byte i is
  // set to i*7 cut to a byte, so the copied pixels can be checked against a known pattern.
  Published(const std::u16string& name, ShareImageHeader header, size_t pixelBytes,
            size_t mappingBytes = 0) {
    const size_t size = mappingBytes ? mappingBytes : sizeof header + pixelBytes;
    handle_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                 static_cast<DWORD>(size), name.c_str());
    view_ = static_cast<BYTE*>(MapViewOfFile(handle_, FILE_MAP_WRITE, 0, 0, 0));
    std::memcpy(view_, &header, sizeof header);
    for (size_t i = sizeof header; i < size; ++i) view_[i] = static_cast<BYTE>(i * 7);
  }
  // Unmaps the view before closing the handle.
  ~Published() {
    UnmapViewOfFile(view_);
    CloseHandle(handle_);
  }
  const BYTE* Pixels() const { return view_ + sizeof(ShareImageHeader); }

 private:
  HANDLE handle_ = nullptr;
  BYTE* view_ = nullptr;
};

ShareImageHeader Header(std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                        std::uint32_t version = 1) {
  // The fields other than version, width, height and stride get distinct arbitrary values, so a
  // check can tell whether each one was copied.
  return ShareImageHeader{version, 77, 88, width, height, stride, 99, 12345};
}

// Reads the whole full log each time. The checks search for a substring anywhere in it, so text
// from earlier tests in this process is also searched.
std::string Log() { return testsupport::ReadFile(Tracer::FullLogPath()); }

class ShareImageTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Tracer::Initialize(kTraceTrace, true)); }
};

}  // namespace

TEST_F(ShareImageTest, CopiesHeaderAndRowsWithTheWritersStride) {
  // 32 pixel bytes is exactly height 2 times stride 16, so the mapping holds the header and the
  // rows with nothing extra.
  Published published(u"VSnap-test-1", Header(3, 2, 16), 32);
  ShareImageReader reader;
  ASSERT_TRUE(reader.Open(u"VSnap-test-1"));
  const ShareImageData* data = reader.ImageData();
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(3u, data->header.width);
  EXPECT_EQ(2u, data->header.height);
  EXPECT_EQ(16u, data->header.stride);
  EXPECT_EQ(77u, data->header.reservedA);
  EXPECT_EQ(99u, data->header.reservedC);
  EXPECT_EQ(0, std::memcmp(published.Pixels(), data->pixels, 32));
  // A second Open without Close is refused and keeps the first copy.
  EXPECT_FALSE(reader.Open(u"VSnap-test-1"));
  EXPECT_NE(Log().find("ASSERT m_pImageData == NULL"), std::string::npos);
  EXPECT_EQ(data, reader.ImageData());
  reader.Close();
  EXPECT_EQ(nullptr, reader.ImageData());
  EXPECT_TRUE(reader.Open(u"VSnap-test-1"));  // reusable after Close
}

TEST_F(ShareImageTest, AnImageWithoutRowsIsAHeaderOnly) {
  // Height 0 needs no pixel bytes, so a mapping that holds only the header still opens.
  Published published(u"VSnap-empty", Header(640, 0, 2560), 0);
  ShareImageReader reader;
  ASSERT_TRUE(reader.Open(u"VSnap-empty"));
  EXPECT_EQ(0u, reader.ImageData()->header.height);
}

TEST_F(ShareImageTest, RefusesWhatCannotBeRight) {
  const std::uint32_t huge = std::numeric_limits<std::uint32_t>::max();
  const struct {
    const char16_t* name;
    ShareImageHeader header;
    size_t mappingBytes;
    const char* logged;
  } cases[] = {
      {u"VSnap-v2", Header(2, 2, 8, 2), 64, "SIR O image version not match. 2 1"},
      {u"VSnap-short", Header(100, 100, 400), 32 + 399 * 100, "SIR O image size invalid."},
      {u"VSnap-thin", Header(10, 2, 39), 32 + 80, "SIR O image size invalid."},
      {u"VSnap-overflow", Header(huge / 4, huge, huge - 3), 4096, "SIR O image size invalid."},
  };
  // Each case maps only mappingBytes. Case 1 is version 2 where 1 is expected. Case 2 is 100 rows
  // of stride 400 that are 100 bytes short. Case 3 has room for 2 rows of 39 bytes, so the refusal
  // comes from a stride too narrow for width 10. Case 4 has dimensions whose product overflows 32
  // bits, in a 4096-byte mapping.
  for (const auto& c : cases) {
    // pixelBytes is 0 here, so the mapping size comes only from mappingBytes.
    Published published(c.name, c.header, 0, c.mappingBytes);
    ShareImageReader reader;
    EXPECT_FALSE(reader.Open(c.name)) << testsupport::Utf8(c.name);
    EXPECT_EQ(nullptr, reader.ImageData());
    EXPECT_NE(Log().find(c.logged), std::string::npos) << c.logged;
  }
  ShareImageReader reader;
  // No mapping of this name exists, so the log shows Win32 error 2, ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(reader.Open(u"VSnap-missing"));
  EXPECT_NE(Log().find("SIR O OpenFileMapping failed. name[VSnap-missing] errorCode[2]"),
            std::string::npos);
}
