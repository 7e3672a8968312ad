// Names and errors of the Windows build, as pure functions.
#include "base/windows_paths.h"

#include <cerrno>
#include <vector>

#include "base/cp437_glyphs.h"
#include "base/utf8.h"

namespace {

// Path names are turned from code page 437 bytes with "/" into Windows' UTF-16 with "\" and back,
// and Windows errors into errno values and run-time codes, all by computation on the arguments.
// WidePath and FullWidePath both rely on Absolute, then Widen the result. The helpers look for "/"
// only, so paths must already have the form that WindowsHostPath gives. Errors with no POSIX
// counterpart travel as an offset above kWindowsErrnoBase, which DosCodeForWindowsErrno takes off
// again.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDrive(std::string_view path) { return path.size() >= 2 && IsLetter(path[0]) && path[1] == ':'; }

bool IsUnc(std::string_view path) { return path.size() >= 2 && path[0] == '/' && path[1] == '/'; }

char16_t WideOf(uint8_t byte) {
  if (byte < 0x80) return byte;
  if (byte == 0xFF) return u'\u00A0';  // shown as a blank, but a no-break space
  return static_cast<char16_t>(DecodeUtf8(Cp437Glyph(byte)));
}

std::u16string Widen(std::string_view path) {
  std::u16string wide;
  wide.reserve(path.size());
  // Each byte gives exactly one UTF-16 unit, so a path's length in bytes is also its wide length;
  // WidePath's limit test depends on that.
  for (char c : path) wide += c == '/' ? u'\\' : WideOf(static_cast<uint8_t>(c));
  return wide;
}

// The path joined to the current folder where it is not absolute, and
// with "." and ".." taken out: what \\?\ needs, for it resolves nothing.
std::string Absolute(std::string_view path, std::string_view current) {
  std::string joined;
  if (IsUnc(path) || (HasDrive(path) && path.size() > 2 && path[2] == '/')) {
    joined = path;
  } else if (!path.empty() && path[0] == '/') {
    // Only the current drive is put in front: "/RG" from "D:/BBS" becomes "D:/RG".
    joined = std::string(current.substr(0, HasDrive(current) ? 2 : 0)) + std::string(path);
  } else if (HasDrive(path) && (current.size() < 2 || (current[0] | 0x20) != (path[0] | 0x20))) {
    // A path on another drive is taken from that drive's root, as only one current folder is
    // given: "D:X" from "C:/BBS" becomes "D:/X". Setting bit 0x20 makes "c" and "C" the same
    // drive.
    joined = std::string(path.substr(0, 2)) + "/" + std::string(path.substr(2));
  } else {
    // A drive that matches the current one is dropped before joining: "C:X" from "C:/BBS" becomes
    // "C:/BBS/X".
    joined = std::string(current) + "/" + std::string(HasDrive(path) ? path.substr(2) : path);
  }
  // The root ("C:" or "//server/share") stays; the rest is resolved.
  size_t root_end = HasDrive(joined) ? 2 : 0;
  if (IsUnc(joined)) {
    // In "//server/share/B" the slash after the server is at 8 and the one after the share at 14,
    // so the root is the first 14 characters. With either slash absent, the whole string is the
    // root.
    size_t server = joined.find('/', 2);
    size_t share = server == std::string::npos ? server : joined.find('/', server + 1);
    root_end = share == std::string::npos ? joined.size() : share;
  }
  // The parts are views into joined, which must stay unchanged until out is built.
  std::vector<std::string_view> parts;
  std::string_view rest = std::string_view(joined).substr(root_end);
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root ".." has nothing to remove and is dropped: "C:/../X" becomes "C:/X".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out = joined.substr(0, root_end);
  for (std::string_view part : parts) out += "/" + std::string(part);
  // A bare root needs its separator, since "C:" alone means the current folder of that drive.
  if (parts.empty()) out += "/";
  return out;
}

}  // namespace

std::string WindowsHostPath(std::string_view dos_path) {
  std::string out;
  for (char c : dos_path) {
    if (c == '\\') c = '/';
    // True only for the second character, when out is still a single "/"; a third separator finds
    // "//" there and is dropped.
    bool leading_pair = out == "/" && c == '/';
    if (c != '/' || out.empty() || out.back() != '/' || leading_pair) out += c;
  }
  return out;
}

bool WindowsPathIsAbsolute(std::string_view host_path) {
  return (!host_path.empty() && host_path[0] == '/') ||
         (HasDrive(host_path) && host_path.size() > 2 && host_path[2] == '/');
}

