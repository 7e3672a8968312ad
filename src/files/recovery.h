// Recovery files: the complete new content of a rewrite in place, made
// durable before the target is touched and removed once the target holds
// it, so that a kill or a power cut at any moment of the rewrite loses
// nothing. A later command that writes files finishes a rewrite that was
// cut short; one that writes none reads the content from the recovery file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/run_error.h"

struct WalkedPath;

// Every recovery file is kRecoveryPrefix + the target's device + "-" + its
// inode, in decimal: found without a listing, never taken for a hidden
// temporary file by the sweep of leftovers.
constexpr std::string_view kRecoveryPrefix = ".rororido-recovery-";

enum class Recovery {
  kNone,        // nothing waits: the file is whole
  kPending,     // a trusted recovery file: an interrupted rewrite waits for repair
  kIncomplete,  // one of ours, cut short while it was written: the file is untouched
  kUntrusted,   // anything else under that name: never written into the file
};

struct RecoveryStatus {
  Recovery state = Recovery::kNone;
  std::string path;    // the recovery file, when there is one
  std::string reason;  // why it is not trusted
};

// What waits for the file of this DOS name, in its folder and in the
// temporary folder; writes nothing and never fails (a name that cannot be
// followed has nothing waiting). For a check of the installation.
RecoveryStatus RecoveryFor(std::string_view dos_name);

// Where a rewrite in place of a file in `target_folder` (a host path) would
// keep its recovery file, and what that file holds besides the new content:
// its header, and the old content where it must keep that too. For a check
// of the room a rewrite needs; nothing is opened.
struct RecoveryPlace {
  std::string folder;
  int64_t header_bytes = 0;
  bool keeps_old = false;
};
RecoveryPlace RecoveryPlaceFor(const std::string& target_folder);

// Marks this command as one that writes files: its reads of the program's
// own files finish an interrupted rewrite first, where the file can be
// written, instead of reading around it.
void AllowRepairs();

// For a writer, before it touches the existing target that `w` reached:
// finishes an interrupted rewrite (one line on standard error), or removes
// an incomplete recovery file of ours, under the target's exclusive lock;
// any other file under the recovery name is run-time error 5 naming it.
void RecoverBeforeWriting(const WalkedPath& w, const std::string& path, Where where);

// For a reader of one of the program's own files, open as `fd` under a
// shared lock: the descriptor to read from. That is `fd` itself, repaired
// first where this command may write it; or, where it may not, the trusted
// recovery file's, positioned at its content (`fd` is then closed, and
// standard error says so once). `size` is the length of what is read.
int RecoverForReading(const WalkedPath& w, int fd, const std::string& path, off_t* size,
                      Where where);

// The recovery file of one rewrite in place, from its creation to its
// removal. Dropped at destruction while the target is untouched or once it
// is whole; in between, it stays for the next command to finish the job.
class RecoveryFile {
 public:
  RecoveryFile() = default;
  ~RecoveryFile();
  RecoveryFile(const RecoveryFile&) = delete;
  RecoveryFile& operator=(const RecoveryFile&) = delete;

  // A complete copy of `content` (all of it, from its start), synced with
  // its folder, for the target open as `target` in the folder `dir`. A
  // file left at that name by a killed rewrite of ours is replaced.
  void Create(int dir, int target, int content, const std::string& path, Where where);
  // Room for the new length reserved (where the file system can), the
  // target overwritten from its start and cut to its length, synced, then
  // `sync_folder` (a folder's descriptor or -1) synced, then the recovery
  // file removed. A full disk before the first byte leaves the target as
  // it was.
  void WriteInto(int target, int sync_folder, const std::string& path, Where where);

 private:
  int dir_ = -1;  // the folder it is in
  std::string name_;
  std::string shown_;  // its path, for messages
  int fd_ = -1;
  int64_t length_ = 0;
  bool touched_ = false;
  bool whole_ = false;  // the target holds all of it, synced
};
