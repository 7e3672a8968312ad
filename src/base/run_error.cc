// RunError and the mapping of host failures onto DOS run-time error codes.
#include "base/run_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/host.h"
#include "base/windows_paths.h"

namespace {

struct Note {
  std::string text;
  bool only_on_failure;
};
std::vector<Note> g_notes;

std::string_view BaseName(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The directory part of a host path; "." for a bare name.
std::string Parent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace

Place PlaceOf(const std::source_location& where) {
  // The segment is a hash of the source file's name, the offset its line:
  // stable across runs and builds of the same source.
  uint32_t hash = 2166136261u;
  for (char c : BaseName(where.file_name())) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return Place{static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFF)),
               static_cast<uint16_t>(where.line())};
}

void EndProcess(int code) { throw ProcessEnd{code}; }

void Refuse(std::string reason) { throw RefusalEnd{std::move(reason)}; }

void NoteForStandardError(std::string text) { g_notes.push_back({std::move(text), false}); }

void NoteIfRunFails(std::string text) { g_notes.push_back({std::move(text), true}); }

std::vector<std::string> TakeNotes(bool run_failed) {
  std::vector<std::string> lines;
  for (Note& note : std::exchange(g_notes, {}))
    if (run_failed || !note.only_on_failure) lines.push_back(std::move(note.text));
  return lines;
}

std::string CurrentFolder() { return HostCurrentFolder(); }

std::string AbsolutePath(std::string_view host_path) {
  if (host_path.empty() || HostPathIsAbsolute(host_path)) return std::string(host_path);
  std::string folder = CurrentFolder();
  if (folder.empty()) return std::string(host_path);
  // "." and empty pieces of the relative path go, so that the message
  // names the file as one would write it; ".." stays (a link may lie
  // under it).
  std::string path = folder == "/" ? "" : folder;
  for (size_t at = 0; at <= host_path.size();) {
    size_t slash = std::min(host_path.find('/', at), host_path.size());
    std::string_view piece = host_path.substr(at, slash - at);
    if (!piece.empty() && piece != ".") path += "/" + std::string(piece);
    at = slash + 1;
  }
  return path.empty() ? "/" : path;
}

std::string ShownPath(std::string_view host_path) { return HostShownPath(AbsolutePath(host_path)); }

void RunError(int code, std::string detail, std::source_location where) {
  throw RunErrorEnd{code, PlaceOf(where), std::move(detail)};
}

int CodeForErrno(int err, std::string_view path) {
  if (int code = DosCodeForWindowsErrno(err)) return code;  // none on Linux
  switch (err) {
    case ENOENT: {
      FileInfo st;
      if (HostStat(Parent(path), &st) == 0 && S_ISDIR(st.st_mode)) return kFileNotFound;
      return kPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kAccessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDiskFull;
    case EROFS:
      return kWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kDriveNotReady;
    case EIO:
      return kHardwareFailure;
    default:
      return err;
  }
}

void RunErrorOn(int code, std::string_view path, std::string_view reason,
                std::source_location where) {
  std::string detail = ShownPath(path);
  detail += ": ";
  detail += reason;
  RunError(code, std::move(detail), where);
}

void RunErrorForErrno(int err, std::string_view path, std::source_location where) {
  RunErrorOn(CodeForErrno(err, path), path, HostReason(err), where);
}

std::string RunErrorMessage(int code, Place place) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", code, place.segment,
                place.offset);
  return text;
}

std::string EscapeForLog(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}
