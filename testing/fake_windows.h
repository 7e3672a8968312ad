// Test helper for the Windows build: a fake Windows under the file layer,
// for what Wine does not do as Windows does. It wraps the Win32 calls of
// the host table (base/host.h) and, while it lives, adds:
// - mandatory locks: a read or write of bytes that another handle has
//   locked (exclusively, or for a write at all) fails with
//   ERROR_LOCK_VIOLATION, where Wine lets it through;
// - a file held open by another program (NTVDM, DOSBox, an antivirus),
//   with its share mode: an open it does not share fails with
//   ERROR_SHARING_VIOLATION, a rename over it with ERROR_ACCESS_DENIED, or
//   goes through as Windows 10's POSIX renames let it;
// - renames refused for a while (ERROR_SHARING_VIOLATION: a scan of the
//   new file), a write-protected volume (ERROR_WRITE_PROTECT, which Wine
//   reports as 5), folders the ACL closes to new files, the 260-character
//   limit of a path without \\?\, and a state folder others may write.
// One at a time; the real calls come back at destruction.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class FakeWindows {
 public:
  FakeWindows();
  ~FakeWindows();
  FakeWindows(const FakeWindows&) = delete;
  FakeWindows& operator=(const FakeWindows&) = delete;

  // Another program has every file of this name (any folder, any case)
  // open for reading, sharing it as `share` (FILE_SHARE_* bits) says.
  void Hold(const std::string& name, uint32_t share);
  // Renames over a held file succeed (the holder keeps the old file).
  bool posix_renames = false;
  // This many renames by handle fail first, whatever they rename.
  int busy_renames = 0;
  // Every creation, open for writing and write fails.
  bool write_protected = false;
  // No file or folder may be made in a folder of this name.
  std::string closed_folder;
  // What every folder's owner and ACL say, in SDDL, "{user}" standing for
  // the running user's SID (empty: what Windows says).
  std::string folder_sddl;
  // Called before every write of the program, with the handle written.
  std::function<void(intptr_t)> before_write;

  // The renames by handle tried, by the name each would give (in capitals).
  std::map<std::string, int> renames_tried;
  // The wide paths that reached CreateFileW, in order.
  std::vector<std::wstring> opened;
};

// The wide path's last component, narrowed (ASCII only).
std::string LastName(const std::wstring& path);
