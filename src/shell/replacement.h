// Whole-file replacement: a file created for writing keeps its old content
// until the new one is complete. The new content goes to a hidden temporary
// file beside the target, renamed over it at the commit; where that would
// not keep the file as it is (a hard link, an owner or group that cannot be
// kept, a directory that cannot be written), it is gathered and written in
// place in one pass at the commit. Owns the registry of unfinished
// temporary files and their removal, at the end of a command or at a
// fatal signal.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "shell/run_error.h"

// Every temporary file's name starts with this.
constexpr std::string_view kTemporaryPrefix = ".rororido-";

// What a replacement found out about its target before anything is written.
struct ReplacementTarget {
  std::string path;    // host path, symbolic links followed
  bool exists = false;
  bool in_place = false;
  mode_t mode = 0;     // the permission bits the new content gets
  bool keep_owner = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

// One replacement of one file. A failure abandons it before RunError.
class Replacement {
 public:
  Replacement() = default;
  ~Replacement() { Abandon(); }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Every check of the target, before anything is written: a target that
  // must exist does; one that exists is a regular file, writable by us and
  // with a write permission bit (the DOS read-only attribute, for root
  // too); otherwise its directory exists and can be written. Then the
  // temporary file. The target stays as it was.
  void Begin(const std::string& dos_name, bool must_exist, Where where);
  void Write(std::string_view bytes, Where where);
  // The new content replaces the target: flushed, synced, given the old
  // file's permission bits (and, as root, its owner), renamed over it.
  void Commit(Where where);
  // Drops the new content and leaves the target as it was. Never fails.
  void Abandon();

  // Between Begin and Commit or Abandon.
  bool Active() const { return active_; }
  const std::string& Target() const { return target_.path; }

 private:
  bool CreateTemporary(Where where);
  bool GroupKept(Where where);
  void CommitTemporary(Where where);
  void CommitInPlace(Where where);
  void Flush(Where where);
  [[noreturn]] void AbandonFor(int err, Where where);

  ReplacementTarget target_;
  bool active_ = false;
  int fd_ = -1;            // the temporary file; -1 in place
  std::string temp_path_;
  int slot_ = -1;          // in the registry
  // With a temporary file a bounded buffer; in place the whole content.
  std::string pending_;
};

// Abandons every replacement that has a temporary file. Safe to call more
// than once.
void RemoveTemporaryFiles();

// Async-signal-safe form of RemoveTemporaryFiles, for fatal signals.
void RemoveTemporaryFilesFromSignal();
