// Recovery files: named, made, judged, written into their targets and
// removed. A recovery file is a header, then the new content, then, where
// the file system keeps no identity, the old content. The header's first
// 256 bytes are one line: "RORORIDO RECOVERY 3", its numbers, spaces, LF;
// the target's absolute path follows, then LFs to the header's length. The
// header is written last, so a file cut short has none. Its checksum, of
// the path, the new content and the old, is XXH64 (checksum.h), taken as
// the content is written. Files of the second layout, the same but for
// their checksum (FNV-1a), and of the first ("RORORIDO RECOVERY 1 DEV INO
// LENGTH CHECKSUM OLDSIZE OLDTIME", 128 bytes, named by device and inode)
// are still read.
#include "files/recovery.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "base/host.h"
#include "base/signals.h"
#include "files/checksum.h"
#include "files/content.h"
#include "files/hidden_names.h"
#include "files/identity.h"
#include "files/lock.h"
#include "files/state_folder.h"
#include "files/unnamed.h"
#include "files/walk.h"

namespace {

constexpr size_t kLine = 256;
constexpr size_t kLegacyHeader = 128;
constexpr size_t kBlock = 64 * 1024;
constexpr size_t kStemMax = 200;
constexpr int kNames = 8;  // of one's own, in one folder
constexpr char kMagic[] = "RORORIDO RECOVERY 3 ";
constexpr char kSecondMagic[] = "RORORIDO RECOVERY 2 ";
static_assert(sizeof kMagic == sizeof kSecondMagic);
constexpr char kLegacyMagic[] = "RORORIDO RECOVERY 1 ";

bool g_repairs = false;
std::set<std::string> g_noted;  // the lines said of recovery files

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return upper;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The same file by its path: the same folder, the name ignoring case as
// DOS names are matched.
bool SamePlace(const std::string& a, const std::string& b) {
  return FolderOf(a) == FolderOf(b) && EqualIgnoringCase(LastOf(a), LastOf(b));
}

// The names: a stem per target and place, "~N" after it for the others.
std::string Stem(std::string_view name) {
  if (name.size() <= kStemMax) return std::string(name);
  return std::string(name.substr(0, kStemMax - 20)) + "-" +
         Hex(AddToFnv(kFnvStart, Upper(name)));
}

// In the state folder the target's folder tells two BBSes apart.
std::string StateStem(const std::string& folder, const std::string& name) {
  return Stem(name) + "-" + Hex(AddToFnv(kFnvStart, folder + "/" + Upper(name)));
}

std::string NameOf(const std::string& stem, int i) {
  return std::string(kRecoveryPrefix) + stem + (i ? "~" + std::to_string(i) : "");
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsNameOf(std::string_view entry, std::string_view stem) {
  if (!entry.starts_with(kRecoveryPrefix)) return false;
  entry.remove_prefix(kRecoveryPrefix.size());
  if (EqualIgnoringCase(entry, stem)) return true;
  size_t tilde = entry.rfind('~');
  return tilde != std::string_view::npos && AllDigits(entry.substr(tilde + 1)) &&
         EqualIgnoringCase(entry.substr(0, tilde), stem);
}

// The first layout's names: DEVICE-INODE.
bool IsLegacyName(std::string_view entry, uint64_t* inode) {
  if (!entry.starts_with(kRecoveryPrefix)) return false;
  entry.remove_prefix(kRecoveryPrefix.size());
  size_t dash = entry.find('-');
  if (dash == std::string_view::npos || !AllDigits(entry.substr(0, dash)) ||
      !AllDigits(entry.substr(dash + 1)) || entry.size() - dash > 21)
    return false;
  *inode = std::strtoull(std::string(entry.substr(dash + 1)).c_str(), nullptr, 10);
  return true;
}

struct Header {
  bool legacy = false;
  int layout = 3;  // of the header, from 1
  int64_t head = 0;        // the header's length, where the content starts
  FileIdentity id;         // of the target, as it was made
  int64_t length = 0;      // the new content's
  int64_t old_length = 0;  // the old content's, where it is kept
  int64_t old_size = 0;    // the target's size when it was made
  int64_t old_time = 0;    // and its modification time, in seconds
  int64_t old_time_ns = 0;
  uint64_t checksum = 0;   // of the path, the new content and the old
  std::string path;
  uint64_t legacy_inode = 0;
  bool cut = false;  // of the first layout, cut short
};

int64_t HeadLength(size_t path_size) {
  return static_cast<int64_t>(kLine + (path_size + 1 + 255) / 256 * 256);
}

std::string HeaderBytes(const Header& h) {
  char line[kLine + 1];
  std::snprintf(line, sizeof line,
                "%s%" PRId64 " %c %" PRIu64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64
                " %" PRId64 " %" PRId64 " %" PRIu64 " %zu",
                kMagic, h.head, static_cast<char>(h.id.kind), h.id.inode, h.id.first, h.id.second,
                h.length, h.old_length, h.old_size, h.old_time, h.old_time_ns, h.checksum, h.path.size());
  std::string bytes = line;
  if (h.id.kind == IdentityKind::kFileId) {
    std::snprintf(line, sizeof line, " %" PRIu64 " %" PRIu64, h.id.volume, h.id.inode_high);
    bytes += line;
  }
  bytes.resize(kLine - 1, ' ');
  bytes += "\n" + h.path;
  bytes.resize(static_cast<size_t>(h.head), '\n');
  return bytes;
}

bool ParseLine(const std::string& line, Header* h) {
  if (line.size() != kLine || line.back() != '\n') return false;
  if (line.starts_with(kMagic)) h->layout = 3;
  else if (line.starts_with(kSecondMagic)) h->layout = 2;
  else return false;
  char kind = 0;
  size_t path_size = 0;
  int used = 0;
  const char* numbers = line.c_str() + sizeof kMagic - 1;
  if (std::sscanf(numbers,
                  "%" SCNd64 " %c %" SCNu64 " %" SCNd64 " %" SCNd64 " %" SCNd64 " %" SCNd64 " %" SCNd64
                  " %" SCNd64 " %" SCNd64 " %" SCNu64 " %zu%n",
                  &h->head, &kind, &h->id.inode, &h->id.first, &h->id.second, &h->length,
                  &h->old_length, &h->old_size, &h->old_time, &h->old_time_ns, &h->checksum,
                  &path_size, &used) != 12)
    return false;
  if (!IdentityKindOfThisHost(kind)) return false;
  h->id.kind = static_cast<IdentityKind>(kind);
  // The volume and the id's upper half follow the path's length.
  if (h->id.kind == IdentityKind::kFileId &&
      std::sscanf(numbers + used, " %" SCNu64 " %" SCNu64, &h->id.volume, &h->id.inode_high) != 2)
    return false;
  h->path.assign(path_size, '\0');
  return h->head == HeadLength(path_size) && h->length >= 0 && h->old_length >= 0;
}

bool ParseLegacy(const std::string& bytes, Header* h) {
  if (bytes.size() < kLegacyHeader || !bytes.starts_with(kLegacyMagic) ||
      bytes[kLegacyHeader - 1] != '\n')
    return false;
  uint64_t device = 0;
  std::string text = bytes.substr(sizeof kLegacyMagic - 1, kLegacyHeader - sizeof kLegacyMagic);
  if (std::sscanf(text.c_str(), "%" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNu64 " %" SCNd64 " %" SCNd64,
                  &device, &h->legacy_inode, &h->length, &h->checksum, &h->old_size, &h->old_time) != 6)
    return false;
  h->head = kLegacyHeader;
  h->layout = 1;
  return h->length >= 0;
}

ssize_t ReadAt(int fd, int64_t at, char* buf, size_t n) {
  if (HostSeek(fd, at) < 0) return -1;
  return ReadFully(fd, buf, n);
}

// `length` bytes of `from` (at its position) each block to `to` (unless
// -1), added to `sum`: 0, or the errno (EIO for a file that ends early),
// `at_read` telling which side failed. Break ends it between blocks unless
// it is held.
int Copy(int from, int64_t length, int to, LayoutSum* sum, bool* at_read, bool breakable) {
  std::vector<char> block(kBlock);
  while (length > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(length, static_cast<int64_t>(kBlock)));
    ssize_t n = ReadFully(from, block.data(), want);
    *at_read = true;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    std::string_view piece(block.data(), static_cast<size_t>(n));
    if (sum) sum->Add(piece);
    *at_read = false;
    if (to >= 0)
      if (int err = WriteAll(to, piece)) return err;
    length -= n;
    if (breakable) EndIfBreak();
  }
  return 0;
}

// Copy, each failure a run-time error naming its side.
void CopyOrFail(int from, int64_t length, int to, LayoutSum* sum, bool breakable,
                const std::string& from_path, const std::string& to_path, Where where) {
  bool at_read = false;
  if (int err = Copy(from, length, to, sum, &at_read, breakable))
    RunErrorForErrno(err, at_read ? from_path : to_path, where);
}

bool ReserveUnsupported(int err) { return err == EOPNOTSUPP || err == ENOSYS; }

// The new content, `length` bytes of `from` from `start`, over the target
// of `size` bytes: room first, so that a full disk fails before the old
// content is touched; no truncate before the end, so that nothing is lost
// on the way; Break held from the first overwritten byte to the sync.
void Rewrite(int from, int64_t start, int64_t length, int target, bool* touched,
             const std::string& from_path, const std::string& path, Where where) {
  FileInfo st;
  if (HostFstat(target, &st) != 0) RunErrorForErrno(errno, path, where);
  const int64_t size = st.st_size;
  bool grown = false;
  if (length > 0 && HostReserve(target, static_cast<off_t>(length)) != 0) {
    if (!ReserveUnsupported(errno)) RunErrorForErrno(errno, path, where);
    // No reservation here: the file grows to its new length first, past
    // its old end, and is synced, which may be where a full disk shows.
    if (length > size) {
      try {
        if (HostSeek(from, start + size) < 0) RunErrorForErrno(errno, from_path, where);
        if (HostSeek(target, size) < 0) RunErrorForErrno(errno, path, where);
        CopyOrFail(from, length - size, target, nullptr, true, from_path, path, where);
        if (SyncFailed(target)) RunErrorForErrno(errno, path, where);
      } catch (...) {
        HostTruncate(target, static_cast<off_t>(size));
        throw;
      }
      grown = true;
    }
  }
  if (BreakPending()) {
    if (grown) HostTruncate(target, static_cast<off_t>(size));
    ActOnBreak();
  }
  if (HostSeek(from, start) < 0) RunErrorForErrno(errno, from_path, where);
  if (HostSeek(target, 0) < 0) RunErrorForErrno(errno, path, where);
  *touched = true;
  CopyOrFail(from, grown ? size : length, target, nullptr, false, from_path, path, where);
  if (HostTruncate(target, static_cast<off_t>(length)) != 0) RunErrorForErrno(errno, path, where);
  if (SyncFailed(target)) RunErrorForErrno(errno, path, where);
}

// The file a recovery file is for, as it stands now.
struct Target {
  std::string path;  // absolute, links followed
  std::string folder;
  std::string name;
  bool has_dir = false;  // its folder is there
  int dir = AT_FDCWD;    // then its descriptor, borrowed
  bool exists = false;
  int fd = -1;  // open, borrowed, where it exists
  FileInfo st = {};
  FileIdentity id;
};

Target TargetOf(const WalkedPath& w, const std::string& path, int fd, Where where) {
  Target t;
  t.path = AbsolutePath(w.target.empty() ? path : w.target);
  t.folder = FolderOf(t.path);
  t.name = w.err == 0 && !w.name.empty() ? w.name : LastOf(t.path);
  t.has_dir = w.err == 0;
  t.dir = w.dir.fd;
  if (fd >= 0) {
    if (HostFstat(fd, &t.st) != 0) RunErrorForErrno(errno, path, where);
    t.exists = true;
    t.fd = fd;
    t.id = IdentityOf(fd);
  }
  return t;
}

// One file under a recovery name, and what it is.
struct Entry {
  Recovery state = Recovery::kNone;
  OwnedFd fd;  // open at its content, when pending
  int dir = AT_FDCWD;
  bool dir_writable = false;
  std::string name;
  std::string shown;  // its path, for messages
  std::string reason;
  Header h;
  bool ours = false;
  int64_t made = 0;  // its modification time: of two pending, the later counts
};

void Verdict(Entry& e, Recovery state, std::string reason = "") {
  e.state = state;
  e.reason = std::move(reason);
  if (state != Recovery::kPending) e.fd.Reset(-1);
}

// Whether it is ours to trust and whole; the header into e.h. A verdict
// where it is not to be judged further: false then.
bool Inspect(Entry& e, Where where) {
  FileInfo st;
  if (HostStatAt(e.dir, e.name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  e.ours = st.st_uid == HostEuid();
  if (!S_ISREG(st.st_mode)) {
    Verdict(e, Recovery::kForeign, "not a regular file");
    return false;
  }
  e.fd.Reset(HostOpenAt(e.dir, e.name, O_RDONLY | O_NOFOLLOW));
  // Removed meanwhile by the writer that made it: nothing waits.
  if (e.fd.fd < 0 && errno == ENOENT) return false;
  if (e.fd.fd < 0 || HostFstat(e.fd.fd, &st) != 0) {
    Verdict(e, Recovery::kForeign, std::strerror(errno));
    return false;
  }
  if (st.st_nlink == 0) {
    Verdict(e, Recovery::kNone);
    return false;
  }
  e.ours = st.st_uid == HostEuid();
  const char* distrust = !S_ISREG(st.st_mode)                 ? "not a regular file"
                         : !e.ours && st.st_uid != 0          ? "owned by another user"
                         : (st.st_mode & 022) != 0            ? "may be written by others"
                         : st.st_nlink != 1                   ? "has other links"
                                                              : nullptr;
  if (distrust) {
    Verdict(e, Recovery::kForeign, distrust);
    return false;
  }
  e.made = st.st_mtime;
  std::string line(kLine, '\0');
  ssize_t n = ReadFully(e.fd.fd, line.data(), kLine);
  if (n < 0) RunErrorForErrno(errno, e.shown, where);
  line.resize(static_cast<size_t>(n));
  e.h = Header{};
  uint64_t inode = 0;
  if (!line.starts_with(kMagic) && IsLegacyName(e.name, &inode)) {
    e.h.legacy = true;
    e.h.legacy_inode = inode;
    e.h.cut = !ParseLegacy(line, &e.h) || st.st_size != static_cast<off_t>(kLegacyHeader) + e.h.length;
    return true;
  }
  bool whole = ParseLine(line, &e.h) && st.st_size == e.h.head + e.h.length + e.h.old_length &&
               ReadFully(e.fd.fd, e.h.path.data(), e.h.path.size()) ==
                   static_cast<ssize_t>(e.h.path.size());
  LayoutSum sum(e.h.layout);
  sum.Add(e.h.path);
  bool at_read = false;
  whole = whole && HostSeek(e.fd.fd, e.h.head) >= 0 &&
          Copy(e.fd.fd, e.h.length + e.h.old_length, -1, &sum, &at_read, true) == 0 &&
          sum.Value() == e.h.checksum;
  if (!whole) {
    Verdict(e, Recovery::kIncomplete, "cut short while it was written");
    return false;
  }
  return true;
}

// The target as it stands, open for reading, if it is still that file.
OwnedFd ReadTarget(const Target& t) {
  OwnedFd fd(HostOpenAt(t.dir, t.name, O_RDONLY | O_NOFOLLOW));
  FileInfo st;
  if (fd.fd >= 0 && (HostFstat(fd.fd, &st) != 0 || !SameFileInfo(st, t.st)))
    fd.Reset(-1);
  return fd;
}

// Whether the target is what a rewrite from this recovery file may have
// left: for some k, the new content's first k bytes, then the old content
// from k to its end, then a leading part of the new content from the old
// length on (a file grown first); or the new content whole. A shared
// prefix alone proves nothing.
bool ContentProves(int recovery, const Header& h, int target) {
  FileInfo st;
  if (HostFstat(target, &st) != 0) return false;
  const int64_t size = st.st_size, fresh = h.length, old = h.old_length;
  const int64_t fresh_at = h.head, old_at = h.head + h.length;
  if (size > std::max(fresh, old) || (size < old && size != fresh)) return false;
  int64_t prefix = -1;  // of the file that is the new content's
  int64_t differs = 0;  // past the last byte where the file is not the old content
  bool tail = true;     // the file past the old length is the new content's
  std::vector<char> file(kBlock), mine(kBlock), theirs(kBlock);
  for (int64_t at = 0; at < size; at += static_cast<int64_t>(kBlock)) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(size - at, static_cast<int64_t>(kBlock)));
    if (ReadAt(target, at, file.data(), n) != static_cast<ssize_t>(n)) return false;
    const size_t in_fresh = static_cast<size_t>(std::clamp<int64_t>(fresh - at, 0, static_cast<int64_t>(n)));
    const size_t in_old = static_cast<size_t>(std::clamp<int64_t>(old - at, 0, static_cast<int64_t>(n)));
    if (in_fresh && ReadAt(recovery, fresh_at + at, mine.data(), in_fresh) != static_cast<ssize_t>(in_fresh))
      return false;
    if (in_old && ReadAt(recovery, old_at + at, theirs.data(), in_old) != static_cast<ssize_t>(in_old))
      return false;
    for (size_t i = 0; i < n; ++i) {
      const int64_t x = at + static_cast<int64_t>(i);
      const bool as_new = i < in_fresh && file[i] == mine[i];
      if (prefix < 0 && !as_new) prefix = x;
      if (i < in_old && file[i] != theirs[i]) differs = x + 1;
      if (x >= old && !as_new) tail = false;
    }
    EndIfBreak();
  }
  if (prefix < 0) prefix = std::min(size, fresh);
  if (size == fresh && prefix == fresh) return true;
  return tail && differs <= std::min(prefix, old);
}

// The verdict on a whole recovery file of ours against the file as it stands.
void JudgeAgainst(Entry& e, const Target& t, Where where) {
  if (e.h.legacy) {
    // The first layout recorded no birth time: only a file still exactly
    // as it was before the overwrite proves it.
    bool untouched = t.exists && e.h.legacy_inode == t.st.st_ino && t.st.st_size == e.h.old_size &&
                     t.st.st_mtime == e.h.old_time;
    bool whole = !e.h.cut && HostSeek(e.fd.fd, kLegacyHeader) >= 0;
    LayoutSum sum(e.h.layout);
    bool at_read = false;
    whole = whole && Copy(e.fd.fd, e.h.length, -1, &sum, &at_read, true) == 0 && sum.Value() == e.h.checksum;
    if (!untouched || !whole)
      return Verdict(e, Recovery::kUnproved,
                     whole ? "made by an earlier version, which recorded no birth time, and the file "
                             "has changed since"
                           : "made by an earlier version, and cut short while it was written");
  } else if (!t.exists) {
    return Verdict(e, Recovery::kAbsent);
  } else if (e.h.id.kind == IdentityKind::kNone) {
    OwnedFd now = ReadTarget(t);
    if (now.fd < 0) return Verdict(e, Recovery::kUnproved, "the file cannot be read to compare it");
    if (!ContentProves(e.fd.fd, e.h, now.fd)) return Verdict(e, Recovery::kStale);
  } else if (t.id.kind != e.h.id.kind) {
    return Verdict(e, Recovery::kUnproved,
                   e.h.id.kind == IdentityKind::kBirth        ? "its file system no longer tells the file's birth time"
                   : e.h.id.kind == IdentityKind::kGeneration ? "its file system no longer tells the file's generation"
                                                              : "its volume no longer tells the file's id and the time it was made");
  } else if (!(t.id == e.h.id)) {
    return Verdict(e, Recovery::kStale);
  }
  if (HostSeek(e.fd.fd, e.h.head) < 0) RunErrorForErrno(errno, e.shown, where);
  Verdict(e, Recovery::kPending);
}

// What was found for one target: the entries, and the state folder they
// may lie in.
struct Found {
  OwnedFd state_dir;
  std::vector<Entry> entries;
};

// The names in one place that may concern the target.
std::vector<std::string> NamesIn(int dir, const std::string& stem, const Target& t, bool beside) {
  std::vector<std::string> names;
  int err = ForEachEntry(dir, [&](std::string_view entry) {
    uint64_t inode = 0;
    if (IsNameOf(entry, stem) ||
        (beside && t.exists && IsLegacyName(entry, &inode) && inode == t.st.st_ino))
      names.emplace_back(entry);
  });
  if (!err) return names;
  // A folder that cannot be listed: the names of our own, as they are spelt.
  names.clear();
  FileInfo st;
  for (int i = 0; i < kNames; ++i)
    if (HostStatAt(dir, NameOf(stem, i), &st, AT_SYMLINK_NOFOLLOW) == 0) names.push_back(NameOf(stem, i));
  return names;
}

struct Place {
  int dir;
  std::string folder;
  std::string stem;
  bool beside;
};

std::vector<Place> PlacesOf(const Target& t, Found& f, Where where) {
  std::vector<Place> places;
  f.state_dir.Reset(FindStateFolder(where));
  if (f.state_dir.fd >= 0)
    places.push_back({f.state_dir.fd, StateFolderPath(), StateStem(t.folder, t.name), false});
  if (t.has_dir) places.push_back({t.dir, t.folder, Stem(t.name), true});
  return places;
}

bool AnyNames(const Target& t, Where where) {
  Found f;
  for (const Place& p : PlacesOf(t, f, where))
    if (!NamesIn(p.dir, p.stem, t, p.beside).empty()) return true;
  return false;
}

Found FindFor(const Target& t, Where where) {
  Found f;
  for (const Place& p : PlacesOf(t, f, where)) {
    const bool writable = HostAccessAt(p.dir, ".", W_OK | X_OK) == 0;
    for (const std::string& name : NamesIn(p.dir, p.stem, t, p.beside)) {
      Entry e;
      e.dir = p.dir;
      e.dir_writable = writable;
      e.name = name;
      e.shown = AbsolutePath(Join(p.folder, name));
      if (Inspect(e, where)) {
        // Another file's whose name happens to be like this one's.
        if (!e.h.legacy && !SamePlace(e.h.path, t.path)) continue;
        JudgeAgainst(e, t, where);
      }
      if (e.state != Recovery::kNone) f.entries.push_back(std::move(e));
    }
  }
  return f;
}

// Each line once a command, however often its file is opened.
void NoteOnce(const std::string& text) {
  if (g_noted.insert(text).second) NoteForStandardError(text);
}

void NoteUnproved(const Entry& e, const Target& t) {
  NoteOnce(ShownPath(e.shown) + ": waits to finish a rewrite of " + ShownPath(t.path) +
           " but cannot be proved to be for the file there now (" + e.reason +
           "): not applied; if the file is torn, put it right, then remove " + ShownPath(e.shown));
}

void NoteAbsent(const Entry& e, const Target& t) {
  NoteOnce(ShownPath(t.path) + " is not there: " + ShownPath(e.shown) +
                  " waits to finish a rewrite of it and is not applied; it goes once the file is "
                  "written anew");
}

// Ours to remove: the user's own, or root's in a folder we may write.
void Remove(const Entry& e, Where where) {
  if (HostUnlinkAt(e.dir, e.name.c_str()) != 0) RunErrorForErrno(errno, e.shown, where);
  OwnedFd folder(OpenFolderForSync(e.dir, e.shown, where));
  SyncFolder(folder.fd, e.shown, where);
}

Entry* Newest(Found& f) {
  Entry* newest = nullptr;
  for (Entry& e : f.entries)
    if (e.state == Recovery::kPending && (!newest || e.made > newest->made)) newest = &e;
  return newest;
}

bool NeedsSettling(const Entry& e) {
  return e.state == Recovery::kPending ||
         (e.ours && (e.state == Recovery::kIncomplete || e.state == Recovery::kStale));
}

// Under the target's exclusive lock: what a writer does with what it found.
void Settle(Found& f, const Target& t, Where where) {
  Entry* newest = Newest(f);
  for (Entry& e : f.entries) {
    switch (e.state) {
      case Recovery::kPending:
        if (&e == newest) {
          bool touched = false;
          Rewrite(e.fd.fd, e.h.head, e.h.length, t.fd, &touched, e.shown, t.path, where);
          OwnedFd folder(OpenFolderForSync(t.dir, t.path, where));
          SyncFolder(folder.fd, t.path, where);
          NoteForStandardError(ShownPath(t.path) + ": finished an interrupted rewrite from " + ShownPath(e.shown));
        }
        // An older one for the same file is overtaken by the newer.
        Remove(e, where);
        break;
      case Recovery::kIncomplete:
        if (e.ours) Remove(e, where);
        break;
      case Recovery::kStale:
        if (!e.ours) break;
        Remove(e, where);
        NoteOnce(ShownPath(e.shown) + ": removed: it was made for an earlier file at " + ShownPath(t.path) +
                        ", not for the one there now");
        break;
      case Recovery::kUnproved:
        NoteUnproved(e, t);
        break;
      case Recovery::kForeign:
        if (e.ours) NoteOnce(ShownPath(t.path) + ": ignored " + ShownPath(e.shown) + ": " + e.reason);
        break;
      case Recovery::kAbsent:
      case Recovery::kNone:
        break;
    }
  }
  EndIfBreak();
}

// Takes the target's exclusive lock and settles what waits for it.
void RepairLocked(const WalkedPath& w, int target, const std::string& path, Where where) {
  LockFile(target, LockKind::kExclusive, path, where);
  SettleLocked(w, target, path, where);
}

bool SaysNotWritable(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY;
}

RecoveryStatus StatusOf(const Entry& e, const std::string& target) {
  return RecoveryStatus{e.state, e.shown, target, e.reason, e.ours};
}

}  // namespace

