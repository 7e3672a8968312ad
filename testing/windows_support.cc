// The Windows suites' scratch folders and files.
#include "testing/windows_support.h"

#include <windows.h>

#include <cwchar>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// Wine gives a later process the id of an earlier one: the name is tried
// until a folder of that name is made anew.
fs::path ScratchFolder(const wchar_t* stem) {
  for (unsigned n = GetTickCount();; ++n) {
    wchar_t name[64];
    swprintf(name, 64, L"%ls-%lu-%u", stem, GetCurrentProcessId(), n);
    fs::path folder = fs::temp_directory_path() / name;
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
  }
}

namespace {

// Everything under `folder` (a path in the long form), then the folder.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

void RemoveScratchFolder(const fs::path& folder) { RemoveTree(L"\\\\?\\" + fs::absolute(folder).wstring()); }

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
