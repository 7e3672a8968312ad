// The real side of the file layer's host seam on Windows: each call of the
// table realised with Win32 on C runtime descriptors over Windows handles.
// Names are host paths (base/windows_paths.h) made wide at the call; a
// folder's descriptor is a handle of the folder and stands for its path.
// Windows keeps no owners, groups or permission bits as POSIX does: every
// file is the running user's, and the read-only attribute is a file
// without write permission bits, which the file layer refuses to replace.
#include "base/host.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "base/windows_paths.h"

namespace {

// The one owner and group that fstat gives and geteuid names.
constexpr UserId kWindowsUser = 1;
constexpr GroupId kWindowsGroup = 1;

// The host path of each descriptor that the table opened by name.
std::map<int, std::string>& Paths() {
  static std::map<int, std::string> paths;
  return paths;
}

int Fail(DWORD error) {
  errno = ErrnoForWindowsError(error);
  return -1;
}

int FailLast() { return Fail(GetLastError()); }

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// `name` in the folder `dir`: itself when absolute or beside AT_FDCWD.
// False for a descriptor that names no folder.
bool Join(int dir, const char* name, std::string* path) {
  if (dir == AT_FDCWD || WindowsPathIsAbsolute(name)) {
    *path = *name ? name : ".";
    return true;
  }
  auto it = Paths().find(dir);
  if (it == Paths().end()) return false;
  const std::string& folder = it->second;
  *path = !*name ? folder : folder.back() == '/' ? folder + name : folder + "/" + name;
  return true;
}

std::wstring Wide(const std::string& path) {
  std::u16string wide = WidePath(path, HostCurrentFolder());
  return std::wstring(wide.begin(), wide.end());
}

// The path Windows is given for `name` in `dir`, or false with errno set: a
// device in place of a file is refused, as a file that cannot be had.
bool WindowsName(int dir, const char* name, std::string* path, std::wstring* wide) {
  if (!Join(dir, name, path)) {
    errno = EBADF;
    return false;
  }
  if (PathNamesDevice(*path)) {
    errno = EACCES;
    return false;
  }
  *wide = Wide(*path);
  return true;
}

timespec UnixTime(const FILETIME& t) {
  constexpr int64_t kTicksPerSecond = 10000000, kUnixEpoch = 11644473600LL;
  int64_t ticks = (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  timespec time = {};
  time.tv_sec = static_cast<time_t>(ticks / kTicksPerSecond - kUnixEpoch);
  time.tv_nsec = static_cast<long>(ticks % kTicksPerSecond * 100);
  return time;
}

int InfoOfHandle(HANDLE h, FileInfo* st) {
  *st = FileInfo{};
  st->st_uid = kWindowsUser;
  st->st_gid = kWindowsGroup;
  DWORD type = GetFileType(h);
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    st->st_mode = (type == FILE_TYPE_CHAR ? S_IFCHR : S_IFIFO) | 0666;
    st->st_nlink = 1;
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return FailLast();
  bool folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  bool read_only = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
  st->st_mode = folder ? S_IFDIR | 0777 : S_IFREG | (read_only ? 0444 : 0666);
  st->st_dev = info.dwVolumeSerialNumber;
  st->st_ino = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  st->st_nlink = info.nNumberOfLinks;
  st->st_size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  st->st_mtim = UnixTime(info.ftLastWriteTime);
  st->st_mtime = st->st_mtim.tv_sec;
  st->st_birthtim = UnixTime(info.ftCreationTime);
  return 0;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int RealOpenAt(int dir, const char* name, int flags, FileMode mode) {
  std::string path;
  std::wstring wide;
  if (!WindowsName(dir, name, &path, &wide)) return -1;
  if ((flags & O_TMPFILE) == O_TMPFILE) return Fail(ERROR_NOT_SUPPORTED);
  DWORD access = 0;
  int crt = _O_BINARY;
  switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY:
      access = GENERIC_WRITE;
      crt |= _O_WRONLY;
      break;
    case O_RDWR:
      access = GENERIC_READ | GENERIC_WRITE;
      crt |= _O_RDWR;
      break;
    default:
      access = GENERIC_READ;
      crt |= _O_RDONLY;
  }
  bool folder = flags & (O_DIRECTORY | O_PATH);
  if (folder) access = FILE_READ_ATTRIBUTES;
  DWORD creation = OPEN_EXISTING;
  if (flags & O_CREAT)
    creation = (flags & O_EXCL) ? CREATE_NEW : (flags & O_TRUNC) ? CREATE_ALWAYS : OPEN_ALWAYS;
  else if (flags & O_TRUNC)
    creation = TRUNCATE_EXISTING;
  DWORD attributes = (mode & 0222) || !(flags & O_CREAT) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  if (folder) attributes |= FILE_FLAG_BACKUP_SEMANTICS;
  // Others may read, write, rename and remove it meanwhile, as on Linux.
  HANDLE h = CreateFileW(wide.c_str(), access, kShareAll, nullptr, creation, attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailLast();
  if (flags & O_DIRECTORY) {
    FileInfo st;
    if (InfoOfHandle(h, &st) != 0 || !S_ISDIR(st.st_mode)) {
      CloseHandle(h);
      return Fail(ERROR_DIRECTORY);
    }
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), crt);
  if (fd < 0) {
    CloseHandle(h);
    return Fail(ERROR_TOO_MANY_OPEN_FILES);
  }
  Paths()[fd] = path;
  return fd;
}

ssize_t RealRead(int fd, void* buf, size_t count) {
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
  if (ReadFile(HandleOf(fd), buf, want, &got, nullptr)) return got;
  DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  return Fail(error);
}

ssize_t RealWrite(int fd, const void* buf, size_t count) {
  DWORD put = 0;
  DWORD want = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
  if (WriteFile(HandleOf(fd), buf, want, &put, nullptr)) return put;
  return FailLast();
}

off_t RealLseek(int fd, off_t offset, int whence) {
  LARGE_INTEGER to, now;
  to.QuadPart = offset;
  DWORD method = whence == SEEK_CUR ? FILE_CURRENT : whence == SEEK_END ? FILE_END : FILE_BEGIN;
  if (!SetFilePointerEx(HandleOf(fd), to, &now, method)) return FailLast();
  return now.QuadPart;
}

int RealFsync(int fd) {
  // A folder cannot be flushed: MoveFileEx wrote its rename through.
  FileInfo st;
  if (InfoOfHandle(HandleOf(fd), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  if (FlushFileBuffers(HandleOf(fd))) return 0;
  DWORD error = GetLastError();
  // A console or a pipe has nothing to flush to a disk.
  return Fail(error == ERROR_INVALID_HANDLE ? ERROR_INVALID_FUNCTION : error);
}

int RealRenameAt(int from_dir, const char* from, int to_dir, const char* to) {
  std::string from_path, to_path;
  std::wstring from_wide, to_wide;
  if (!WindowsName(from_dir, from, &from_path, &from_wide) ||
      !WindowsName(to_dir, to, &to_path, &to_wide))
    return -1;
  if (MoveFileExW(from_wide.c_str(), to_wide.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  return FailLast();
}

int RealClose(int fd) {
  Paths().erase(fd);
  return _close(fd);
}

int RealFstat(int fd, FileInfo* st) {
  HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
  return InfoOfHandle(h, st);
}

// Windows has no permission bits or owners to give: the file keeps its
// folder's inherited rights, as the one it replaces had them.
int RealFchmod(int, FileMode) { return 0; }
int RealFchown(int, UserId, GroupId) { return 0; }

int RealUnlinkAt(int dir, const char* name, int) {
  std::string path;
  std::wstring wide;
  if (!WindowsName(dir, name, &path, &wide)) return -1;
  return DeleteFileW(wide.c_str()) ? 0 : FailLast();
}

int RealLinkAt(int, const char*, int, const char*, int) { return Fail(ERROR_NOT_SUPPORTED); }

int RealFlock(int fd, int operation) {
  HANDLE h = HandleOf(fd);
  OVERLAPPED whole = {};
  if (operation & LOCK_UN) return UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole) ? 0 : FailLast();
  DWORD flags = (operation & LOCK_EX) ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  if (operation & LOCK_NB) flags |= LOCKFILE_FAIL_IMMEDIATELY;
  if (LockFileEx(h, flags, 0, MAXDWORD, MAXDWORD, &whole)) return 0;
  DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
    errno = EWOULDBLOCK;
    return -1;
  }
  return Fail(error);
}

int RealFtruncate(int fd, off_t length) {
  HANDLE h = HandleOf(fd);
  LARGE_INTEGER zero = {}, was, to;
  to.QuadPart = length;
  if (!SetFilePointerEx(h, zero, &was, FILE_CURRENT) || !SetFilePointerEx(h, to, nullptr, FILE_BEGIN))
    return FailLast();
  bool cut = SetEndOfFile(h);
  DWORD error = GetLastError();
  SetFilePointerEx(h, was, nullptr, FILE_BEGIN);
  return cut ? 0 : Fail(error);
}

int RealFstatAt(int dir, const char* name, FileInfo* st, int) {
  std::string path;
  std::wstring wide;
  if (!WindowsName(dir, name, &path, &wide)) return -1;
  HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    int result = InfoOfHandle(h, st);
    CloseHandle(h);
    return result;
  }
  // A file that cannot be opened even for its attributes may still be
  // listed: enough to say what it is.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return FailLast();
  *st = FileInfo{};
  bool folder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  bool read_only = data.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
  st->st_mode = folder ? S_IFDIR | 0777 : S_IFREG | (read_only ? 0444 : 0666);
  st->st_nlink = 1;
  st->st_uid = kWindowsUser;
  st->st_gid = kWindowsGroup;
  st->st_size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  st->st_mtim = UnixTime(data.ftLastWriteTime);
  st->st_mtime = st->st_mtim.tv_sec;
  st->st_birthtim = UnixTime(data.ftCreationTime);
  return 0;
}

ssize_t RealReadlinkAt(int, const char*, char*, size_t) { return Fail(ERROR_INVALID_PARAMETER); }

int RealFaccessAt(int dir, const char* name, int mode, int) {
  std::string path;
  std::wstring wide;
  if (!WindowsName(dir, name, &path, &wide)) return -1;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailLast();
  bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  if ((mode & W_OK) && read_only) return Fail(ERROR_ACCESS_DENIED);
  return 0;
}

int RealKill(pid_t pid, int) {
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) {
    DWORD error = GetLastError();
    if (error != ERROR_INVALID_PARAMETER) return Fail(error);
    errno = ESRCH;
    return -1;
  }
  bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  CloseHandle(h);
  if (!ended) return 0;
  errno = ESRCH;
  return -1;
}

int RealGethostname(char* name, size_t size) {
  wchar_t wide[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(wide, &length)) return FailLast();
  std::string narrow = Cp437FromWide(std::u16string(wide, wide + length));
  if (narrow.size() >= size) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(name, narrow.c_str(), narrow.size() + 1);
  return 0;
}

int RealFallocate(int, int, off_t, off_t) { return Fail(ERROR_NOT_SUPPORTED); }

int RealMkdirAt(int dir, const char* name, FileMode) {
  std::string path;
  std::wstring wide;
  if (!WindowsName(dir, name, &path, &wide)) return -1;
  return CreateDirectoryW(wide.c_str(), nullptr) ? 0 : FailLast();
}

// No extended attributes: there are none to carry.
ssize_t RealFlistxattr(int, char*, size_t) { return 0; }
ssize_t RealFgetxattr(int, const char*, void*, size_t) {
  errno = ENODATA;
  return -1;
}
int RealFsetxattr(int, const char*, const void*, size_t, int) { return Fail(ERROR_NOT_SUPPORTED); }
int RealFremovexattr(int, const char*) {
  errno = ENODATA;
  return -1;
}

int RealFstatvfs(int fd, struct statvfs* st) {
  auto it = Paths().find(fd);
  if (it == Paths().end()) return Fail(ERROR_INVALID_HANDLE);
  std::wstring wide = Wide(it->second);
  if (wide.empty() || wide.back() != L'\\') wide += L'\\';
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr)) return FailLast();
  // The cluster, which a file fills whole, where the volume says it.
  DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
  uint64_t block = 4096;
  wchar_t root[MAX_PATH];
  if (GetVolumePathNameW(wide.c_str(), root, MAX_PATH) &&
      GetDiskFreeSpaceW(root, &sectors, &bytes, &free_clusters, &clusters))
    block = static_cast<uint64_t>(sectors) * bytes;
  st->f_bsize = st->f_frsize = block;
  st->f_bavail = available.QuadPart / block;
  return 0;
}

