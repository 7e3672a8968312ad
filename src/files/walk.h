// Host paths resolved one component at a time from a folder's descriptor,
// the way the kernel would, but with the kernel's rule for links in sticky
// world-writable folders always applied (whatever fs.protected_symlinks
// says) and with DOS's case-insensitive names: a link is followed only when
// the user running the program owns it, when its folder is not both sticky
// and world-writable, or when the link's owner owns that folder.
#pragma once

#include <string>
#include <string_view>

#include "base/host.h"

// The reason given for a link the rule refuses.
constexpr std::string_view kRefusedLink =
    "symbolic link owned by another user in a sticky world-writable folder";

// Where a walk ended: the folder that holds the last component, and what
// the path names there. Owns the folder's descriptor.
struct WalkedPath {
  int err = 0;                  // 0, or the errno of the step that stopped it
  bool refused = false;         // stopped at a link the rule refuses (err EACCES)
  bool folder_missing = false;  // a folder on the way is not there (err ENOENT)
  std::string refused_link;     // the link's path, when refused
  OwnedFd dir;                  // AT_FDCWD or a descriptor (O_PATH) of the folder
  std::string name;             // the last component there; empty: the folder itself
  bool exists = false;          // something is there (never a link: links are followed)
  FileInfo st = {};             // what is there, when it exists
  std::string text;             // the path as given, each component spelled as found
  std::string target;           // the path with every link replaced by what it names
};

struct WalkRules {
  // A component missing under its exact name takes the first entry of its
  // folder, in byte order, that equals it ignoring ASCII case. Never for
  // the components of a link's target, which the link spells exactly.
  bool match_case = true;
  // Names only: any failure ends the matching, and the rest of the path is
  // kept as given.
  bool lenient = false;
};

// At most this many links on one path; one more is ELOOP, as in the kernel.
constexpr int kMaxLinks = 40;

WalkedPath WalkPath(std::string_view host_path, WalkRules rules = {});

// Whether two names in one folder are one name to its file system: byte
// for byte on Linux; on Windows ignoring case, as its volumes do.
bool SameNameInFolder(std::string_view a, std::string_view b);
