// Test helpers of the Windows build's suites: scratch folders and whole
// files read and written, through the C++ library rather than the host
// table, so that a fake Windows never sees them.
#pragma once

#include <filesystem>
#include <string>

// A new folder of its own under the temporary folder, named from `stem`.
std::filesystem::path ScratchFolder(const wchar_t* stem);
// Removes it and all in it, folders past 260 characters included.
void RemoveScratchFolder(const std::filesystem::path& folder);

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