std::vector<RecoveryStatus> RecoveryFilesFor(const std::vector<std::string>& dos_names) {
  std::vector<RecoveryStatus> statuses;
  try {
    struct Known {
      WalkedPath w;
      OwnedFd fd;
      Target t;
    };
    std::vector<Known> known;
    for (const std::string& dos_name : dos_names) {
      if (dos_name.find('\0') != std::string::npos) continue;
      Known k;
      k.w = WalkPath(DosToHostPath(dos_name));
      if (k.w.exists && S_ISREG(k.w.st.st_mode)) {
        k.fd.Reset(HostOpenAt(k.w.dir.fd, k.w.name, O_RDONLY | O_NOFOLLOW));
        if (k.fd.fd < 0) k.fd.Reset(HostOpenAt(k.w.dir.fd, k.w.name, O_PATH | O_NOFOLLOW));
      }
      k.t = TargetOf(k.w, k.w.text, k.fd.fd, Where::current());
      known.push_back(std::move(k));
    }
    struct Scanned {
      int dir;
      std::string folder;
      bool state;
    };
    std::vector<Scanned> places;
    OwnedFd state_dir(FindStateFolder(Where::current()));
    if (state_dir.fd >= 0) places.push_back({state_dir.fd, StateFolderPath(), true});
    for (const Known& k : known)
      if (k.t.has_dir && std::none_of(places.begin(), places.end(),
                                      [&](const Scanned& p) { return !p.state && p.folder == k.t.folder; }))
        places.push_back({k.t.dir, k.t.folder, false});
    std::set<std::string> seen;
    for (const Scanned& p : places) {
      std::vector<std::string> names;
      ForEachEntry(p.dir, [&](std::string_view entry) {
        if (entry.starts_with(kRecoveryPrefix)) names.emplace_back(entry);
      });
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        Entry e;
        e.dir = p.dir;
        e.name = name;
        e.shown = AbsolutePath(Join(p.folder, name));
        if (!seen.insert(e.shown).second) continue;
        // The target it names, of those the check knows, in this place.
        const Target* mine = nullptr;
        uint64_t inode = 0;
        for (const Known& k : known) {
          bool here = p.state || k.t.folder == p.folder;
          std::string stem = p.state ? StateStem(k.t.folder, k.t.name) : Stem(k.t.name);
          if (here && (IsNameOf(name, stem) ||
                       (!p.state && k.t.exists && IsLegacyName(name, &inode) && inode == k.t.st.st_ino)))
            mine = &k.t;
        }
        if (!Inspect(e, Where::current())) {
          if (e.state != Recovery::kNone) statuses.push_back(StatusOf(e, mine ? mine->path : ""));
          continue;
        }
        if (e.h.legacy) {
          if (mine) JudgeAgainst(e, *mine, Where::current());
          else Verdict(e, Recovery::kUnproved, "made by an earlier version, for a file that cannot be told");
          statuses.push_back(StatusOf(e, mine ? mine->path : ""));
          continue;
        }
        for (const Known& k : known)
          if (SamePlace(e.h.path, k.t.path)) mine = &k.t;
        if (mine && SamePlace(e.h.path, mine->path)) {
          JudgeAgainst(e, *mine, Where::current());
        } else {
          // A file the check was not asked about: judged as it stands.
          WalkedPath w = WalkPath(e.h.path, WalkRules{.match_case = false});
          OwnedFd fd;
          if (w.exists && S_ISREG(w.st.st_mode)) fd.Reset(HostOpenAt(w.dir.fd, w.name, O_RDONLY | O_NOFOLLOW));
          Target t = TargetOf(w, e.h.path, fd.fd, Where::current());
          JudgeAgainst(e, t, Where::current());
        }
        statuses.push_back(StatusOf(e, e.h.path));
      }
    }
  } catch (const RunErrorEnd&) {
    // A file that cannot be read is judged by the command that reads it.
  }
  return statuses;
}

