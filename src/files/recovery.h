// Recovery files: the complete new content of a rewrite in place, made
// durable before the target is touched and removed once the target holds
// it, so that a kill or a power cut at any moment of the rewrite loses
// nothing. A later command that writes files finishes a rewrite that was
// cut short; one that writes none reads the content from the recovery file.
//
// A recovery file lives beside its target, or, where the target's folder
// cannot take it, in the user's state folder (state_folder.h). It is found
// by the target's folder and name, and applied only to the very file it
// was made for: the inode with its birth time or generation, or, where the
// file system keeps neither, a file that is the new content's first bytes
// and the old content's rest, which it then also holds.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"
#include "base/run_error.h"
#include "files/checksum.h"
#include "files/paths.h"

struct WalkedPath;

// Every recovery file's name begins so; beside a target it goes on with the
// target's name (a long one cut, with a digest), in the state folder with a
// digest of the target's folder too; "~N" follows for a name of one's own
// where the first is another's. Never taken for a hidden temporary file by
// the sweep of leftovers.
constexpr std::string_view kRecoveryPrefix = ".rororido-recovery-";

enum class Recovery {
  kNone,
  kPending,     // ours, complete, proved to be for the file: a rewrite waits for repair
  kIncomplete,  // ours, cut short while it was written: the file was never touched
  kStale,       // ours, complete, made for an earlier file of that name: never applied
  kAbsent,      // ours, complete, its file is not there: never applied
  kUnproved,    // for the file as far as can be told, but not proved: neither applied nor removed
  kForeign,     // another user's, or not one to trust: neither applied nor removed
};

struct RecoveryStatus {
  Recovery state = Recovery::kNone;
  std::string path;    // the recovery file, absolute
  std::string target;  // the file it was made for, absolute; empty when that cannot be told
  std::string reason;  // why it is judged so, where that needs saying
  bool ours = false;   // the user's own, not another user's
};

// Every recovery file beside the files of these DOS names and in the state
// folder, each judged; for a check of the installation. Writes nothing and
// never fails.
std::vector<RecoveryStatus> RecoveryFilesFor(const std::vector<std::string>& dos_names);

// Where a rewrite in place of a file in `target_folder` (a host path) would
// keep its recovery file, and what that file holds besides the new content:
// its header, and the old content where it must keep that too. For a check
// of the room a rewrite needs; nothing is opened.
struct RecoveryPlace {
  std::string folder;
  int64_t header_bytes = 0;
  bool keeps_old = false;
};
// `path` is the target's host path, `folder` its folder; `beside` whether
// that folder takes the recovery file (ReplacementTarget::recovery_beside).
RecoveryPlace RecoveryPlaceFor(const std::string& folder, const std::string& path, bool beside);

// Marks this command as one that writes files: its reads of the program's
// own files settle what waits for them first, where the file can be
// written, instead of reading around it.
void AllowRepairs();

// For a writer, before it writes anything to the target that `w` reached:
// where it exists, under its exclusive lock, finishes an interrupted
// rewrite (one line on standard error), removes an incomplete recovery
// file of ours and a stale one (a line), and names one it cannot prove;
// where it is absent, names each recovery file that waits for it. True
// when one waits for an absent target.
bool RecoverBeforeWriting(const WalkedPath& w, const std::string& path, Where where);

// For a writer that holds the exclusive lock of the target that `w`
// reached, open as `target`: settles what waits for it, as above.
void SettleLocked(const WalkedPath& w, int target, const std::string& path, Where where);

// For a writer that has just made the file at `path` anew where recovery
// files waited for it absent: they are stale now, and go.
void RecoverAfterCreating(const std::string& path, Where where);

// For a reader of one of the program's own files, open as `fd` under a
// shared lock and spanned by `span`: the descriptor to read from. That is
// `fd` itself, settled first where this command may write it; or, where it
// may not, the proved recovery file's, positioned at its content, with
// `span` its content (`fd` is then closed, and standard error says so once).
int RecoverForReading(const WalkedPath& w, int fd, const std::string& path, ReadSpan* span,
                      Where where);

// A failed write of a recovery file in `folder`, for the target at `path`:
// the run-time error names the folder, the place that is full.
[[noreturn]] void RecoveryWriteFails(int err, const std::string& folder, const std::string& path,
                                     Where where);

// The recovery file of one rewrite in place, from the first byte of its
// content to its removal. Dropped at destruction while the target is
// untouched or once it is whole; in between, it stays for the next
// command to finish the job.
class RecoveryFile {
 public:
  RecoveryFile() = default;
  ~RecoveryFile();
  RecoveryFile(const RecoveryFile&) = delete;
  RecoveryFile& operator=(const RecoveryFile&) = delete;

  // Where the new content of the rewrite of `path` (a host path, links
  // followed) is gathered: beside it, in the folder `dir`, where `beside`
  // and a name of our own is free there, else in the state folder; a file
  // without a name where the file system has them, else under a hidden
  // one. Nothing is written to the target.
  void Begin(int dir, bool beside, const std::string& path, Where where);
  // The next bytes of the content: 0, or the errno of the failed write.
  int Gather(std::string_view bytes);
  // The folder it is in.
  const std::string& Folder() const { return folder_; }
  // Under the target's exclusive lock, the target walked as `w` and open as
  // `target`: the old content too where the file system keeps no identity,
  // the header, synced, then the name, and the folder synced.
  void Seal(const WalkedPath& w, int target, Where where);
  // Room made for the new length (reserved, or grown where the file system
  // cannot reserve, and cut back on failure), the target overwritten from
  // its start and cut to its length, synced, with Break held from the
  // first overwritten byte; then the recovery file removed, its folder's
  // sync left waiting (content.h). A failure before the first byte leaves
  // the target as it was.
  void WriteInto(int target, const std::string& path, Where where);

 private:
  void Name(Where where);
  [[noreturn]] void WriteFails(int err, Where where) const;

  OwnedFd dir_;          // the folder it is in
  std::string folder_;   // that folder's path, for messages
  std::string target_;   // the target's absolute path
  std::string stem_;     // its names, less the prefix and the "~N"
  std::string hidden_;   // its hidden name while it has one
  std::string name_;     // its recovery name, once it has one
  int fd_ = -1;
  int64_t head_ = 0;     // the header's length
  int64_t length_ = 0;   // the new content's, gathered so far
  LayoutSum sum_{3};     // of the path and the content so far
  bool touched_ = false;
  bool whole_ = false;   // the target holds all of it, synced
};
