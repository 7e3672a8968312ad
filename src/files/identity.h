// What tells a file from a later one that is given its inode number: the
// inode with its birth time, else with its generation. Where the file
// system keeps neither (vfat, many FUSE file systems), the inode number
// proves nothing, as it may even change at the next mount. On Windows: the
// volume's serial number, the 128-bit file id and the creation time.
#pragma once

#include <cstdint>

enum class IdentityKind : char {
  kBirth = 'b',       // the inode and its birth time
  kGeneration = 'g',  // the inode and its generation
  kNone = 'c',        // nothing: only the content can tell
  kFileId = 'w',      // Windows: the volume, the file id and the creation time
};

// Whether this host's identities can be of `kind`: a recovery file of any
// other kind was not made here and is not one to trust.
bool IdentityKindOfThisHost(char kind);

struct FileIdentity {
  IdentityKind kind = IdentityKind::kNone;
  uint64_t inode = 0;
  int64_t first = 0;   // the birth time's seconds, or the generation
  int64_t second = 0;  // the birth time's nanoseconds
  uint64_t volume = 0;      // kFileId: the volume's serial number
  uint64_t inode_high = 0;  // kFileId: the file id's upper 64 bits
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the open file `fd`, as its file system gives it.
FileIdentity IdentityOf(int fd);
