/*
 * Builds and places the files that the configuration tests read. Encipher passes the content,
 * after a prefix of 0xEE filler bytes of the requested length, through
 * EncryptedFile::EncodeBuffer. WriteBytes and WriteText put images on disk, and FreshDir gives
 * each test an emptied directory below the shared temp folder.
 */
#include "ConfigTestUtil.h"

#include <fstream>
#include <vector>

#include "TestSupport.h"

namespace configtest {

ByteBuffer Encipher(const std::string& content, std::size_t prefixLength) {
  const std::vector<unsigned char> filler(prefixLength, 0xEE);
  ByteBuffer out;
  EncryptedFile::EncodeBuffer(content.data(), content.size(), filler.data(), prefixLength, out);
  return out;
}

void WriteBytes(const std::filesystem::path& path, const ByteBuffer& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  testsupport::WriteFile(path, text);
}

std::filesystem::path FreshDir(const std::string& name) {
  const std::filesystem::path dir = testsupport::TempDir() / name;
  // Removing first matters because the name is fixed per test, so files left by an earlier run
  // would otherwise be picked up.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::u16string Wide(const std::filesystem::path& path) { return testsupport::Utf16(path.string()); }

std::string AsString(const ByteBuffer& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace configtest
