// Whole-file replacement: a file created for writing keeps its old content
// until the new one is complete. The new content goes to an unnamed file
// beside the target (unnamed.h; a hidden name where the file system has no
// unnamed files), which is named and renamed over the target at the
// commit; where that would not keep the file as it is (a hard link, an
// owner whose change would take a right, a group, ACL or extended
// attribute that cannot be kept, a folder that cannot be written or that
// keeps every name made in it), it is gathered in its recovery file
// (recovery.h) and written in place at the commit, under an exclusive
// lock; so too where, on Windows, another program holds the target open
// through every try of the rename. Either way the folder is synced after,
// once for every file of the command renamed into it before.
// Owns the registry of hidden names and their removal, at the end of a
// command or at a fatal signal.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"
#include "base/run_error.h"
#include "files/hidden_names.h"
#include "files/recovery.h"

struct WalkedPath;

// Whether a commit syncs the folders now, or leaves them to the command's
// next commit: one sync of a folder after its last rename keeps every
// file renamed there, each old or new until then.
enum class FolderSync { kNow, kWithNext };

// What a replacement found out about its target before anything is written.
struct ReplacementTarget {
  std::string path;    // host path, symbolic links followed
  std::string name;    // its last component
  bool exists = false;
  bool in_place = false;
  std::string why_in_place;    // in a sysop's words, when in place
  bool recovery_beside = false;  // its folder takes the recovery file; else the state folder
  std::string copy_on_write;   // the file system's name, where an overwrite needs new blocks
  FileMode mode = 0;   // the permission bits the new content gets
  bool keep_owner = false;
  UserId uid = 0;
  GroupId gid = 0;
};

// Every check that Begin runs on its target, and nothing more: nothing is
// created, swept or written. Fails as Begin would, also where a rewrite in
// place would need a state folder that cannot be had.
ReplacementTarget CheckReplacement(const std::string& dos_name, Where where);

// The hidden files that killed processes left beside the name, in its
// folder, as absolute paths; none when the folder cannot be reached.
// Nothing is removed.
std::vector<std::string> LeftoversBeside(const std::string& dos_name);

// One replacement of one file. A failure abandons it before RunError.
class Replacement {
 public:
  Replacement() = default;
  ~Replacement() { Abandon(); }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Every check of the target, before anything is written: every link on
  // the way passes the sticky-folder rule (walk.h); a target that must
  // exist does; one that exists is a regular file, writable by us and with
  // a write permission bit (the DOS read-only attribute, for root too);
  // otherwise its folder can be written. Then the file the content goes to
  // (and, beside the target, the sweep of leftovers of killed runs). The
  // target stays as it was.
  void Begin(const std::string& dos_name, bool must_exist, Where where);
  void Write(std::string_view bytes, Where where);
  // The new content replaces the target: synced, given the old file's
  // permission bits (and, as root, its owner), renamed over it, or written
  // into it under an exclusive lock; then, with kNow, each folder that a
  // commit of this command changed is synced, once (content.h). A failure
  // of that last sync comes with the target already replaced.
  void Commit(Where where, FolderSync folders = FolderSync::kNow);
  // Drops the new content and leaves the target as it was. Never fails.
  void Abandon();

  // Between Begin and Commit or Abandon.
  bool Active() const { return active_; }
  const std::string& Target() const { return target_.path; }

  // The target's folder and name as they are now, at the commit.
  static WalkedPath WalkToTarget(const std::string& path, Where where);

 private:
  bool CreateBeside(WalkedPath& folder, Where where);
  bool GroupKept(Where where);
  bool AttributesKept(int dir, const std::string& name, Where where);
  // The host's twin (replacement_rename*.cc): false, with nothing changed,
  // where another program holds the target open and lets no file take its
  // place (on Windows, after a bounded wait).
  bool CommitByRename(Where where);
  void InPlaceAfterAll(Where where);
  void CommitInPlace(Where where);
  void LinkHidden(Where where);
  void NameTemporary(const std::string& name);
  void ForgetTemporary();
  void Flush(Where where);
  void Put(std::string_view bytes, Where where);
  [[noreturn]] void AbandonFor(int err, Where where);

  ReplacementTarget target_;
  bool active_ = false;
  int fd_ = -1;            // the new content beside the target, where not in place
  int dir_ = -1;           // the target's folder, while needed (AT_FDCWD: the current one)
  std::string temp_name_;  // the content's hidden name in dir_, while it has one
  int slot_ = -1;          // in the registry
  std::string pending_;    // a bounded buffer in front of fd_
  std::unique_ptr<RecoveryFile> recovery_;  // in place: where the content is gathered
  bool absent_waiting_ = false;  // a recovery file waited for the target, which was not there
};

// Abandons every replacement beside its target. Safe to call more than once.
void RemoveTemporaryFiles();

// Async-signal-safe form of RemoveTemporaryFiles, for fatal signals: removes
// every hidden name.
void RemoveTemporaryFilesFromSignal();
