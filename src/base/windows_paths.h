// What the Windows build decides about names and errors without asking
// Windows: the host path a DOS path becomes, the wide path Windows is given,
// the names that are devices, and what a Windows error code means here.
// Pure, and built on every host, so that its tables are tested on Linux.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A DOS-style path as the Windows build keeps it: "\" becomes "/", runs of
// separators count as one except the leading pair of a UNC name, and a
// drive letter stays: "C:\RG\DATA" is that folder.
std::string WindowsHostPath(std::string_view dos_path);

// Whether a host path names its place without the current folder: a drive
// letter and a separator, a UNC name, or the current drive's root.
bool WindowsPathIsAbsolute(std::string_view host_path);

// Windows' limit on a path in the ordinary form, its terminating NUL
// included; longer ones take the \\?\ form.
constexpr size_t kWindowsMaxPath = 260;

// The wide path Windows opens for a host path: each byte's code page 437
// character in UTF-16 and "\" for "/". A path that would reach
// kWindowsMaxPath once made absolute from `current_folder` (a host path)
// is made so, its "." and ".." resolved, in the \\?\ form (\\?\UNC\ for a
// UNC name), which Windows takes literally at any length.
std::u16string WidePath(std::string_view host_path, std::string_view current_folder);
// The same path made absolute, in the \\?\ form at any length: what a
// rename by handle is given, which takes no path relative to the current
// folder.
std::u16string FullWidePath(std::string_view host_path, std::string_view current_folder);

// A name that Windows gives in UTF-16, in code page 437; a character that
// code page 437 lacks becomes "?", which no file name holds.
std::string Cp437FromWide(std::u16string_view wide);

// Whether a component of a path names a DOS device, which Windows opens
// in place of a file: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, CONIN$,
// CONOUT$ and CLOCK$, in any case, with any extension ("COM1.ANS") and
// trailing blanks.
bool NamesDevice(std::string_view component);
// Whether any component of a host path does.
bool PathNamesDevice(std::string_view host_path);

// A Windows error as the file layer's errno: the POSIX one where the
// meaning is the same (the file layer tests for those), else the error
// itself above kWindowsErrnoBase.
constexpr int kWindowsErrnoBase = 0x20000;
int ErrnoForWindowsError(uint32_t error);

// The run-time error code of an errno above kWindowsErrnoBase, or 0 for
// any other: Windows' codes 19-31 are DOS's critical errors 150-162, and
// any other code is itself, as DOS's own codes are.
int DosCodeForWindowsErrno(int err);
