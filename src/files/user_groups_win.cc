// Windows has no POSIX groups: every file is the running user's
// (base/host_win.cc), so no other user's groups are ever asked for, and a
// new file carries the one group there is.
#include "files/user_groups.h"

bool GroupsOf(UserId, std::vector<GroupId>* groups, std::string*) {
  groups->clear();
  return false;
}

bool InOurGroups(GroupId) { return true; }
