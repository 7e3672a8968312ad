// DOS-style names as the host opens them, the probes that tell whether a
// file is there and readable, and the read-only open of a regular file
// that the readers share.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "shell/run_error.h"

// A DOS-style path as the host opens it: "\" becomes "/", runs of
// separators count as one, a leading drive letter is dropped, and a
// component missing under its exact name matches a directory entry that
// equals it ignoring ASCII case (the first in byte order).
std::string MapPath(std::string_view dos_path);

// True only for a regular file that can be opened for reading. Never fails.
bool FileExists(std::string_view dos_name);

// Why FileExists is false for a name that is there: "PATH: reason"; empty
// when the file is simply missing or FileExists is true.
std::string WhyNotReadable(std::string_view dos_name);

// True only when nothing is there under the name: not even a file that
// cannot be read, nor one whose open failed for a moment.
bool FileIsMissing(std::string_view dos_name);

// A name with a NUL byte is run-time error 3: the host would see it cut
// short and open another file.
void CheckName(const std::string& dos_name, Where where);

// The directory part of a host path: "." for a bare name.
std::string DirectoryOf(const std::string& path);

// Opens a DOS name read-only as a regular file (anything else is code 5):
// the descriptor; the host path goes to `path`, the size to `size`.
int OpenForReading(const std::string& dos_name, std::string* path, off_t* size, Where where);
