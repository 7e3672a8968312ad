// The real side of the file layer's host seam on Windows: each call of the
// table realised with Win32 on C runtime descriptors over Windows handles.
// Names are host paths (base/windows_paths.h) made wide at the call; a
// folder's descriptor is a handle of the folder and stands for its path.
// Windows keeps no owners, groups or permission bits as POSIX does: every
// file is the running user's, and the read-only attribute is a file
// without write permission bits, which the file layer refuses to replace.
// Windows' own calls that the file layer's twins make (a file that goes at
// its last close, a rename by handle, its lock file, ACLs) are in the
// table too, so that tests can fake what Wine does not do as Windows does.
#include "base/host.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "base/windows_paths.h"
#include "base/windows_rights.h"

namespace {

// The one owner and group that fstat gives and geteuid names.
constexpr UserId kWindowsUser = 1;
constexpr GroupId kWindowsGroup = 1;

// The host path of each descriptor that the table opened by name.
std::map<int, std::string>& Paths() {
  static std::map<int, std::string> paths;
  return paths;
}

// The lock files' handles, each with the byte it holds, by the descriptor
// of the file locked.
struct BesideLock {
  HANDLE file = INVALID_HANDLE_VALUE;
  uint64_t byte = 0;
};
std::map<int, BesideLock>& BesideLocks() {
  static std::map<int, BesideLock> locks;
  return locks;
}

void DropBesideLock(int fd) {
  auto it = BesideLocks().find(fd);
  if (it == BesideLocks().end()) return;
  CloseHandle(it->second.file);
  BesideLocks().erase(it);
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

// What both of Windows' records of a file (by handle, by name) give alike,
// under the same field names.
template <typename Record>
void TakeRecord(const Record& record, FileInfo* st) {
  bool folder = record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  bool read_only = record.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
  st->st_mode = folder ? S_IFDIR | 0777 : S_IFREG | (read_only ? 0444 : 0666);
  st->st_size = (static_cast<int64_t>(record.nFileSizeHigh) << 32) | record.nFileSizeLow;
  st->st_mtim = UnixTime(record.ftLastWriteTime);
  st->st_mtime = st->st_mtim.tv_sec;
  st->st_birthtim = UnixTime(record.ftCreationTime);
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
  TakeRecord(info, st);
  st->st_dev = info.dwVolumeSerialNumber;
  st->st_ino = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  // The whole id where the volume gives it (Windows 8 and later; ReFS's
  // ids take 128 bits).
  struct {
    ULONGLONG VolumeSerialNumber;
    BYTE FileId[16];
  } id;  // FILE_ID_INFO, which Windows 7's headers lack
  constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
  if (GetFileInformationByHandleEx(h, kFileIdInfo, &id, sizeof id)) {
    uint64_t halves[2];
    std::memcpy(halves, id.FileId, sizeof halves);
    st->st_dev = id.VolumeSerialNumber;
    st->st_ino = halves[0];
    st->st_ino_high = halves[1];
  }
  st->st_nlink = info.nNumberOfLinks;
  return 0;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Create(const std::wstring& path, DWORD access, DWORD share, DWORD creation, DWORD flags) {
  intptr_t h = g_host.create_file(path.c_str(), access, share, creation, flags);
  return h == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(h);
}

intptr_t RealCreateFile(const wchar_t* path, uint32_t access, uint32_t share, uint32_t creation,
                        uint32_t flags) {
  HANDLE h = CreateFileW(path, access, share, nullptr, creation, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailLast();
  return reinterpret_cast<intptr_t>(h);
}

// The byte that a lock of the file itself (flock) takes: far past any
// content, so that, Windows' locks being mandatory, it stops no one's reads
// or writes, only another lock of that byte.
constexpr uint64_t kOwnLock = 0x7FFFFFFFFFFFFFFEull;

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
  // A file of our own making may be read back, renamed, marked to go at
  // its close and given the ACL of the file it replaces.
  if ((flags & O_CREAT) && (flags & O_EXCL)) access |= GENERIC_READ | DELETE | WRITE_DAC;
  DWORD attributes = (mode & 0222) || !(flags & O_CREAT) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  if (folder) attributes |= FILE_FLAG_BACKUP_SEMANTICS;
  // Others may read, write, rename and remove it meanwhile, as on Linux.
  HANDLE h = Create(wide, access, kShareAll, creation, attributes);
  if (h == INVALID_HANDLE_VALUE) return -1;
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

ssize_t RealReadFile(intptr_t handle, void* buf, uint32_t count) {
  DWORD got = 0;
  if (ReadFile(reinterpret_cast<HANDLE>(handle), buf, count, &got, nullptr)) return got;
  DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  return Fail(error);
}

ssize_t RealWriteFile(intptr_t handle, const void* buf, uint32_t count) {
  DWORD put = 0;
  if (WriteFile(reinterpret_cast<HANDLE>(handle), buf, count, &put, nullptr)) return put;
  return FailLast();
}

int RealLockFile(intptr_t handle, uint64_t offset, uint64_t length, bool exclusive, bool wait) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(reinterpret_cast<HANDLE>(handle), flags, 0, static_cast<DWORD>(length),
                 static_cast<DWORD>(length >> 32), &at))
    return 0;
  return FailLast();
}

int RealUnlockFile(intptr_t handle, uint64_t offset, uint64_t length) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  if (UnlockFileEx(reinterpret_cast<HANDLE>(handle), 0, static_cast<DWORD>(length),
                   static_cast<DWORD>(length >> 32), &at))
    return 0;
  return FailLast();
}

intptr_t Handle(int fd) { return _get_osfhandle(fd); }

ssize_t RealRead(int fd, void* buf, size_t count) {
  return g_host.read_file(Handle(fd), buf, static_cast<uint32_t>(std::min<size_t>(count, 1u << 30)));
}

ssize_t RealWrite(int fd, const void* buf, size_t count) {
  return g_host.write_file(Handle(fd), buf, static_cast<uint32_t>(std::min<size_t>(count, 1u << 30)));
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
  DropBesideLock(fd);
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

// A second name for a file by its name, where the volume has them (NTFS);
// the names of /proc that Linux links from mean nothing here.
int RealLinkAt(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  std::string from_path, to_path;
  std::wstring from_wide, to_wide;
  if (flags != 0) return Fail(ERROR_NOT_SUPPORTED);
  if (!WindowsName(from_dir, from, &from_path, &from_wide) || !WindowsName(to_dir, to, &to_path, &to_wide))
    return -1;
  return CreateHardLinkW(to_wide.c_str(), from_wide.c_str(), nullptr) ? 0 : FailLast();
}

// flock's operations on one byte of the open handle `h`.
int LockByte(HANDLE h, uint64_t byte, int operation) {
  intptr_t handle = reinterpret_cast<intptr_t>(h);
  if (operation & LOCK_UN) return g_host.unlock_file(handle, byte, 1);
  if (g_host.lock_file(handle, byte, 1, operation & LOCK_EX, !(operation & LOCK_NB)) == 0) return 0;
  if (errno == ErrnoForWindowsError(ERROR_LOCK_VIOLATION) ||
      errno == ErrnoForWindowsError(ERROR_IO_PENDING))
    errno = EWOULDBLOCK;
  return -1;
}

int RealFlock(int fd, int operation) { return LockByte(HandleOf(fd), kOwnLock, operation); }

// The byte of the lock file that stands for the file `name`: its name
// ignoring case, as Windows matches names, hashed (FNV-1a) below the byte
// that a lock of the lock file itself would take.
uint64_t ByteOf(std::string_view name) {
  uint64_t sum = 0xCBF29CE484222325ull;
  for (char c : name) {
    sum ^= static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    sum *= 0x100000001B3ull;
  }
  return sum & 0x3FFFFFFFFFFFFFFFull;
}

int RealLockBeside(int fd, int operation) {
  auto path = Paths().find(fd);
  if (path == Paths().end()) return Fail(ERROR_INVALID_HANDLE);
  // flock changes a lock it holds; here the byte is given up, then taken.
  DropBesideLock(fd);
  if (operation & LOCK_UN) return 0;
  const std::string& file = path->second;
  size_t slash = file.rfind('/');
  std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  // Made hidden where it is missing, and left for every later run: a lock
  // file removed at the end could be removed under another run's lock.
  HANDLE h = Create(Wide(folder + kLockFileName), GENERIC_READ, kShareAll, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN);
  if (h == INVALID_HANDLE_VALUE) {
    // A folder where no lock file can be had: as a file system without
    // locks, nothing to wait for.
    errno = ENOLCK;
    return -1;
  }
  uint64_t byte = ByteOf(name);
  if (LockByte(h, byte, operation) != 0) {
    int err = errno;
    CloseHandle(h);
    errno = err;
    return -1;
  }
  BesideLocks()[fd] = BesideLock{h, byte};
  return 0;
}

int RealDeleteOnClose(int fd, bool on) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = on;
  return SetFileInformationByHandle(HandleOf(fd), FileDispositionInfo, &disposition, sizeof disposition)
             ? 0
             : FailLast();
}

int RealRenameOpen(int fd, int dir, const char* name, bool replace) {
  std::string path;
  std::wstring wide;
  if (!WindowsName(dir, name, &path, &wide)) return -1;
  std::u16string full = FullWidePath(path, HostCurrentFolder());
  std::string buffer(sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t), '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, full.data(), full.size() * sizeof(wchar_t));
  if (SetFileInformationByHandle(HandleOf(fd), FileRenameInfo, info, static_cast<DWORD>(buffer.size())))
    return 0;
  return FailLast();
}

// The attributes a new file takes from the one it replaces; read-only
// never (that file was refused) and none that Windows sets itself.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

int RealCopySecurity(int from, int to) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = GetSecurityInfo(HandleOf(from), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return Fail(error);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  // Its own entries, and what the folder passes down unless it is shut to
  // that; the inherited ones are taken anew from the folder.
  SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                                               ? PROTECTED_DACL_SECURITY_INFORMATION
                                                               : UNPROTECTED_DACL_SECURITY_INFORMATION);
  error = SetSecurityInfo(HandleOf(to), SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
  LocalFree(descriptor);
  if (error != ERROR_SUCCESS) return Fail(error);
  FILE_BASIC_INFO old_info, new_info;
  if (!GetFileInformationByHandleEx(HandleOf(from), FileBasicInfo, &old_info, sizeof old_info) ||
      !GetFileInformationByHandleEx(HandleOf(to), FileBasicInfo, &new_info, sizeof new_info))
    return FailLast();
  DWORD attributes = (new_info.FileAttributes & ~kKeptAttributes) | (old_info.FileAttributes & kKeptAttributes);
  if (attributes == new_info.FileAttributes) return 0;
  FILE_BASIC_INFO change = {};  // zero times: left as they are
  change.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(HandleOf(to), FileBasicInfo, &change, sizeof change) ? 0 : FailLast();
}

// The running user's SID in SDDL's form.
bool UserSid(std::string* sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  alignas(TOKEN_USER) char buffer[256];
  DWORD length = 0;
  bool got = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length);
  CloseHandle(token);
  wchar_t* text = nullptr;
  if (!got || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) return false;
  *sid = Cp437FromWide(std::u16string(text, text + wcslen(text)));
  LocalFree(text);
  return true;
}

