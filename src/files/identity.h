// What tells a file from a later one that is given its inode number: the
// inode with its birth time, else with its generation. Where the file
// system keeps neither (vfat, many FUSE file systems), the inode number
// proves nothing, as it may even change at the next mount.
#pragma once

#include <cstdint>

enum class IdentityKind : char {
  kBirth = 'b',       // the inode and its birth time
  kGeneration = 'g',  // the inode and its generation
  kNone = 'c',        // nothing: only the content can tell
};

struct FileIdentity {
  IdentityKind kind = IdentityKind::kNone;
  uint64_t inode = 0;
  int64_t first = 0;   // the birth time's seconds, or the generation
  int64_t second = 0;  // the birth time's nanoseconds
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the open file `fd`, as its file system gives it.
FileIdentity IdentityOf(int fd);
