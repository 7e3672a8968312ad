// The file layer over the host's file system: DOS names mapped to host
// paths, buffered text reads, whole-file replacement for writes, buffered
// read-only record files, and the registry of unfinished temporary files.
#include "shell/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "shell/host.h"
#include "shell/run_error.h"
#include "shell/signals.h"

namespace {

// Serves three uses: the read buffer of a text file, the limit of pending output bound for a
// temporary file, and the smallest cache block of a record file.
constexpr size_t kBufferSize = 64 * 1024;
// Characters of a number that ReadNumber keeps; it consumes the rest of the token without looking
// at it.
constexpr size_t kTokenLookedAt = 32;
// CopyForAppend reads this many bytes and hands them to CutAtEndOfFileMark, which searches the
// same span, so the two must share one value.
constexpr size_t kAppendTail = 128;
constexpr uint8_t kEndOfText = 0x1A;
// O_NONBLOCK keeps the open of a FIFO from waiting for its other end, so the regular-file check
// after it gets to run.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// Bounds ResolveLinks, so a loop of links ends in ELOOP.
constexpr int kMaxLinks = 40;

// Error codes of the DOS file layer that have no host errno.
constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForInput = 104;
constexpr int kNotOpenForOutput = 105;
constexpr int kAccessDenied = 5;
constexpr int kPathNotFound = 3;
constexpr int kReadPastEnd = 100;
constexpr int kBadNumber = 106;

[[noreturn]] void Fail(int code, const std::string& path, const char* reason, Where where) {
  RunError(code, path + ": " + reason, where);
}

// A name with a NUL byte would reach the host cut short and open another
// file; no such file can exist.
void CheckName(const std::string& name, Where where) {
  if (name.find('\0') != std::string::npos)
    RunError(kPathNotFound, name + ": a file name cannot hold a NUL byte", where);
}

// --- Host calls, EINTR retried -------------------------------------------

template <typename F>
auto Retry(F call) {
  for (;;) {
    // Any failure but EINTR goes back with errno as the call left it, and callers read it at once.
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

int HostOpen(const std::string& path, int flags, mode_t mode = 0) {
  return Retry([&] { return g_host.open(path.c_str(), flags | kOpenFlags, mode); });
}

off_t HostLseek(int fd, off_t offset) {
  return Retry([&] { return g_host.lseek(fd, offset, SEEK_SET); });
}

int HostFstat(int fd, struct stat* st) {
  return Retry([&] { return g_host.fstat(fd, st); });
}

// Closing releases the descriptor even when interrupted, so EINTR is success.
int HostClose(int fd) {
  int result = g_host.close(fd);
  // Kept out of Retry: a second close could hit a descriptor number that has been handed out again
  // since.
  if (result < 0 && errno == EINTR) return 0;
  return result;
}

// Opens a host path read-only; only a regular file is a file. Its size goes
// to `size` when asked for.
int OpenForReading(const std::string& path, Where where, off_t* size = nullptr) {
  int fd = HostOpen(path, O_RDONLY);
  if (fd < 0) RunErrorForErrno(errno, path, where);
  struct stat st;
  if (HostFstat(fd, &st) != 0) {
    // Saved first, because the close may overwrite errno.
    int err = errno;
    HostClose(fd);
    RunErrorForErrno(err, path, where);
  }
  if (!S_ISREG(st.st_mode)) {
    HostClose(fd);
    Fail(kAccessDenied, path, "not a regular file", where);
  }
  if (size) *size = st.st_size;
  return fd;
}

// Reads until `count` bytes or the end; returns the bytes read or -1.
ssize_t ReadFully(int fd, uint8_t* buf, size_t count) {
  // Loops over short reads, so a result below `count` means the end of the file. ReadWholeFile
  // relies on that to stop.
  size_t done = 0;
  while (done < count) {
    ssize_t n = Retry([&] { return g_host.read(fd, buf + done, count - done); });
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// --- Paths ---------------------------------------------------------------

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Adding 32 turns 'A' (65) into 'a' (97). Bytes outside A to Z must match exactly, whatever
    // the locale.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The entry of `dir` equal to `name` ignoring ASCII case, first in byte
// order; empty when there is none.
std::string FindIgnoringCase(const std::string& dir, std::string_view name) {
  // A directory that cannot be opened counts as one without a match.
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return "";
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    // The order of readdir is unspecified, so the smallest name is taken to give the same answer
    // on every run: of "README" and "Readme", "README" wins because 'E' sorts before 'e'.
    if (EqualIgnoringAsciiCase(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  ::closedir(d);
  return best;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can always be joined
// with "/" and a name.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows a chain of symbolic links to the file they name; the links stay.
std::string ResolveLinks(std::string path, Where where) {
  // The loop overwrites `path`; the ELOOP error should show the name it began with.
  const std::string named = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st;
    // A path that lstat cannot find is returned too, so a dangling link yields the missing file it
    // points to, and a write creates that file.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // The link's reported size may be 0 on some file systems, so at least PATH_MAX bytes are
    // offered.
    std::vector<char> target(static_cast<size_t>(std::max<off_t>(st.st_size, PATH_MAX)) + 1);
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
    if (n < 0) RunErrorForErrno(errno, path, where);
    std::string next(target.data(), static_cast<size_t>(n));
    if (next.empty()) RunErrorForErrno(ENOENT, path, where);
    // A relative target counts from the link's own directory: link "a/b" holding "c" leads to
    // "a/c".
    path = next[0] == '/' ? next : DirectoryOf(path) + "/" + next;
  }
  RunErrorForErrno(ELOOP, named, where);
}

// Asks for the effective user, not the real one, and leaves errno set for the caller when the
// answer is no.
bool WritableByUs(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// --- Temporary files -----------------------------------------------------

// Live temporary files, in storage a signal handler may read: a slot's path
// is complete before `used` is set.
constexpr int kTempSlots = 16;
// Includes the closing NUL, which is why CreateTemporary turns down a path of exactly this length.
constexpr size_t kTempPathMax = 4096;
struct TempSlot {
  volatile sig_atomic_t used = 0;
  char path[kTempPathMax];
};
TempSlot g_temp_slots[kTempSlots];
// The state behind each used slot, for ordinary code: RemoveTemporaryFiles abandons the file
// through it. The signal handler reads just the slots.
TextFileState* g_temp_owner[kTempSlots];

// With no slot left it gives -1, and PrepareWrite then chooses to write in place.
int FreeTempSlot() {
  for (int i = 0; i < kTempSlots; ++i)
    if (!g_temp_slots[i].used) return i;
  return -1;
}

std::string TempNameIn(const std::string& dir) {
  static uint64_t counter = 0;
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The counter makes the seed differ between calls even when the clock has not moved. A clash
  // with an existing name is still possible, and O_EXCL in CreateTemporary catches it.
  uint64_t x = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
               (static_cast<uint64_t>(now.tv_sec) << 20) ^ (++counter * 0x9E3779B97F4A7C15ull);
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  char name[] = ".rororido-XXXXXXXX.tmp";
  for (int i = 0; i < 8; ++i) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 29;
    // The first X stands at index 10, after the ten characters of ".rororido-".
    name[10 + i] = kChars[x % 36];
  }
  return dir + "/" + name;
}

}  // namespace

// --- Text files ----------------------------------------------------------

struct TextFileState {
  enum Mode { kClosed, kReading, kWriting };
  std::string name;
  Mode mode = kClosed;
  std::string path;  // host path; the resolved target when writing
  int fd = -1;

  // Reading.
  std::vector<uint8_t> buf;
  // Bytes from `pos` up to `len` in `buf` are read from the host but not yet consumed; when the
  // two are equal, Peek reads again.
  size_t pos = 0;
  size_t len = 0;
  bool ended = false;  // 1A or the physical end reached

  // Writing. With a temporary file `pending` is a bounded buffer; in place
  // it is the whole content, written at Close.
  bool in_place = false;
  // Not empty just as long as a temporary file is there to be removed: Abandon unlinks whatever it
  // names, so a commit clears it after the rename.
  std::string temp_path;
  int slot = -1;
  // Applied by fchmod at commit; until then the temporary file has mode 0600.
  mode_t final_mode = 0;
  bool target_exists = false;
  bool keep_owner = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string pending;
};

namespace {

// Does nothing without a slot, so it may run twice, as it does when Close calls Abandon after a
// commit.
void ReleaseSlot(TextFileState& s) {
  if (s.slot < 0) return;
  g_temp_slots[s.slot].used = 0;
  g_temp_owner[s.slot] = nullptr;
  s.slot = -1;
}

// Drops a file being written without touching its target; closes one
// being read. Never fails.
void Abandon(TextFileState& s) {
  // Safe to repeat on a closed state: every open starts with it and Close ends with it. It leaves
  // `name` and `path` alone, and Close still uses `path` for its error afterwards.
  if (s.fd >= 0) HostClose(s.fd);
  s.fd = -1;
  // The unlink comes before the slot is released, so a signal arriving between the two still finds
  // the file registered.
  if (!s.temp_path.empty()) Retry([&] { return g_host.unlink(s.temp_path.c_str()); });
  ReleaseSlot(s);
  s.temp_path.clear();
  s.pending.clear();
  s.pending.shrink_to_fit();
  s.buf.clear();
  s.buf.shrink_to_fit();
  s.mode = TextFileState::kClosed;
}

// `err` is passed by value, so callers can hand over errno before the cleanup calls here change
// it.
[[noreturn]] void AbandonWithErrno(TextFileState& s, int err, Where where) {
  std::string path = s.path;
  Abandon(s);
  RunErrorForErrno(err, path, where);
}

void RequireReading(TextFileState& s, Where where) {
  // A closed file is reported under its assigned name, since `path` may be unset or left from an
  // earlier open.
  if (s.mode == TextFileState::kClosed) Fail(kFileNotOpen, s.name, "file not open", where);
  if (s.mode != TextFileState::kReading)
    Fail(kNotOpenForInput, s.path, "file not open for input", where);
}

void RequireWriting(TextFileState& s, Where where) {
  if (s.mode == TextFileState::kClosed) Fail(kFileNotOpen, s.name, "file not open", where);
  if (s.mode != TextFileState::kWriting)
    Fail(kNotOpenForOutput, s.path, "file not open for output", where);
}

// The next byte, not consumed; -1 at 1A or the end.
int Peek(TextFileState& s, Where where) {
  // Once set, `ended` stays until the next OpenRead, so nothing behind a 1A is ever delivered,
  // even if the file grows.
  if (s.ended) return -1;
  if (s.pos == s.len) {
    // A short read is enough here; just a count of 0 means the end.
    ssize_t n = Retry([&] { return g_host.read(s.fd, s.buf.data(), s.buf.size()); });
    if (n < 0) RunErrorForErrno(errno, s.path, where);
    if (n == 0) {
      s.ended = true;
      return -1;
    }
    s.pos = 0;
    s.len = static_cast<size_t>(n);
  }
  if (s.buf[s.pos] == kEndOfText) {
    s.ended = true;
    return -1;
  }
  return s.buf[s.pos];
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes an optional sign, then decimal digits or '$' with hex digits. Hex covers all 32 bits, so
// "$FFFFFFFF" gives -1. Decimal stops at 2147483647 with either sign, so "-2147483648" is refused
// while "-$80000000" gives that value. An empty token, a lone sign and a lone "$" are refused.
bool ParseNumber(std::string_view token, int32_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  uint64_t v = 0;
  if (i < token.size() && token[i] == '$') {
    if (++i == token.size()) return false;
    for (; i < token.size(); ++i) {
      int d = HexDigit(token[i]);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint64_t>(d);
      // Tested after each digit, so `v` cannot grow far enough to overflow its 64 bits.
      if (v > 0xFFFFFFFFull) return false;
    }
  } else {
    if (i == token.size()) return false;
    for (; i < token.size(); ++i) {
      if (token[i] < '0' || token[i] > '9') return false;
      v = v * 10 + static_cast<uint64_t>(token[i] - '0');
      if (v >= 0x80000000ull) return false;
    }
  }
  // Negating the unsigned value wraps instead of overflowing: 5 becomes 0xFFFFFFFB, which is -5 as
  // int32_t.
  uint32_t u = static_cast<uint32_t>(v);
  if (negative) u = 0u - u;
  *value = static_cast<int32_t>(u);
  return true;
}

// Meant for a temporary file; in place, `pending` has to stay whole until CommitInPlace writes it.
void FlushPending(TextFileState& s, Where where) {
  if (s.pending.empty()) return;
  int err = WriteAll(s.fd, s.pending);
  if (err) AbandonWithErrno(s, err, where);
  s.pending.clear();
}

void WriteBytes(TextFileState& s, std::string_view text, Where where) {
  // Nothing reaches the target yet, so a full disk shows up at Close and not here.
  if (s.in_place) {
    s.pending.append(text);
    return;
  }
  // With 65000 bytes pending and 600 more coming, the sum passes 65536: the 65000 go out first and
  // the 600 start a new buffer.
  if (s.pending.size() + text.size() > kBufferSize) FlushPending(s, where);
  // `pending` is empty at this point, because any earlier bytes plus a text this long exceed the
  // limit and were just flushed. Writing directly therefore keeps the order.
  if (text.size() >= kBufferSize) {
    int err = WriteAll(s.fd, text);
    if (err) AbandonWithErrno(s, err, where);
  } else {
    s.pending.append(text);
  }
}

// The target of a write, after the checks that run before anything is
// written. Sets every field of `s` but the descriptor.
void PrepareWrite(TextFileState& s, bool must_exist, Where where) {
  CheckName(s.name, where);
  // Links are resolved first, so that the rename at commit replaces the file and not the link to
  // it.
  s.path = ResolveLinks(MapPath(s.name), where);
  std::string dir = DirectoryOf(s.path);
  struct stat st;
  bool exists = ::stat(s.path.c_str(), &st) == 0;
  // `must_exist` comes from Append, for which a missing target is an error; Create accepts it.
  if (!exists && (errno != ENOENT || must_exist)) RunErrorForErrno(errno, s.path, where);
  if (exists) {
    if (!S_ISREG(st.st_mode)) Fail(kAccessDenied, s.path, "not a regular file", where);
    if (!WritableByUs(s.path)) RunErrorForErrno(errno, s.path, where);
    // Root passes the access check above even on a file with no write bit, so the mode itself is
    // looked at as well.
    if ((st.st_mode & 0222) == 0) Fail(kAccessDenied, s.path, "read-only file", where);
  } else {
    struct stat dst;
    if (::stat(dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode))
      Fail(kPathNotFound, s.path, "No such directory", where);
  }
  bool root = ::geteuid() == 0;
  bool dir_writable = ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  // Kept for the line below; it has meaning just when the directory is not writable.
  int dir_errno = errno;
  // A new file needs a writable directory. An existing one can still be written in place.
  if (!exists && !dir_writable) RunErrorForErrno(dir_errno, s.path, where);
  // A hard-linked file is written in place so that every link sees it. Not
  // "!= 1": a file another run is renaming over at this moment shows 0.
  s.in_place = !dir_writable || FreeTempSlot() < 0 ||
               (exists && (st.st_nlink > 1 || (!root && st.st_uid != ::geteuid())));
  s.target_exists = exists;
  if (exists) {
    s.final_mode = st.st_mode & 07777;
    // Root is the one user who gets here with another user's file and still replaces it, so it has
    // to give the owner back.
    s.keep_owner = root;
    s.uid = st.st_uid;
    s.gid = st.st_gid;
  } else {
    // The mask can be read only by setting it, so the second call puts it back. A mask of 022
    // gives a new file 0666 & ~022 = 0644, the mode a plain create would have given.
    mode_t mask = ::umask(0);
    ::umask(mask);
    s.final_mode = 0666 & ~mask;
    s.keep_owner = false;
  }
}

// A new temporary file beside the target, registered for removal. False
// when the name would not fit the registry.
bool CreateTemporary(TextFileState& s, Where where) {
  // The same directory as the target keeps both on one file system, which rename requires.
  std::string dir = DirectoryOf(s.path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = TempNameIn(dir);
    if (temp.size() >= kTempPathMax) return false;
    // O_EXCL refuses a name already in use, and 0600 keeps the unfinished content from other users
    // until commit sets the final mode.
    int fd = HostOpen(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      RunErrorForErrno(errno, s.path, where);
    }
    AddSignalCleanup(RemoveTemporaryFilesFromSignal);
    // PrepareWrite has seen a free slot just before; had there been none, the file would be
    // written in place and this function not called.
    int slot = FreeTempSlot();
    std::memcpy(g_temp_slots[slot].path, temp.c_str(), temp.size() + 1);
    g_temp_slots[slot].used = 1;
    g_temp_owner[slot] = &s;
    s.slot = slot;
    s.fd = fd;
    s.temp_path = temp;
    return true;
  }
  RunErrorForErrno(EEXIST, s.path, where);
}

// A non-root owner keeps the file's group only if it may give it to the new
// file; otherwise the file is written in place.
bool GroupKept(TextFileState& s, Where where) {
  if (::geteuid() == 0 || !s.target_exists) return true;
  struct stat st;
  if (HostFstat(s.fd, &st) != 0) AbandonWithErrno(s, errno, where);
  // The new file can start with another group, for instance the directory's when that has its
  // setgid bit set.
  if (st.st_gid == s.gid) return true;
  // A uid of -1 leaves the owner as it is.
  if (Retry([&] { return g_host.fchown(s.fd, static_cast<uid_t>(-1), s.gid); }) == 0) return true;
  // EPERM means this user may not give the file that group, and BeginWrite falls back to writing
  // in place. Other errors end the write.
  if (errno != EPERM) AbandonWithErrno(s, errno, where);
  return false;
}

// In-place writes check now that the target opens for writing, and leave
// it as it is.
void CheckOpensForWriting(TextFileState& s, Where where) {
  // Without O_TRUNC the content survives. The point is to report an unwritable target when the
  // file is opened, not at Close after all the output has been produced.
  int fd = HostOpen(s.path, O_WRONLY);
  if (fd < 0) RunErrorForErrno(errno, s.path, where);
  struct stat st;
  int err = HostFstat(fd, &st) == 0 ? 0 : errno;
  bool regular = err == 0 && S_ISREG(st.st_mode);
  // An error from fstat takes precedence over one from the close.
  if (HostClose(fd) != 0 && err == 0) err = errno;
  if (err) RunErrorForErrno(err, s.path, where);
  if (!regular) Fail(kAccessDenied, s.path, "not a regular file", where);
}

void BeginWrite(TextFileState& s, bool must_exist, Where where) {
  // Whatever this object had open is dropped, including output not yet committed by Close.
  Abandon(s);
  PrepareWrite(s, must_exist, where);
  s.mode = TextFileState::kWriting;
  try {
    if (!s.in_place && (!CreateTemporary(s, where) || !GroupKept(s, where))) {
      // Abandon removes the temporary file, if one was made, and marks the state closed, so the
      // writing mode has to be set again.
      Abandon(s);
      s.mode = TextFileState::kWriting;
      s.in_place = true;
    }
    // A missing target has nothing to open yet; CommitInPlace creates it.
    if (s.in_place && s.target_exists) CheckOpensForWriting(s, where);
  } catch (...) {
    // A failed open leaves the object closed, with no temporary file behind.
    Abandon(s);
    throw;
  }
}

// Copies the target's content, cut at the first 1A among its last 128
// bytes, into the file being written.
void CopyForAppend(TextFileState& s, Where where) {
  struct Source {
    int fd;
    // The error paths below leave by exception, and this closes the source on the way out.
    ~Source() {
      if (fd >= 0) HostClose(fd);
    }
  } source{HostOpen(s.path, O_RDONLY)};
  int fd = source.fd;
  if (fd < 0) AbandonWithErrno(s, errno, where);
  struct stat st;
  if (HostFstat(fd, &st) != 0) AbandonWithErrno(s, errno, where);
  int64_t size = st.st_size;
  int64_t keep = size;
  uint8_t tail[kAppendTail];
  // For 1000 bytes the tail starts at 872. A first 1A at byte 900 is index 28 of the tail, so
  // `keep` becomes 872 + 28 = 900 and the mark is not copied.
  int64_t tail_start = std::max<int64_t>(0, size - static_cast<int64_t>(kAppendTail));
  if (size > 0) {
    if (HostLseek(fd, tail_start) < 0) AbandonWithErrno(s, errno, where);
    ssize_t n = ReadFully(fd, tail, static_cast<size_t>(size - tail_start));
    if (n < 0) AbandonWithErrno(s, errno, where);
    std::string end(reinterpret_cast<const char*>(tail), static_cast<size_t>(n));
    CutAtEndOfFileMark(end);
    keep = tail_start + static_cast<int64_t>(end.size());
    // Reading the tail moved the descriptor, and the copy must start at the first byte.
    if (HostLseek(fd, 0) < 0) AbandonWithErrno(s, errno, where);
  }
  std::vector<char> block(kBufferSize);
  while (keep > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(keep, static_cast<int64_t>(block.size())));
    ssize_t n = ReadFully(fd, reinterpret_cast<uint8_t*>(block.data()), want);
    if (n < 0) AbandonWithErrno(s, errno, where);
    // The file has become shorter since fstat; what there was is kept.
    if (n == 0) break;
    WriteBytes(s, std::string_view(block.data(), static_cast<size_t>(n)), where);
    keep -= n;
  }
  // Taken from the guard before the explicit close, whose result matters, so that it is not closed
  // twice.
  source.fd = -1;
  if (HostClose(fd) != 0) AbandonWithErrno(s, errno, where);
}

// fsync on a file system that has none is no failure.
bool SyncFailed(int fd) {
  return Retry([&] { return g_host.fsync(fd); }) != 0 && errno != EINVAL;
}

// The order matters: all bytes, the mode and the owner are in place and synced before the rename
// makes the file visible under the target's name. Until that rename a failure leaves the old
// target as it was.
void CommitTemporary(TextFileState& s, Where where) {
  FlushPending(s, where);
  if (Retry([&] { return g_host.fchmod(s.fd, s.final_mode); }) != 0)
    AbandonWithErrno(s, errno, where);
  if (s.keep_owner && Retry([&] { return g_host.fchown(s.fd, s.uid, s.gid); }) != 0)
    AbandonWithErrno(s, errno, where);
  if (SyncFailed(s.fd)) AbandonWithErrno(s, errno, where);
  int fd = s.fd;
  // Cleared before the close, so that Abandon does not close the same number again if the close
  // fails.
  s.fd = -1;
  if (HostClose(fd) != 0) AbandonWithErrno(s, errno, where);
  if (Retry([&] { return g_host.rename(s.temp_path.c_str(), s.path.c_str()); }) != 0)
    AbandonWithErrno(s, errno, where);
  // The temporary name no longer exists; clearing it stops the Abandon in Close from trying to
  // unlink it.
  s.temp_path.clear();
  ReleaseSlot(s);
}

void CommitInPlace(TextFileState& s, Where where) {
  // A new file is written in place only when no temporary file could be
  // had; it is created now, not before.
  s.fd = HostOpen(s.path, O_WRONLY | O_TRUNC | O_CREAT, 0666);
  if (s.fd < 0) AbandonWithErrno(s, errno, where);
  // `pending` holds the whole content, since WriteBytes flushes nothing in place.
  int err = WriteAll(s.fd, s.pending);
  if (err) AbandonWithErrno(s, err, where);
  if (SyncFailed(s.fd)) AbandonWithErrno(s, errno, where);
  int fd = s.fd;
  s.fd = -1;
  if (HostClose(fd) != 0) AbandonWithErrno(s, errno, where);
}

}  // namespace

// In a text of 300 bytes the search starts at 172: a 1A at 100 stays as data, while the first one
// at 172 or later is cut off with everything behind it.
void CutAtEndOfFileMark(std::string& text) {
  size_t from = text.size() > kAppendTail ? text.size() - kAppendTail : 0;
  size_t mark = text.find(static_cast<char>(kEndOfText), from);
  if (mark != std::string::npos) text.resize(mark);
}

// A drive letter is dropped and runs of slashes shrink to one, so "C:\Data\\FILE.TXT" starts as
// "/Data/FILE.TXT". Components are then matched against the disk. The result need not exist: a
// name without a match keeps its given spelling, which is how a new file gets its name.
std::string MapPath(std::string_view dos_path) {
  std::string p(dos_path);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
    p.erase(0, 2);
  std::string out;
  for (char c : p)
    if (c != '/' || out.empty() || out.back() != '/') out += c;

  // Match each missing component ignoring case, left to right; once one is
  // missing altogether the rest cannot exist either.
  std::string mapped;
  size_t i = 0;
  if (!out.empty() && out[0] == '/') {
    mapped = "/";
    i = 1;
  }
  bool searching = true;
  while (i < out.size()) {
    size_t slash = out.find('/', i);
    std::string component = out.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    std::string dir = mapped;
    if (searching && component != "." && component != "..") {
      struct stat st;
      // The exact spelling is tried first and wins over other casings. lstat lets a dangling link
      // count as present.
      if (::lstat((mapped + component).c_str(), &st) != 0) {
        if (errno == ENOENT) {
          std::string found = FindIgnoringCase(dir, component);
          if (found.empty()) {
            searching = false;
          } else {
            component = found;
          }
        } else {
          // The rest of the name is copied unchanged, and the caller's open meets the same error
          // and reports it.
          searching = false;
        }
      }
    }
    mapped += component;
    if (slash == std::string::npos) break;
    mapped += '/';
    i = slash + 1;
  }
  return mapped;
}

namespace {

// Why a name does not open for reading as a regular file: "PATH: reason",
// "" when it does. `missing` tells whether nothing is there at all.
std::string ReadableProblem(std::string_view dos_name, bool* missing) {
  *missing = false;
  // `missing` stays false here, so WhyNotReadable gives this reason instead of "".
  if (dos_name.find('\0') != std::string_view::npos)
    return std::string(dos_name) + ": a file name cannot hold a NUL byte";
  std::string path = MapPath(dos_name);
  int fd = HostOpen(path, O_RDONLY);
  if (fd < 0) {
    // Saved before stat below can change errno.
    int err = errno;
    struct stat st;
    *missing = (err == ENOENT || err == ENOTDIR) && ::stat(path.c_str(), &st) != 0;
    return path + ": " + std::strerror(err);
  }
  struct stat st;
  bool regular = HostFstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  HostClose(fd);
  return regular ? "" : path + ": not a regular file";
}

}  // namespace

// True only for a regular file that opens for reading; a directory or a file without read
// permission gives false.
bool FileExists(std::string_view dos_name) {
  bool missing;
  return ReadableProblem(dos_name, &missing).empty();
}

// Not the opposite of FileExists: for a directory both are false.
bool FileIsMissing(std::string_view dos_name) {
  bool missing;
  ReadableProblem(dos_name, &missing);
  return missing;
}

std::string WhyNotReadable(std::string_view dos_name) {
  bool missing;
  std::string why = ReadableProblem(dos_name, &missing);
  // "" covers two cases, a readable file and no file at all; FileIsMissing tells them apart.
  return missing ? "" : why;
}

void RemoveTemporaryFiles() {
  for (int i = 0; i < kTempSlots; ++i) {
    if (!g_temp_slots[i].used) continue;
    if (g_temp_owner[i]) {
      // Closes the descriptor, unlinks the file and frees the slot, so later writes through that
      // object fail as not open.
      Abandon(*g_temp_owner[i]);
    } else {
      ::unlink(g_temp_slots[i].path);
      g_temp_slots[i].used = 0;
    }
  }
}

// Runs inside a signal handler, so it keeps to unlink, which is async-signal-safe, and leaves
// slots and states unchanged.
void RemoveTemporaryFilesFromSignal() {
  for (int i = 0; i < kTempSlots; ++i) {
    if (g_temp_slots[i].used) ::unlink(g_temp_slots[i].path);
  }
}

// Gives the raw bytes, with any 1A and what follows it; CutAtEndOfFileMark is a separate step.
std::string ReadWholeFile(std::string_view dos_name, Where where) {
  std::string name(dos_name);
  CheckName(name, where);
  std::string path = MapPath(name);
  off_t size = 0;
  int fd = OpenForReading(path, where, &size);
  std::string bytes;
  // The size just reserves room. The loop reads to the real end, so a file that grew or shrank
  // meanwhile still comes out right.
  bytes.reserve(static_cast<size_t>(std::max<off_t>(size, 0)));
  std::vector<uint8_t> buf(kBufferSize);
  for (;;) {
    ssize_t n = ReadFully(fd, buf.data(), buf.size());
    if (n < 0) {
      int err = errno;
      HostClose(fd);
      RunErrorForErrno(err, path, where);
    }
    bytes.append(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n));
    // A file of exactly 65536 bytes fills the first round and ends with a second one of 0 bytes.
    if (static_cast<size_t>(n) < buf.size()) break;
  }
  if (HostClose(fd) != 0) RunErrorForErrno(errno, path, where);
  return bytes;
}

TextFile::TextFile() : state_(std::make_unique<TextFileState>()) {}

// Output that was not closed is thrown away and the target stays as it was; only Close commits.
TextFile::~TextFile() { Abandon(*state_); }

// Takes effect at the next open; a file already open goes on with its resolved path.
void TextFile::Assign(std::string_view dos_name) { state_->name = std::string(dos_name); }

const std::string& TextFile::Name() const { return state_->name; }

void TextFile::OpenRead(Where where) {
  TextFileState& s = *state_;
  Abandon(s);
  CheckName(s.name, where);
  s.path = MapPath(s.name);
  int fd = OpenForReading(s.path, where);
  s.fd = fd;
  // Set after the open has succeeded, so a failure leaves the object closed.
  s.mode = TextFileState::kReading;
  s.buf.resize(kBufferSize);
  s.pos = s.len = 0;
  s.ended = false;
}

void TextFile::Create(Where where) { BeginWrite(*state_, false, where); }

void TextFile::Append(Where where) {
  BeginWrite(*state_, true, where);
  // The old content goes in first through WriteBytes, so later writes land behind it. Should the
  // copy fail, the write is abandoned.
  CopyForAppend(*state_, where);
}

std::string TextFile::ReadLine(Where where) {
  TextFileState& s = *state_;
  RequireReading(s, where);
  std::string line;
  // Stops in front of a '\r', at the end, or at the length limit, and consumes none of what
  // stopped it. A '\n' on its own is an ordinary character of the line.
  for (int c; line.size() < kShortStringMax && (c = Peek(s, where)) >= 0 && c != '\r';) {
    line += static_cast<char>(c);
    ++s.pos;
  }
  return line;
}

void TextFile::SkipLine(Where where) {
  TextFileState& s = *state_;
  RequireReading(s, where);
  for (int c; (c = Peek(s, where)) >= 0;) {
    ++s.pos;
    if (c == '\r') {
      // The '\n' is optional, so a line ended by '\r' alone works too.
      if (Peek(s, where) == '\n') ++s.pos;
      return;
    }
  }
}

// Whatever exceeds the length limit of ReadLine is skipped with the line end, so the next call
// starts on a new line.
std::string TextFile::ReadWholeLine(Where where) {
  std::string line = ReadLine(where);
  SkipLine(where);
  return line;
}

// Blanks include line ends, so the number may stand on a later line. Reading stops in front of the
// character after the token: from "  12\r\n" it gives 12 and leaves the '\r' for SkipLine. With
// nothing but blanks left the result is 0, not an error.
int32_t TextFile::ReadNumber(Where where) {
  TextFileState& s = *state_;
  RequireReading(s, where);
  int c;
  while ((c = Peek(s, where)) >= 0 && c <= 0x20) ++s.pos;
  if (c < 0) return 0;
  std::string token;
  while ((c = Peek(s, where)) > 0x20) {
    if (token.size() < kTokenLookedAt) token += static_cast<char>(c);
    ++s.pos;
  }
  int32_t value = 0;
  if (!ParseNumber(token, &value))
    Fail(kBadNumber, s.path, ("invalid number \"" + token + "\"").c_str(), where);
  return value;
}

void TextFile::Write(std::string_view text, Where where) {
  RequireWriting(*state_, where);
  WriteBytes(*state_, text, where);
}

void TextFile::WriteInt(int32_t value, Where where) {
  // The longest value, "-2147483648", takes 11 characters and a NUL.
  char text[16];
  int n = std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  Write(std::string_view(text, static_cast<size_t>(n)), where);
}

void TextFile::WriteLineEnd(Where where) { Write("\r\n", where); }

void TextFile::WriteLine(std::string_view text, Where where) {
  Write(text, where);
  WriteLineEnd(where);
}

void TextFile::Close(Where where) {
  TextFileState& s = *state_;
  if (s.mode == TextFileState::kClosed) Fail(kFileNotOpen, s.name, "file not open", where);
  if (s.mode == TextFileState::kReading) {
    int fd = s.fd;
    // Taken out of the state so that Abandon does not close it and the result of the close can be
    // reported.
    s.fd = -1;
    Abandon(s);
    if (HostClose(fd) != 0) RunErrorForErrno(errno, s.path, where);
    return;
  }
  if (s.in_place) {
    CommitInPlace(s, where);
  } else {
    CommitTemporary(s, where);
  }
  // After a commit there is no descriptor or temporary file left, so this just frees the buffers
  // and marks the state closed.
  Abandon(s);
}

bool TextFile::IsOpen() const { return state_->mode != TextFileState::kClosed; }

// --- Record files --------------------------------------------------------

struct RecordFileState {
  std::string name;
  std::string path;
  int fd = -1;
  size_t record_size = 0;
  int64_t pos = 0;          // byte position; negative after a negative seek
  // May be out of date. A position below it is accepted without a host call; one beyond it makes
  // CurrentSize ask again, so a growing file is noticed.
  int64_t known_size = 0;   // size at the last fstat
  // One block of the file, read in the direction of travel.
  std::vector<uint8_t> cache;
  int64_t cache_start = 0;
  size_t cache_len = 0;
};

namespace {

void RequireOpen(RecordFileState& s, Where where) {
  if (s.fd < 0) Fail(kFileNotOpen, s.name, "file not open", where);
}

int64_t CurrentSize(RecordFileState& s, Where where) {
  struct stat st;
  if (HostFstat(s.fd, &st) != 0) RunErrorForErrno(errno, s.path, where);
  s.known_size = st.st_size;
  return s.known_size;
}

void CloseRecordFile(RecordFileState& s) {
  if (s.fd >= 0) HostClose(s.fd);
  s.fd = -1;
  s.cache.clear();
  s.cache.shrink_to_fit();
  s.cache_len = 0;
}

// Fills the cache with a block holding the record at s.pos: from there on
// when reading forwards, ending with it when reading backwards.
void FillCache(RecordFileState& s, Where where) {
  int64_t size = static_cast<int64_t>(s.record_size);
  // A record larger than the buffer still fits into one block whole.
  int64_t block = static_cast<int64_t>(std::max(kBufferSize, s.record_size));
  int64_t start = s.pos;
  // With records of 100 bytes and a cache starting at 200000, a read at 199900 starts the block at
  // 199900 + 100 - 65536 = 134464. It ends at 200000, and the records before this one are then
  // served from memory.
  if (s.cache_len > 0 && s.pos < s.cache_start) start = std::max<int64_t>(0, s.pos + size - block);
  s.cache.resize(static_cast<size_t>(block));
  // Emptied before the host calls, so a failure cannot leave old bounds over new bytes.
  s.cache_len = 0;
  if (HostLseek(s.fd, start) < 0) RunErrorForErrno(errno, s.path, where);
  ssize_t n = ReadFully(s.fd, s.cache.data(), static_cast<size_t>(block));
  if (n < 0) RunErrorForErrno(errno, s.path, where);
  s.cache_start = start;
  s.cache_len = static_cast<size_t>(n);
}

}  // namespace

RecordFile::RecordFile() : state_(std::make_unique<RecordFileState>()) {}

RecordFile::~RecordFile() { CloseRecordFile(*state_); }

void RecordFile::Assign(std::string_view dos_name) { state_->name = std::string(dos_name); }

const std::string& RecordFile::Name() const { return state_->name; }

void RecordFile::Open(size_t record_size, Where where) {
  RecordFileState& s = *state_;
  CloseRecordFile(s);
  CheckName(s.name, where);
  s.path = MapPath(s.name);
  off_t size = 0;
  s.fd = OpenForReading(s.path, where, &size);
  s.record_size = record_size;
  s.pos = 0;
  s.known_size = size;
  s.cache_start = 0;
  s.cache_len = 0;
}

// Checks neither that the file is open nor the range; ReadInPlace does both. Open sets the
// position to 0, so seek after it.
void RecordFile::Seek(int64_t record, Where) {
  RecordFileState& s = *state_;
  int64_t pos;
  // A product beyond 64 bits becomes -1 or INT64_MAX, and ReadInPlace refuses both as past the end
  // for any record size above 0.
  if (__builtin_mul_overflow(record, static_cast<int64_t>(s.record_size), &pos))
    pos = record < 0 ? -1 : INT64_MAX;
  s.pos = pos;
}

void RecordFile::Read(uint8_t* buf, Where where) {
  // `buf` must have room for one whole record.
  std::memcpy(buf, ReadInPlace(where), state_->record_size);
}

// The pointer leads into the cache, so it holds until a later read refills the cache or the file
// is opened again, closed or destroyed.
const uint8_t* RecordFile::ReadInPlace(Where where) {
  RecordFileState& s = *state_;
  RequireOpen(s, where);
  int64_t size = static_cast<int64_t>(s.record_size);
  auto past_end = [&] { Fail(kReadPastEnd, s.path, "read past the end of the file", where); };
  // Comes first, so that the sums of `pos` and `size` below cannot overflow.
  if (s.pos < 0 || s.pos > INT64_MAX - size) past_end();
  bool cached = s.pos >= s.cache_start &&
                s.pos + size <= s.cache_start + static_cast<int64_t>(s.cache_len);
  if (!cached) {
    if (s.pos + size > s.known_size && s.pos + size > CurrentSize(s, where)) past_end();
    FillCache(s, where);
    // The file may have shrunk after its size was taken, leaving the block short of the record.
    if (s.pos + size > s.cache_start + static_cast<int64_t>(s.cache_len)) past_end();
  }
  const uint8_t* record = s.cache.data() + (s.pos - s.cache_start);
  // Moves only after success; a read that fails leaves the position where it was.
  s.pos += size;
  return record;
}

bool RecordFile::AtEnd(Where where) {
  RecordFileState& s = *state_;
  RequireOpen(s, where);
  // Compares bytes, not whole records: in a file of 250 bytes with records of 100, position 200 is
  // not the end, yet reading there fails as past the end.
  if (s.pos < s.known_size) return false;
  return s.pos >= CurrentSize(s, where);
}

int64_t RecordFile::SizeInBytes(Where where) {
  RequireOpen(*state_, where);
  return CurrentSize(*state_, where);
}

void RecordFile::Close(Where where) {
  RecordFileState& s = *state_;
  RequireOpen(s, where);
  int fd = s.fd;
  // As in TextFile::Close, the descriptor is taken out first so that an error from closing it can
  // be reported once the state is cleared.
  s.fd = -1;
  CloseRecordFile(s);
  if (HostClose(fd) != 0) RunErrorForErrno(errno, s.path, where);
}

bool RecordFile::IsOpen() const { return state_->fd >= 0; }
