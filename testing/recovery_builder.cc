// Recovery files from readable fields.
#include "testing/recovery_builder.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <linux/fs.h>

#include "files/checksum.h"

namespace {

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return std::filesystem::current_path().string() + "/" + path;
}

struct Identity {
  char kind = 'c';
  uint64_t inode = 0;
  int64_t first = 0, second = 0;
};

Identity IdentityOf(const std::string& target) {
  Identity id;
  struct statx sx = {};
  if (statx(AT_FDCWD, target.c_str(), 0, STATX_INO | STATX_BTIME, &sx) != 0)
    throw std::runtime_error("no such target: " + target);
  id.inode = sx.stx_ino;
  if ((sx.stx_mask & STATX_BTIME) && (sx.stx_btime.tv_sec || sx.stx_btime.tv_nsec)) {
    id.kind = 'b';
    id.first = sx.stx_btime.tv_sec;
    id.second = sx.stx_btime.tv_nsec;
    return id;
  }
  int fd = open(target.c_str(), O_RDONLY);
  long generation = 0;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
    id.kind = 'g';
    id.first = static_cast<uint32_t>(generation);
  }
  if (fd >= 0) close(fd);
  return id;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

}  // namespace

char IdentityKindOf(const std::string& target) { return IdentityOf(target).kind; }

std::string RecoveryFileBytes(const PlantedRecovery& p) {
  Identity id = IdentityOf(p.target);
  if (p.kind) id.kind = p.kind;
  if (p.generation >= 0) {
    id.first = p.generation;
    id.second = 0;
  }
  id.first += p.other;
  const std::string path = Absolute(p.target);
  const std::string old = id.kind == 'c' ? p.old_content : "";
  struct stat st;
  stat(p.target.c_str(), &st);
  const size_t head = 256 + (path.size() + 1 + 255) / 256 * 256;
  LayoutSum sum(p.layout);
  for (const std::string* part : {&path, &p.content, &old}) sum.Add(*part);
  char line[257];
  std::snprintf(line, sizeof line,
                "RORORIDO RECOVERY %d %zu %c %" PRIu64 " %" PRId64 " %" PRId64 " %zu %zu %lld %lld %ld %" PRIu64
                " %zu",
                p.layout, head, id.kind, id.inode, id.first, id.second, p.content.size(), old.size(),
                static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                st.st_mtim.tv_nsec, sum.Value(), path.size());
  std::string bytes = line;
  bytes.resize(255, ' ');
  bytes += "\n" + path;
  bytes.resize(head, '\n');
  return bytes + p.content + old;
}

std::string LegacyRecoveryFileBytes(const std::string& target, const std::string& content,
                                    int64_t old_size, int64_t old_time) {
  struct stat st;
  if (stat(target.c_str(), &st) != 0) throw std::runtime_error("no such target: " + target);
  char head[129];
  std::snprintf(head, sizeof head, "RORORIDO RECOVERY 1 %" PRIu64 " %" PRIu64 " %zu %" PRIu64 " %" PRId64 " %" PRId64,
                static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), content.size(),
                AddToFnv(kFnvStart, content), old_size, old_time);
  std::string header = head;
  header.resize(127, ' ');
  return header + "\n" + content;
}

std::string LegacyRecoveryName(const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) != 0) throw std::runtime_error("no such target: " + target);
  return ".rororido-recovery-" + std::to_string(static_cast<uint64_t>(st.st_dev)) + "-" +
         std::to_string(static_cast<uint64_t>(st.st_ino));
}

std::string StateRecoveryName(const std::string& target) {
  const std::string path = Absolute(target);
  const size_t slash = path.rfind('/');
  const std::string folder = path.substr(0, slash), name = path.substr(slash + 1);
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016" PRIx64, AddToFnv(kFnvStart, folder + "/" + Upper(name)));
  return ".rororido-recovery-" + name + "-" + digest;
}
