/*
 * Finds and prepares a private per-user directory, plus named subdirectories inside it, and turns
 * object names into file-name-safe strings. RuntimeDirectory picks a path from the environment,
 * strips trailing slashes, creates any missing levels and then checks that the result is private.
 * RuntimeSubdirectory builds on that root, creating one more level and checking it the same way.
 * Every refusal is reported on stderr and returned as an empty string, so callers only need to
 * test for empty.
 */
#include "RuntimeDirectory.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string ChooseRuntimeDirectory() {
  // The program's own variable wins and is used exactly as given; otherwise a "vistra" folder
  // under XDG_RUNTIME_DIR is used, and as a last resort /tmp/vistra-<euid>, so that different
  // users never share a directory.
  if (const char* own = std::getenv("VISTRA_RUNTIME_DIR"); own && *own) return own;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    return std::string(xdg) + "/vistra";
  }
  return "/tmp/vistra-" + std::to_string(::geteuid());
}

void Refuse(const std::string& path, const char* reason) {
  std::fprintf(stderr, "vistra: runtime directory refused: %s: %s\n", path.c_str(), reason);
}

// Creates missing parents (0700) and the directory itself; an existing one is
// left as it is and checked by the caller.
bool MakeDirectories(const std::string& path) {
  // The search starts at index 1 so that the leading '/' never yields an empty prefix; for "/a/b"
  // the prefixes are "/a" and then the whole "/a/b", made on the final npos pass.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    // EEXIST is accepted for every level; whether an existing directory may be used is left to
    // IsPrivateDirectory.
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      Refuse(path, std::strerror(errno));
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

// A directory (not a link to one) owned by us and closed to group and others;
// anything else could let another user read or plant our shared objects.
bool IsPrivateDirectory(const std::string& path, bool log) {
  struct stat info {};
  // lstat rather than stat, so a symlink is judged as a link and fails S_ISDIR instead of passing
  // for its target.
  if (::lstat(path.c_str(), &info) != 0) {
    if (log) Refuse(path, std::strerror(errno));
    return false;
  }
  const char* reason = nullptr;
  if (!S_ISDIR(info.st_mode)) {
    reason = "not a directory";
  } else if (info.st_uid != ::geteuid()) {
    reason = "owned by another user";
  } else if ((info.st_mode & 077) != 0) {
    reason = "open to group or others (mode must be 0700)";
  }
  if (reason && log) Refuse(path, reason);
  return reason == nullptr;
}

}  // namespace

std::string RuntimeDirectory() {
  std::string path = ChooseRuntimeDirectory();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!MakeDirectories(path)) return {};
  if (!IsPrivateDirectory(path, true)) return {};
  return path;
}

std::string RuntimeSubdirectory(const char* name) {
  const std::string root = RuntimeDirectory();
  if (root.empty() || !name || !*name) return {};
  const std::string path = root + "/" + name;
  // Only one level is created here, since its parent has just been made and checked by
  // RuntimeDirectory.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    Refuse(path, std::strerror(errno));
    return {};
  }
  if (!IsPrivateDirectory(path, true)) return {};
  return path;
}

// Letters, digits and ". _ @ -" pass through, and every other byte, '%' included, becomes %XX in
// upper-case hex, so distinct names stay distinct; "a/b" becomes "a%2Fb".
std::string EncodeObjectName(const std::string& utf8Name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(utf8Name.size());
  for (const unsigned char byte : utf8Name) {
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '.' || byte == '_' || byte == '@' ||
                       byte == '-';
    if (plain) {
      encoded.push_back(static_cast<char>(byte));
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 0x0F]);
    }
  }
  return encoded;
}