void AllowRepairs() { g_repairs = true; }

void SettleLocked(const WalkedPath& w, int target, const std::string& path, Where where) {
  Target t = TargetOf(w, path, target, where);
  if (!AnyNames(t, where)) return;
  Found f = FindFor(t, where);
  Settle(f, t, where);
}

bool RecoverBeforeWriting(const WalkedPath& w, const std::string& path, Where where) {
  if (!w.exists) {
    Target t = TargetOf(w, path, -1, where);
    bool waiting = false;
    Found f = FindFor(t, where);
    for (const Entry& e : f.entries) {
      if (e.state != Recovery::kAbsent) continue;
      NoteAbsent(e, t);
      waiting = true;
    }
    return waiting;
  }
  // Seen without the lock, it may be another run's, in the making or
  // going: only under the lock is it judged.
  Target seen = TargetOf(w, path, -1, where);
  seen.exists = true;
  seen.st = w.st;
  if (!AnyNames(seen, where)) return false;
  FileInfo st;
  OwnedFd target(OpenRegular(w, O_WRONLY, 0, path, &st, where));
  RepairLocked(w, target.fd, path, where);
  if (HostClose(target.Release()) != 0) RunErrorForErrno(errno, path, where);
  return false;
}

void RecoverAfterCreating(const std::string& path, Where where) {
  WalkedPath w = WalkPath(path, WalkRules{.match_case = false});
  if (w.err || !w.exists || !S_ISREG(w.st.st_mode)) return;
  FileInfo st;
  OwnedFd target(OpenRegular(w, O_WRONLY, 0, path, &st, where));
  RepairLocked(w, target.fd, path, where);
  if (HostClose(target.Release()) != 0) RunErrorForErrno(errno, path, where);
}

