// The room a replacement writes while it runs, and the room its file
// systems leave the runner: for a check, which must find a full disk or a
// spent quota before a run fails with 101 on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/replacement.h"

// One file a replacement writes: in `folder` (a host path), `bytes` long,
// where it held `held` bytes before (a file rewritten in place grows by
// the difference).
struct RoomNeed {
  std::string folder;
  std::string what;  // "the new content", "the recovery file", ...
  int64_t bytes = 0;
  int64_t held = 0;
};

// What replacing `target` with `new_bytes` of content writes, file by
// file: by rename, the new content beside the target; in place, the copy
// it is gathered in, the recovery file (its header and the new content,
// and the old where it keeps that too), and what the target grows by.
std::vector<RoomNeed> RoomToReplace(const ReplacementTarget& target, int64_t new_bytes);

// A file system with less room than the needs on it take together.
struct RoomShortfall {
  std::string folder;  // of the first need on it
  std::string what;    // the needs on it, "the new content and the recovery file"
  size_t files = 0;    // how many needs that names
  int64_t needed = 0;  // in bytes of whole blocks
  int64_t room = 0;
  std::string limit;   // empty for its free space, else "the quota of user 1000"
};

// The first file system among the needs, in their order, that has less
// room than they take, each file in whole blocks: its free space as an
// unprivileged writer may use it (f_bavail), or less where the quota of
// the effective user or group leaves less (root has none). Nothing where
// all fit, or where a folder cannot be looked at.
std::optional<RoomShortfall> FindRoomShortfall(const std::vector<RoomNeed>& needs);
