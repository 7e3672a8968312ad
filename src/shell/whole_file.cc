// The whole-file read: the layer's read-only open, then reads to the end.
#include "shell/whole_file.h"

#include <cerrno>
#include <vector>

#include "shell/file_lock.h"
#include "shell/host.h"
#include "shell/signals.h"
#include "shell/paths.h"

namespace {

constexpr size_t kChunk = 64 * 1024;

}  // namespace

std::string ReadWholeFile(std::string_view dos_name, Where where) {
  std::string path;
  off_t size = 0;
  // Bulletins are read under the lock of their rewrites in place.
  int fd = OpenForReading(std::string(dos_name), ReadLock::kShared, &path, &size, where);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(size > 0 ? size : 0));
  std::vector<char> buf(kChunk);
  for (;;) {
    ssize_t n = ReadFully(fd, buf.data(), buf.size());
    if (n < 0) {
      int err = errno;
      HostClose(fd);
      RunErrorForErrno(err, path, where);
    }
    bytes.append(buf.data(), static_cast<size_t>(n));
    if (static_cast<size_t>(n) < buf.size()) break;
    if (BreakPending()) {
      HostClose(fd);
      EndIfBreak();
    }
  }
  if (HostClose(fd) != 0) RunErrorForErrno(errno, path, where);
  return bytes;
}
