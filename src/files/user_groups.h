// The user and group database, as a replacement asks it about a file of
// another user.
#pragma once

#include <string>
#include <vector>

#include "base/host.h"

// The groups of a user from the group database (its primary group and the
// others), and its name; false for a user the database does not know.
bool GroupsOf(UserId user, std::vector<GroupId>* groups, std::string* name);

// Whether a new file of ours may carry the group `gid`.
bool InOurGroups(GroupId gid);
