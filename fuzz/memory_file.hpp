#pragma once
// The fuzz input as a regular file, for the readers that take a path: an in-memory file
// (memfd) reached through /proc/self/fd, rewritten for each input, so no disk is touched.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

// The path of a file that holds exactly these bytes until the next call.
inline const std::string &as_file(const uint8_t *data, size_t size) {
  static const int fd = memfd_create("fuzz-input", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  return path;
}

} // namespace fuzz