std::u16string WidePath(std::string_view host_path, std::string_view current_folder) {
  // The size leaves out the terminating NUL, so 259 characters still fit and 260 do not. A path
  // that fits is widened as given, still relative if it was.
  if (Absolute(host_path, current_folder).size() < kWindowsMaxPath) return Widen(host_path);
  return FullWidePath(host_path, current_folder);
}

std::u16string FullWidePath(std::string_view host_path, std::string_view current_folder) {
  std::string absolute = Absolute(host_path, current_folder);
  // The two leading slashes go, as the prefix ends in its own separator.
  if (IsUnc(absolute)) return u"\\\\?\\UNC\\" + Widen(absolute.substr(2));
  return u"\\\\?\\" + Widen(absolute);
}

std::string Cp437FromWide(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (char16_t c : wide) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    int byte = -1;
    // Searching through WideOf keeps both directions in step, the no-break space of FF included. A
    // character outside the Basic Multilingual Plane is two units here and so gives two "?".
    for (int b = 0x80; b <= 0xFF && byte < 0; ++b)
      if (WideOf(static_cast<uint8_t>(b)) == c) byte = b;
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

bool NamesDevice(std::string_view component) {
  // The extension goes before the blanks do, so "NUL .txt" is still found to be NUL.
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string upper;
  for (char c : base) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
    if (upper == device) return true;
  // The length test keeps COM10 out, the digit test COM0.
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

bool PathNamesDevice(std::string_view host_path) {
  while (!host_path.empty()) {
    size_t slash = host_path.find('/');
    if (NamesDevice(host_path.substr(0, slash))) return true;
    host_path = slash == std::string_view::npos ? std::string_view() : host_path.substr(slash + 1);
  }
  return false;
}

int ErrnoForWindowsError(uint32_t error) {
  struct Row {
    uint32_t error;
    int err;
  };
  static constexpr Row kRows[] = {
      {1, EINVAL},          // ERROR_INVALID_FUNCTION: a call the device has not
      {2, ENOENT},          // ERROR_FILE_NOT_FOUND
      {3, ENOENT},          // ERROR_PATH_NOT_FOUND: the folder above tells 2 from 3
      {4, EMFILE},          // ERROR_TOO_MANY_OPEN_FILES
      {5, EACCES},          // ERROR_ACCESS_DENIED
      {6, EBADF},           // ERROR_INVALID_HANDLE
      {8, ENOMEM},          // ERROR_NOT_ENOUGH_MEMORY
      {14, ENOMEM},         // ERROR_OUTOFMEMORY
      {17, EXDEV},          // ERROR_NOT_SAME_DEVICE
      {32, EACCES},         // ERROR_SHARING_VIOLATION: DOS gives 5 for it
      {33, EACCES},         // ERROR_LOCK_VIOLATION
      {39, ENOSPC},         // ERROR_HANDLE_DISK_FULL
      {50, EOPNOTSUPP},     // ERROR_NOT_SUPPORTED
      {53, ENOENT},         // ERROR_BAD_NETPATH
      {67, ENOENT},         // ERROR_BAD_NET_NAME
      {80, EEXIST},         // ERROR_FILE_EXISTS
      {87, EINVAL},         // ERROR_INVALID_PARAMETER
      {109, EPIPE},         // ERROR_BROKEN_PIPE
      {112, ENOSPC},        // ERROR_DISK_FULL
      {123, ENOENT},        // ERROR_INVALID_NAME: no file has it
      {145, ENOTEMPTY},     // ERROR_DIR_NOT_EMPTY
      {161, ENOENT},        // ERROR_BAD_PATHNAME
      {183, EEXIST},        // ERROR_ALREADY_EXISTS
      {206, ENAMETOOLONG},  // ERROR_FILENAME_EXCED_RANGE
      {232, EPIPE},         // ERROR_NO_DATA: the pipe is being closed
      {267, ENOTDIR},       // ERROR_DIRECTORY
  };
  for (const Row& row : kRows)
    if (row.error == error) return row.err;
  // An error with no row keeps its number: 19 becomes 0x20013.
  return kWindowsErrnoBase + static_cast<int>(error);
}

int DosCodeForWindowsErrno(int err) {
  if (err < kWindowsErrnoBase) return 0;
  int error = err - kWindowsErrnoBase;
  constexpr int kFirstCritical = 19, kLastCritical = 31, kDosCritical = 150;
  // 19 becomes 150 and 31 becomes 162; 1117 lies outside the range and stays 1117.
  if (error >= kFirstCritical && error <= kLastCritical) return error - kFirstCritical + kDosCritical;
  return error;
}
