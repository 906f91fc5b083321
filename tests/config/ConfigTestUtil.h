// Helpers shared by the configuration tests.
#pragma once

#include <filesystem>
#include <string>

#include "EncryptedFile.h"

namespace configtest {

// A .cfg image of 'content' with an n-byte prefix (filler bytes 0xEE).
ByteBuffer Encipher(const std::string& content, std::size_t prefixLength = 11);
void WriteBytes(const std::filesystem::path& path, const ByteBuffer& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);
// A fresh, empty directory below the test process's temp folder.
std::filesystem::path FreshDir(const std::string& name);
std::u16string Wide(const std::filesystem::path& path);
std::string AsString(const ByteBuffer& bytes);

}  // namespace configtest
