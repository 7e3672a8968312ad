// Who may change a folder on Windows, decided from its security descriptor
// in SDDL without asking Windows, and the descriptor of a folder of the
// user's own. Pure, and built on every host, so that it is tested on Linux.
#pragma once

#include <string>
#include <string_view>

// The descriptor a folder of the running user's alone is made with: owned
// by the user, whose full control alone is listed and inherited, and none
// inherited from above.
std::string OwnerOnlySddl(std::string_view user_sid);

enum class FolderTrust {
  kTrusted,      // the user's own, and no one else may add, remove or re-permit
  kOtherOwner,   // owned by someone else
  kOthersWrite,  // someone else may put a file there, or change who may
};

// Judges the folder whose owner and ACL `sddl` gives ("O:...D:..."), for
// the user of `user_sid`. Windows' own accounts (SYSTEM, Administrators,
// and the owner's aliases) count as the user, as root does on Linux; an
// entry that is inherited only, never applied to the folder itself, is
// left out; a missing ACL lets everyone in.
FolderTrust JudgeFolder(std::string_view sddl, std::string_view user_sid);