int RealQuotactlFd(int, int, int, void*) { return Fail(ERROR_NOT_SUPPORTED); }

FileMode RealUmask(FileMode) { return 0; }
UserId RealGeteuid() { return kWindowsUser; }
GroupId RealGetegid() { return kWindowsGroup; }
pid_t RealGetpid() { return static_cast<pid_t>(GetCurrentProcessId()); }

}  // namespace

HostCalls RealHostCalls() {
  HostCalls c;
  c.openat = RealOpenAt;
  c.read = RealRead;
  c.write = RealWrite;
  c.lseek = RealLseek;
  c.fsync = RealFsync;
  c.renameat = RealRenameAt;
  c.close = RealClose;
  c.fstat = RealFstat;
  c.fchmod = RealFchmod;
  c.fchown = RealFchown;
  c.unlinkat = RealUnlinkAt;
  c.linkat = RealLinkAt;
  c.flock = RealFlock;
  c.ftruncate = RealFtruncate;
  c.fstatat = RealFstatAt;
  c.readlinkat = RealReadlinkAt;
  c.faccessat = RealFaccessAt;
  c.clock_gettime = ::clock_gettime;
  c.kill = RealKill;
  c.gethostname = RealGethostname;
  c.fallocate = RealFallocate;
  c.flistxattr = RealFlistxattr;
  c.fgetxattr = RealFgetxattr;
  c.fsetxattr = RealFsetxattr;
  c.fremovexattr = RealFremovexattr;
  c.fstatvfs = RealFstatvfs;
  c.quotactl_fd = RealQuotactlFd;
  c.mkdirat = RealMkdirAt;
  c.umask = RealUmask;
  c.geteuid = RealGeteuid;
  c.getegid = RealGetegid;
  c.getpid = RealGetpid;
  return c;
}

