// Files that have no name until they are complete, so that a process
// killed while it writes one leaves nothing behind: on Linux an O_TMPFILE
// file, named through /proc/self/fd; on Windows a file under a hidden name
// (hidden_names.h) that is marked to go at its last close, which the mark's
// removal just before its rename keeps.
#pragma once

#include <string>

// An unnamed file (mode 0600) in the folder `dir`, opened with `access`
// (O_WRONLY or O_RDWR) and locked (flock) for as long as it is open: the
// descriptor; -1 with `err` 0 where the file system (or, on Linux, a
// missing /proc) rules it out, or with the errno of the failure.
int OpenUnnamedIn(int dir, int access, int* err);

// Gives the unnamed file `fd` the name `name` in the folder `dir`, where
// no file has it, for good: 0, or the errno (EEXIST where it is taken).
int NameUnnamed(int fd, int dir, const std::string& name);
