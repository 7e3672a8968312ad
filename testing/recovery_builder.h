// Recovery files built from readable fields, the inverse of the file
// layer's reader: for the tests that plant one beside a file, or in the
// state folder, as a rewrite in place killed before the file was whole
// leaves it.
#pragma once

#include <cstdint>
#include <string>

struct PlantedRecovery {
  std::string target;       // the file it is for; its absolute path goes in
  std::string content;      // the new content
  std::string old_content;  // the old, kept where the identity is 'c'
  // 'b' (birth time), 'g' (generation) or 'c' (neither: the content
  // proves it); 0 for what the target's file system gives.
  char kind = 0;
  // Added to the identity's birth time or generation: another file's.
  int64_t other = 0;
  // The generation recorded, for a kind of 'g' on a faked file system.
  int64_t generation = -1;
  // Of the header: 3, as written now, or 2, whose checksum is FNV-1a.
  int layout = 3;
};

// The identity the target's file system gives, as a recovery file records
// it: 'b', 'g' or 'c'.
char IdentityKindOf(const std::string& target);

// The bytes of the recovery file.
std::string RecoveryFileBytes(const PlantedRecovery& planted);

// The first layout's: a 128-byte header of the target's device and inode,
// its size and modification time as recorded, and the content; named
// LegacyRecoveryName(target).
std::string LegacyRecoveryFileBytes(const std::string& target, const std::string& content,
                                    int64_t old_size, int64_t old_time);
std::string LegacyRecoveryName(const std::string& target);

// The name a recovery file of `target` has in the state folder.
std::string StateRecoveryName(const std::string& target);