HostCalls g_host = RealHostCalls();

int HostOpenAt(int dir, const std::string& name, int flags, FileMode mode) {
  return g_host.openat(dir, name.c_str(), flags, mode);
}

ssize_t HostRead(int fd, void* buf, size_t count) { return g_host.read(fd, buf, count); }

off_t HostSeek(int fd, int64_t offset) { return g_host.lseek(fd, offset, SEEK_SET); }

int HostFsync(int fd) { return g_host.fsync(fd); }

int HostRenameAt(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  return g_host.renameat(from_dir, from.c_str(), to_dir, to.c_str());
}

int HostFstat(int fd, FileInfo* st) { return g_host.fstat(fd, st); }

int HostFchmod(int fd, FileMode mode) { return g_host.fchmod(fd, mode); }

int HostFchown(int fd, UserId owner, GroupId group) { return g_host.fchown(fd, owner, group); }

int HostUnlinkAt(int dir, const char* name) { return g_host.unlinkat(dir, name, 0); }

int HostLinkAt(int from_dir, const std::string& from, int to_dir, const std::string& to,
               int flags) {
  return g_host.linkat(from_dir, from.c_str(), to_dir, to.c_str(), flags);
}

int HostFlock(int fd, int operation) { return g_host.flock(fd, operation); }

