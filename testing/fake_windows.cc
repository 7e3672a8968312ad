// The fake Windows of the Windows build's tests.
#include "testing/fake_windows.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "base/host.h"
#include "base/windows_paths.h"

namespace {

// Puts a simulated layer between the file code and the real Win32 calls. The constructor saves the
// host table and swaps in the functions below, which first apply the faults set on the live object
// and otherwise pass the call on to the saved table. Granted locks are noted per file, so that
// reads and writes through one handle can be checked against the locks of another. The
// replacements take no object argument, so their state is global and only one instance can be live
// at a time.
FakeWindows* g_fake = nullptr;
HostCalls g_real;

// The held name and its share mode.
std::string g_held;
uint32_t g_held_share = 0;

// The -1 serves as the failure value of every replaced call, since as a handle it is
// INVALID_HANDLE_VALUE.
int Fail(DWORD error) {
  errno = ErrnoForWindowsError(error);
  return -1;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return text;
}

// Hold has already put g_held in capitals, so only the path's side is converted here.
bool IsHeld(const std::wstring& path) { return !g_held.empty() && Upper(LastName(path)) == g_held; }

// A file as the lock table knows it.
struct FileKey {
  DWORD volume = 0, high = 0, low = 0;
  auto operator<=>(const FileKey&) const = default;
};

// Volume serial and file index identify the file itself, so two handles opened through different
// paths share one key.
bool KeyOf(intptr_t handle, FileKey* key) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle), &info)) return false;
  *key = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

struct Lock {
  intptr_t handle;
  uint64_t offset, length;
  bool exclusive;
};
std::map<FileKey, std::vector<Lock>> g_locks;

// Whether another handle's lock stops this handle's access to `count`
// bytes at its position.
bool Blocked(intptr_t handle, uint64_t count, bool writing) {
  FileKey key;
  if (!KeyOf(handle, &key)) return false;
  auto it = g_locks.find(key);
  if (it == g_locks.end()) return false;
  // Moving by zero from the current position reads the position without changing it.
  LARGE_INTEGER zero = {}, at;
  if (!SetFilePointerEx(reinterpret_cast<HANDLE>(handle), zero, &at, FILE_CURRENT)) return false;
  uint64_t from = static_cast<uint64_t>(at.QuadPart);
  for (const Lock& lock : it->second) {
    // Both ranges are half-open: a lock at 100 of length 50 stops a 20-byte read from 140, but not
    // one from 150.
    bool overlaps = from < lock.offset + lock.length && lock.offset < from + count;
    // A handle's own locks never stop it, and another handle's shared lock stops writes only.
    if (lock.handle != handle && overlaps && (lock.exclusive || writing)) return true;
  }
  return false;
}

bool Writes(uint32_t access, uint32_t creation) {
  // Any disposition but OPEN_EXISTING may create or empty a file, so it counts as writing even
  // with read access alone.
  return (access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_ALL)) ||
         creation != OPEN_EXISTING;
}

intptr_t CreateFile(const wchar_t* path, uint32_t access, uint32_t share, uint32_t creation,
                    uint32_t flags) {
  std::wstring wide = path;
  // Noted before any refusal, so failed opens are in the list too.
  g_fake->opened.push_back(wide);
  // The added 1 is the terminating null: under a limit of 260, a path of 259 characters still
  // passes and one of 260 fails.
  if (!wide.starts_with(L"\\\\?\\") && wide.size() + 1 > kWindowsMaxPath) return Fail(ERROR_PATH_NOT_FOUND);
  if (g_fake->write_protected && Writes(access, creation)) return Fail(ERROR_WRITE_PROTECT);
  if (!g_fake->closed_folder.empty()) {
    std::wstring folder = wide.substr(0, wide.find_last_of(L"\\/"));
    // Only a name that does not exist yet is refused; files already in the closed folder still
    // open.
    bool into_closed = Upper(LastName(folder)) == Upper(g_fake->closed_folder) && creation != OPEN_EXISTING &&
                       GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES;
    // Opening the folder itself with the right to add files is refused as well, so code that asks
    // for that right in advance gets the same answer as a real creation.
    bool probe = (access & FILE_ADD_FILE) && Upper(LastName(wide)) == Upper(g_fake->closed_folder);
    // The folder may also be opened as "folder\.", where the last component is the dot and the
    // name has to come from the part before it.
    bool probe_dot = (access & FILE_ADD_FILE) && LastName(wide) == "." &&
                     Upper(LastName(folder)) == Upper(g_fake->closed_folder);
    if (into_closed || probe || probe_dot) return Fail(ERROR_ACCESS_DENIED);
  }
  if (IsHeld(wide)) {
    // The holder reads: it must let us do what we ask, and we it.
    bool wants_write = access & (GENERIC_WRITE | FILE_WRITE_DATA | GENERIC_ALL);
    bool wants_delete = access & DELETE;
    // Sharing is checked in both directions. With a holder that shares read and write, an open
    // asking for DELETE fails, and so does one that does not itself share reading. The two
    // dispositions that empty the file fail whatever the holder shares.
    if ((wants_write && !(g_held_share & FILE_SHARE_WRITE)) ||
        (wants_delete && !(g_held_share & FILE_SHARE_DELETE)) || !(share & FILE_SHARE_READ) ||
        creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING)
      return Fail(ERROR_SHARING_VIOLATION);
  }
  return g_real.create_file(path, access, share, creation, flags);
}