int RecoverForReading(const WalkedPath& w, int fd, const std::string& path, ReadSpan* span,
                      Where where) {
  OwnedFd in(fd);
  Target t = TargetOf(w, path, in.fd, where);
  if (!AnyNames(t, where)) return in.Release();
  Found f = FindFor(t, where);
  if (g_repairs && std::any_of(f.entries.begin(), f.entries.end(), NeedsSettling)) {
    OwnedFd out(HostOpenAt(w.dir.fd, w.name, O_WRONLY | O_NOFOLLOW));
    if (out.fd < 0 && !SaysNotWritable(errno)) RunErrorForErrno(errno, path, where);
    bool removable = std::all_of(f.entries.begin(), f.entries.end(),
                                 [](const Entry& e) { return !NeedsSettling(e) || e.dir_writable; });
    if (out.fd >= 0 && removable) {
      f = Found{};
      // Our own shared lock would hold up the exclusive one.
      UnlockFile(in.fd, path, where);
      RepairLocked(w, out.fd, path, where);
      if (HostClose(out.Release()) != 0) RunErrorForErrno(errno, path, where);
      LockFile(in.fd, LockKind::kShared, path, where);
      FileInfo st;
      if (HostFstat(in.fd, &st) != 0 || HostSeek(in.fd, 0) < 0) RunErrorForErrno(errno, path, where);
      *span = ReadSpan{.start = 0, .size = st.st_size};
      return in.Release();
    }
  }
  for (const Entry& e : f.entries) {
    if (e.state == Recovery::kUnproved) NoteUnproved(e, t);
    if (e.state == Recovery::kForeign && e.ours)
      NoteOnce(ShownPath(t.path) + ": ignored " + ShownPath(e.shown) + ": " + e.reason);
  }
  Entry* pending = Newest(f);
  if (!pending) return in.Release();
  NoteOnce(ShownPath(t.path) + ": an interrupted rewrite waits in " + ShownPath(pending->shown) +
                         "; read from there, and left for a command that writes files to finish");
  *span = ReadSpan{.start = pending->h.head, .size = pending->h.length, .bounded = true};
  return pending->fd.Release();
}