int HostTruncate(int fd, off_t length) { return g_host.ftruncate(fd, length); }

int HostReserve(int fd, off_t length) { return g_host.fallocate(fd, 0, 0, length); }

ssize_t HostListAttributes(int fd, char* list, size_t size) { return g_host.flistxattr(fd, list, size); }

ssize_t HostGetAttribute(int fd, const char* name, void* value, size_t size) {
  return g_host.fgetxattr(fd, name, value, size);
}

int HostSetAttribute(int fd, const char* name, const void* value, size_t size) {
  return g_host.fsetxattr(fd, name, value, size, 0);
}

int HostRemoveAttribute(int fd, const char* name) { return g_host.fremovexattr(fd, name); }

int HostMkdirAt(int dir, const std::string& name, FileMode mode) {
  return g_host.mkdirat(dir, name.c_str(), mode);
}

// Windows keeps no such flags, and names no file system by a magic number.
int HostFileFlags(int, uint32_t*) { return Fail(ERROR_NOT_SUPPORTED); }
int HostFileSystemType(int, int64_t*) { return Fail(ERROR_NOT_SUPPORTED); }

int HostStatAt(int dir, const std::string& name, FileInfo* st, int flags) {
  return g_host.fstatat(dir, name.c_str(), st, flags);
}

