#include "SafeFile.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "OutputError.h"

namespace {

#ifdef _WIN32
constexpr int NewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
constexpr int ReadFlags = O_RDONLY | O_BINARY;
#else
constexpr int NewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
constexpr int ReadFlags = O_RDONLY | O_CLOEXEC;
#endif

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
  throw EOutputError("cannot write " + path + ": " + reason);
}

// O_EXCL creates a new file or fails: it never opens an existing file, FIFO or device and
// never follows a link. The dot keeps a leftover out of a glob for frame-*.png.
int CreateTemporary(const std::string& path, std::string& name) {
  const std::filesystem::path target(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = (target.parent_path() / ("." + target.filename().string() + ".tmp" +
                                    std::to_string(attempt)))
               .string();
    const int file = ::open(name.c_str(), NewFileFlags, 0644);
    if (file >= 0) return file;
    if (errno != EEXIST) Fail(path, std::strerror(errno));
  }
  Fail(path, "no free name for a temporary file");
}

// 0, or the errno of the write that failed.
int WriteAll(int file, const std::vector<unsigned char>& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto n = ::write(file, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

void ReplaceFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::string temporary;
  const int file = CreateTemporary(path, temporary);
  // No fsync: a frame can always be made again, and the rename alone keeps a reader from
  // ever seeing half of one. close still reports what a network file system learns late.
  int error = WriteAll(file, bytes);
  if (::close(file) != 0 && error == 0) error = errno;
  std::error_code renamed;
  if (error == 0) {
    std::filesystem::rename(temporary, path, renamed);
    if (!renamed) return;
  }
  std::remove(temporary.c_str());
  Fail(path, error != 0 ? std::strerror(error) : renamed.message());
}

std::vector<unsigned char> ReadWholeFile(const std::string& path) {
  const int file = ::open(path.c_str(), ReadFlags);
  if (file < 0) throw std::runtime_error(std::strerror(errno));
  std::vector<unsigned char> bytes;
  unsigned char buffer[1 << 16];
  for (;;) {
    const auto n = ::read(file, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(file);
      throw std::runtime_error(std::strerror(error));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(file);
  return bytes;
}
