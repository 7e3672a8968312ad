// The groups of the user database (getpwuid_r, getgrouplist) and of the
// running process (getegid, getgroups).
#include "files/user_groups.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>

// Looks up another user's groups in the database and tests a group against the running process,
// two questions that share no state. A false result may leave the outputs partly filled.
bool GroupsOf(UserId user, std::vector<GroupId>* groups, std::string* name) {
  groups->clear();
  std::vector<char> buf(16384);
  struct passwd pw, *found = nullptr;
  if (getpwuid_r(user, &pw, buf.data(), buf.size(), &found) != 0 || !found) return false;
  *name = pw.pw_name;
  int count = 64;
  for (int attempt = 0; attempt < 4; ++attempt) {
    groups->resize(static_cast<size_t>(count));
    int n = count;
    if (getgrouplist(pw.pw_name, pw.pw_gid, groups->data(), &n) >= 0) {
      groups->resize(static_cast<size_t>(n));
      return true;
    }
    // Takes the size reported in n, or at least doubles: 64, 128, 256, 512.
    count = std::max(n, count * 2);
  }
  return false;
}

bool InOurGroups(GroupId gid) {
  // Asked separately because getgroups may omit the effective group.
  if (getegid() == gid) return true;
  std::vector<GroupId> groups(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
  int n = getgroups(static_cast<int>(groups.size()), groups.data());
  return n > 0 && std::find(groups.begin(), groups.begin() + n, gid) != groups.begin() + n;
}