int HostStat(const std::string& path, FileInfo* st) { return HostStatAt(AT_FDCWD, path, st, 0); }

ssize_t HostReadlinkAt(int dir, const std::string& name, char* buf, size_t size) {
  return g_host.readlinkat(dir, name.c_str(), buf, size);
}

int HostAccessAt(int dir, const std::string& name, int mode, int flags) {
  return g_host.faccessat(dir, name.c_str(), mode, flags | AT_EACCESS);
}

int HostClose(int fd) { return g_host.close(fd); }

timespec HostNow() {
  timespec now = {};
  if (g_host.clock_gettime(CLOCK_REALTIME, &now) != 0) now = timespec{};
  return now;
}

int64_t HostMonotonicMs() {
  timespec now = {};
  if (g_host.clock_gettime(CLOCK_MONOTONIC, &now) != 0) return -1;
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool HostProcessGone(pid_t pid) { return g_host.kill(pid, 0) != 0 && errno == ESRCH; }

std::string HostName() {
  char name[256] = {};
  if (g_host.gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::string HostReason(int err) {
  if (err < kWindowsErrnoBase) return std::strerror(err);
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(err - kWindowsErrnoBase), 0, reinterpret_cast<wchar_t*>(&text), 0,
      nullptr);
  std::string reason;
  if (length > 0) reason = Cp437FromWide(std::u16string(text, text + length));
  LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
    reason.pop_back();
  if (reason.empty()) reason = "Windows error " + std::to_string(err - kWindowsErrnoBase);
  return reason;
}

std::string HostCurrentFolder() {
  DWORD length = GetCurrentDirectoryW(0, nullptr);
  std::wstring wide(length, L'\0');
  length = GetCurrentDirectoryW(length, wide.data());
  if (length == 0) return "";
  wide.resize(length);
  std::string folder = Cp437FromWide(std::u16string(wide.begin(), wide.end()));
  for (char& c : folder)
    if (c == '\\') c = '/';
  if (folder.starts_with("//?/UNC/")) folder = "//" + folder.substr(8);
  if (folder.starts_with("//?/")) folder.erase(0, 4);
  while (folder.size() > 3 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool HostPathIsAbsolute(std::string_view path) { return WindowsPathIsAbsolute(path); }

FileMode HostUmask() { return g_host.umask(0); }

UserId HostEuid() { return g_host.geteuid(); }

GroupId HostEgid() { return g_host.getegid(); }

int HostStatFileSystem(int fd, struct statvfs* st) { return g_host.fstatvfs(fd, st); }

int HostQuota(int fd, int type, unsigned id, struct dqblk* quota) {
  return g_host.quotactl_fd(fd, type, static_cast<int>(id), quota);
}

pid_t HostPid() { return g_host.getpid(); }

int ForEachEntry(int dir, const std::function<void(std::string_view)>& each) {
  std::string path;
  std::wstring wide;
  if (!WindowsName(dir, "", &path, &wide)) return errno;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW((wide + L"\\*").c_str(), FindExInfoBasic, &found,
                              FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : ErrnoForWindowsError(error);
  }
  int err = 0;
  do {
    std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..")
      each(Cp437FromWide(std::u16string(name.begin(), name.end())));
  } while (FindNextFileW(h, &found));
  DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) err = ErrnoForWindowsError(error);
  FindClose(h);
  return err;
}

// No descriptor of a Windows handle is non-blocking.
bool HostAwaitWritable(int) { return false; }

HeldLock::HeldLock(int fd) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), HandleOf(fd), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return;
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_BINARY);
  if (fd_ < 0) CloseHandle(copy);
}

void HeldLock::Release() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
}