// As Begin and Seal choose it.
RecoveryPlace RecoveryPlaceFor(const std::string& folder, const std::string& path, bool beside) {
  RecoveryPlace place;
  place.header_bytes = HeadLength(path.size());
  place.folder = beside ? folder : StateFolderPath();
  OwnedFd target(HostOpenAt(AT_FDCWD, path, O_RDONLY | O_NOFOLLOW));
  place.keeps_old = target.fd >= 0 && IdentityOf(target.fd).kind == IdentityKind::kNone;
  return place;
}

RecoveryFile::~RecoveryFile() {
  if (fd_ >= 0) HostClose(fd_);
  if (!hidden_.empty()) HostUnlinkAt(dir_.fd, hidden_.c_str());
  if (!name_.empty() && (!touched_ || whole_)) HostUnlinkAt(dir_.fd, name_.c_str());
}

void RecoveryWriteFails(int err, const std::string& folder, const std::string& path, Where where) {
  RunErrorOn(CodeForErrno(err, folder), folder,
             HostReason(err) + " (the recovery file of " + ShownPath(path) + ")",
             where);
}

void RecoveryFile::WriteFails(int err, Where where) const {
  RecoveryWriteFails(err, folder_, target_, where);
}

void RecoveryFile::Begin(int dir, bool beside, const std::string& path, Where where) {
  target_ = AbsolutePath(path);
  const std::string name = LastOf(target_);
  // Where others hold every name of ours beside the file, the state folder,
  // which no one else can write, takes it.
  if (beside) {
    bool free = false;
    FileInfo st;
    for (int i = 0; i < kNames && !free; ++i)
      free = HostStatAt(dir, NameOf(Stem(name), i), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    beside = free;
  }
  if (beside) {
    dir_.Reset(HostOpenAt(dir, ".", O_PATH | O_DIRECTORY));
    if (dir_.fd < 0) RunErrorForErrno(errno, path, where);
    folder_ = FolderOf(target_);
    stem_ = Stem(name);
  } else {
    dir_.Reset(OpenStateFolder(where));
    folder_ = StateFolderPath();
    stem_ = StateStem(FolderOf(target_), name);
  }
  int err = 0;
  fd_ = OpenUnnamedIn(dir_.fd, O_RDWR, &err);
  if (err) WriteFails(err, where);
  if (fd_ < 0) {
    // A hidden name until it is whole; a kill leaves it to the sweep of a
    // later run.
    SweepLeftovers(dir_.fd, Sweep::kSpareYoung);
    fd_ = CreateHidden(dir_.fd, O_RDWR, &hidden_);
    if (fd_ < 0) {
      hidden_.clear();
      WriteFails(errno, where);
    }
  }
  head_ = HeadLength(target_.size());
  // The header's place stays a hole until the header is written, last.
  if (HostSeek(fd_, head_) < 0) WriteFails(errno, where);
  sum_.Add(target_);
}

int RecoveryFile::Gather(std::string_view bytes) {
  if (int err = WriteAll(fd_, bytes)) return err;
  sum_.Add(bytes);
  length_ += static_cast<int64_t>(bytes.size());
  return 0;
}

void RecoveryFile::Seal(const WalkedPath& w, int target, Where where) {
  FileInfo st;
  if (HostFstat(target, &st) != 0) RunErrorForErrno(errno, target_, where);
  Header h;
  h.head = head_;
  h.id = IdentityOf(target);
  h.length = length_;
  h.old_size = st.st_size;
  h.old_time = st.st_mtim.tv_sec;
  h.old_time_ns = st.st_mtim.tv_nsec;
  h.path = target_;
  if (h.id.kind == IdentityKind::kNone) {
    // Nothing tells this file from a later one: the old content proves it.
    OwnedFd old(HostOpenAt(w.dir.fd, w.name, O_RDONLY | O_NOFOLLOW));
    if (old.fd < 0)
      RunErrorOn(kAccessDenied, target_,
                 "cannot be read, and its file system keeps no birth time or generation: a "
                 "rewrite in place could not prove whose recovery file is whose",
                 where);
    if (HostSeek(fd_, head_ + length_) < 0) WriteFails(errno, where);
    bool at_read = false;
    if (int err = Copy(old.fd, st.st_size, fd_, &sum_, &at_read, true))
      at_read ? RunErrorForErrno(err, target_, where) : WriteFails(err, where);
    h.old_length = st.st_size;
  }
  h.checksum = sum_.Value();
  if (HostSeek(fd_, 0) < 0) WriteFails(errno, where);
  if (int err = WriteAll(fd_, HeaderBytes(h))) WriteFails(err, where);
  if (SyncFailed(fd_)) WriteFails(errno, where);
  Name(where);
  OwnedFd sync(OpenFolderForSync(dir_.fd, folder_, where));
  SyncFolder(sync.fd, folder_, where);
  FolderSynced(sync.fd);
}

// The first name of our own that is free: another user's file under the
// first one never stops us.
void RecoveryFile::Name(Where where) {
  for (int i = 0; i < kNames && name_.empty(); ++i) {
    const std::string name = NameOf(stem_, i);
    int err = hidden_.empty() ? NameUnnamed(fd_, dir_.fd, name)
                              : HostLinkAt(dir_.fd, hidden_, dir_.fd, name, 0) == 0 ? 0 : errno;
    if (err == 0) name_ = name;
    else if (err != EEXIST) WriteFails(err, where);
  }
  if (name_.empty())
    RunErrorOn(kAccessDenied, folder_, "every name for the recovery file of " + target_ + " is taken",
               where);
  // One link only, or it would not be trusted.
  if (!hidden_.empty()) {
    if (HostUnlinkAt(dir_.fd, hidden_.c_str()) != 0) WriteFails(errno, where);
    hidden_.clear();
  }
}

void RecoveryFile::WriteInto(int target, const std::string& path, Where where) {
  const std::string shown = Join(folder_, name_);
  Rewrite(fd_, head_, length_, target, &touched_, shown, path, where);
  whole_ = true;
  if (HostUnlinkAt(dir_.fd, name_.c_str()) != 0) RunErrorForErrno(errno, shown, where);
  name_.clear();
  // The target is whole and synced: a recovery file that came back after a
  // power loss would only write the same bytes again.
  SyncFolderLater(OpenFolderForSync(dir_.fd, shown, where), path);
  EndIfBreak();
}