ssize_t ReadFile(intptr_t handle, void* buf, uint32_t count) {
  if (Blocked(handle, count, false)) return Fail(ERROR_LOCK_VIOLATION);
  return g_real.read_file(handle, buf, count);
}

ssize_t WriteFile(intptr_t handle, const void* buf, uint32_t count) {
  // The hook runs before the checks, so a fault or lock it sets up already applies to this write.
  if (g_fake->before_write) g_fake->before_write(handle);
  if (g_fake->write_protected) return Fail(ERROR_WRITE_PROTECT);
  if (Blocked(handle, count, true)) return Fail(ERROR_LOCK_VIOLATION);
  return g_real.write_file(handle, buf, count);
}

int LockFile(intptr_t handle, uint64_t offset, uint64_t length, bool exclusive, bool wait) {
  // The real lock comes first, so the table holds only locks that were granted.
  if (g_real.lock_file(handle, offset, length, exclusive, wait) != 0) return -1;
  FileKey key;
  if (KeyOf(handle, &key)) g_locks[key].push_back({handle, offset, length, exclusive});
  return 0;
}

int UnlockFile(intptr_t handle, uint64_t offset, uint64_t length) {
  if (g_real.unlock_file(handle, offset, length) != 0) return -1;
  FileKey key;
  if (KeyOf(handle, &key)) {
    std::vector<Lock>& locks = g_locks[key];
    // Only an entry with the same handle, offset and length goes, and one per call: a range locked
    // twice needs two unlocks.
    auto it = std::find_if(locks.begin(), locks.end(), [&](const Lock& l) {
      return l.handle == handle && l.offset == offset && l.length == length;
    });
    if (it != locks.end()) locks.erase(it);
  }
  return 0;
}

// A handle's locks go with it.
int Close(int fd) {
  // The handle must be fetched before the real close, after which the descriptor no longer leads
  // to it. An entry left behind could be taken for a lock of a later file given the same handle
  // value.
  intptr_t handle = _get_osfhandle(fd);
  for (auto& [key, locks] : g_locks)
    std::erase_if(locks, [&](const Lock& l) { return l.handle == handle; });
  return g_real.close(fd);
}

int RenameOpen(int fd, int dir, const char* name, bool replace) {
  std::string target = name;
  size_t slash = target.find_last_of('/');
  if (slash != std::string::npos) target.erase(0, slash + 1);
  // Counted before any refusal: with busy_renames at 2, a caller that succeeds on its third try
  // leaves 3 here.
  ++g_fake->renames_tried[Upper(target)];
  if (g_fake->busy_renames > 0) {
    --g_fake->busy_renames;
    return Fail(ERROR_SHARING_VIOLATION);
  }
  if (!g_held.empty() && Upper(target) == g_held && !g_fake->posix_renames) return Fail(ERROR_ACCESS_DENIED);
  return g_real.rename_open(fd, dir, name, replace);
}

int FolderSecurity(int fd, std::string* sddl, std::string* user) {
  // The real call is needed even when the SDDL is replaced, because it supplies the user that
  // fills the placeholder.
  if (g_real.folder_security(fd, sddl, user) != 0) return -1;
  if (g_fake->folder_sddl.empty()) return 0;
  *sddl = g_fake->folder_sddl;
  for (size_t at; (at = sddl->find("{user}")) != std::string::npos;) sddl->replace(at, 6, *user);
  return 0;
}

}  // namespace

std::string LastName(const std::wstring& path) {
  // Without a separator find_last_of gives npos, and adding 1 wraps to 0, so the whole path is the
  // name.
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  std::string narrow;
  for (wchar_t c : name) narrow += static_cast<char>(c < 0x80 ? c : '?');
  return narrow;
}

FakeWindows::FakeWindows() {
  g_fake = this;
  // The copy must be taken before the assignments below, or the replacements would call
  // themselves.
  g_real = g_host;
  g_host.create_file = CreateFile;
  g_host.read_file = ReadFile;
  g_host.write_file = WriteFile;
  g_host.lock_file = LockFile;
  g_host.unlock_file = UnlockFile;
  g_host.close = Close;
  g_host.rename_open = RenameOpen;
  g_host.folder_security = FolderSecurity;
}

FakeWindows::~FakeWindows() {
  g_host = g_real;
  g_fake = nullptr;
  g_held.clear();
  g_locks.clear();
}

void FakeWindows::Hold(const std::string& name, uint32_t share) {
  // One name is held at a time: a second call replaces the first, and an empty name releases it.
  g_held = Upper(name);
  g_held_share = share;
}
