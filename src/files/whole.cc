// The whole-file read: the layer's read-only open, then reads to the end,
// one buffer at a time.
#include "files/whole.h"

#include <cerrno>
#include <vector>

#include "base/host.h"
#include "files/lock.h"
#include "files/paths.h"

namespace {

constexpr size_t kChunk = 64 * 1024;

}  // namespace

void ReadFileInPieces(std::string_view dos_name, const std::function<void(std::string_view)>& each,
                      Where where) {
  std::string path;
  ReadSpan span;
  // Bulletins are read under the lock of their rewrites in place.
  OwnedFd fd(OpenForReading(std::string(dos_name), ReadLock::kShared, &path, &span, where));
  std::vector<char> buf(kChunk);
  for (int64_t read = 0;;) {
    size_t want = SpanAllows(span, read, buf.size());
    ssize_t n = want == 0 ? 0 : ReadFully(fd.fd, buf.data(), want);
    if (n < 0) {
      int err = errno;
      fd.Reset(-1);
      RunErrorForErrno(err, path, where);
    }
    if (n > 0) each(std::string_view(buf.data(), static_cast<size_t>(n)));
    read += n;
    if (static_cast<size_t>(n) < buf.size()) break;
    EndIfBreak();
  }
  if (HostClose(fd.Release()) != 0) RunErrorForErrno(errno, path, where);
}

std::string ReadWholeFile(std::string_view dos_name, Where where) {
  std::string bytes;
  ReadFileInPieces(dos_name, [&](std::string_view piece) { bytes.append(piece); }, where);
  return bytes;
}
