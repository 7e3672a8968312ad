// The state folder's place on Windows: %LOCALAPPDATA%\rororido, the user's
// own folder that stays on the machine, never a shared temporary folder
// (TMP, TEMP); trusted while it is owned by the user (or Windows' own
// accounts) and its ACL lets no one else add, remove or re-permit a file.
#include "files/state_place.h"

#include <stdlib.h>

#include <cerrno>
#include <string_view>

#include "base/host.h"
#include "base/windows_paths.h"
#include "base/windows_rights.h"

const char kNoStateFolderNamed[] = "no state folder for recovery files: LOCALAPPDATA names none";

StatePlace NamedStatePlace() {
  const wchar_t* value = _wgetenv(L"LOCALAPPDATA");
  if (!value) return {};
  std::wstring_view wide(value);
  std::string folder = WindowsHostPath(Cp437FromWide(std::u16string(wide.begin(), wide.end())));
  // Only a whole path counts, and one that code page 437 can spell.
  if (!WindowsPathIsAbsolute(folder) || folder.find('?') != std::string::npos) return {};
  while (folder.size() > 3 && folder.back() == '/') folder.pop_back();
  return {folder + (folder.back() == '/' ? "" : "/") + "rororido", folder};
}

std::string DistrustStateFolder(int fd) {
  FileInfo st;
  if (HostFstat(fd, &st) != 0) return HostReason(errno);
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  std::string sddl, user;
  if (HostFolderSecurity(fd, &sddl, &user) != 0) return HostReason(errno);
  switch (JudgeFolder(sddl, user)) {
    case FolderTrust::kTrusted:
      return "";
    case FolderTrust::kOtherOwner:
      return std::string(kStateFolderWhat) + " is owned by another user";
    case FolderTrust::kOthersWrite:
      break;
  }
  return std::string(kStateFolderWhat) + " may be written by others";
}