int RealFolderSecurity(int fd, std::string* sddl, std::string* user) {
  if (!UserSid(user)) return FailLast();
  // A folder's descriptor reads only its attributes: its ACL takes a
  // handle of its own.
  auto path = Paths().find(fd);
  if (path == Paths().end()) return Fail(ERROR_INVALID_HANDLE);
  HANDLE h = Create(Wide(path->second), READ_CONTROL, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return -1;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD error = GetSecurityInfo(h, SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &descriptor);
  CloseHandle(h);
  if (error != ERROR_SUCCESS) return Fail(error);
  wchar_t* text = nullptr;
  bool converted = ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, what,
                                                                        &text, nullptr);
  error = GetLastError();
  LocalFree(descriptor);
  if (!converted) return Fail(error);
  *sddl = Cp437FromWide(std::u16string(text, text + wcslen(text)));
  LocalFree(text);
  return 0;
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
  HANDLE h = Create(wide, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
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
  TakeRecord(data, st);
  st->st_nlink = 1;
  st->st_uid = kWindowsUser;
  st->st_gid = kWindowsGroup;
  return 0;
}

ssize_t RealReadlinkAt(int, const char*, char*, size_t) { return Fail(ERROR_INVALID_PARAMETER); }

int RealFaccessAt(int dir, const char* name, int mode, int) {
  std::string path;
  std::wstring wide;
  if (!WindowsName(dir, name, &path, &wide)) return -1;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailLast();
  // A file's read-only attribute is its lack of write permission bits,
  // which the file layer refuses itself, with its own words.
  bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
  if ((mode & W_OK) && folder) {
    // Whether the ACL lets us make a file there: a handle that may.
    HANDLE h = Create(wide, FILE_ADD_FILE, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE) return -1;
    CloseHandle(h);
  }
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

// A folder of the user's alone (0700) is made with an ACL that lists only
// the user and inherits nothing; any other takes its folder's.
int RealMkdirAt(int dir, const char* name, FileMode mode) {
  std::string path;
  std::wstring wide;
  if (!WindowsName(dir, name, &path, &wide)) return -1;
  if (mode & 077) return CreateDirectoryW(wide.c_str(), nullptr) ? 0 : FailLast();
  std::string user;
  if (!UserSid(&user)) return FailLast();
  std::string sddl = OwnerOnlySddl(user);
  std::wstring wide_sddl(sddl.begin(), sddl.end());
  SECURITY_ATTRIBUTES security = {sizeof security, nullptr, FALSE};
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(wide_sddl.c_str(), SDDL_REVISION_1,
                                                            &security.lpSecurityDescriptor, nullptr))
    return FailLast();
  bool made = CreateDirectoryW(wide.c_str(), &security);
  DWORD error = GetLastError();
  LocalFree(security.lpSecurityDescriptor);
  return made ? 0 : Fail(error);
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
  c.create_file = RealCreateFile;
  c.read_file = RealReadFile;
  c.write_file = RealWriteFile;
  c.lock_file = RealLockFile;
  c.unlock_file = RealUnlockFile;
  c.delete_on_close = RealDeleteOnClose;
  c.rename_open = RealRenameOpen;
  c.lock_beside = RealLockBeside;
  c.copy_security = RealCopySecurity;
  c.folder_security = RealFolderSecurity;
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

int HostLockOwnFile(int fd, int operation) { return g_host.lock_beside(fd, operation); }

int HostDeleteOnClose(int fd, bool on) { return g_host.delete_on_close(fd, on); }

int HostRenameOpen(int fd, int dir, const std::string& name, bool replace) {
  return g_host.rename_open(fd, dir, name.c_str(), replace);
}

int HostCopySecurity(int from, int to) { return g_host.copy_security(from, to); }

int HostFolderSecurity(int fd, std::string* sddl, std::string* user) {
  return g_host.folder_security(fd, sddl, user);
}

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

std::string HostShownPath(std::string_view path) {
  std::string shown(path);
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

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
