// rororido_floor FOLDER FILE...: the least a bulletin run's writing can
// cost. Writes each FILE's bytes into FOLDER under its own name with the
// run's durability and nothing else: 64 KiB writes into an unnamed file,
// fsync, a name through linkat, a rename over the target; then one fsync of
// FOLDER. The bytes come from the files mapped, so that no copy of this
// process's own is counted. Built and run by the benchmark.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kBlock = 64 * 1024;

[[noreturn]] void Fail(const std::string& what) {
  std::perror(("rororido_floor: " + what).c_str());
  std::exit(1);
}

void WriteAll(int fd, const char* p, size_t n, const std::string& what) {
  while (n > 0) {
    ssize_t w = write(fd, p, n < kBlock ? n : kBlock);
    if (w <= 0) Fail(what);
    p += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: rororido_floor FOLDER FILE...\n");
    return 2;
  }
  int dir = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (dir < 0) Fail(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const std::string source = argv[i];
    const std::string name = source.substr(source.rfind('/') + 1);
    int in = open(source.c_str(), O_RDONLY);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) Fail(source);
    size_t size = static_cast<size_t>(st.st_size);
    void* bytes = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in, 0) : nullptr;
    if (bytes == MAP_FAILED) Fail(source);
    int out = openat(dir, ".", O_TMPFILE | O_WRONLY, 0600);
    if (out < 0) Fail(name);
    WriteAll(out, static_cast<const char*>(bytes), size, name);
    if (fchmod(out, 0644) != 0 || fsync(out) != 0) Fail(name);
    const std::string temp = "." + name + ".floor";
    const std::string proc = "/proc/self/fd/" + std::to_string(out);
    unlinkat(dir, temp.c_str(), 0);
    if (linkat(AT_FDCWD, proc.c_str(), dir, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) Fail(temp);
    if (renameat(dir, temp.c_str(), dir, name.c_str()) != 0) Fail(name);
    close(out);
    if (bytes) munmap(bytes, size);
    close(in);
  }
  if (fsync(dir) != 0) Fail(argv[1]);
  return 0;
}
