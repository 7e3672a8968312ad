// Helpers shared by the fuzz targets: a scratch folder on tmpfs that each
// target works in, whole-file reads and writes, inputs split into parts,
// and commands run to their ending as main would end them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "program/ending.h"
#include "testing/console.h"  // UseTestConsole serves the fuzz targets too

// A folder under /dev/shm (or the temporary directory), made the current
// directory on first use and removed when the process exits.
const std::string& FuzzFolder();
// Removes everything inside the folder.
void EmptyFuzzFolder();

void WriteWhole(const std::string& path, std::string_view bytes);
// The file's bytes; `missing` set when it cannot be read.
std::string ReadWhole(const std::string& path, bool* missing = nullptr);
bool Exists(const std::string& path);
// Names in the folder that start with `prefix`.
std::vector<std::string> NamesStartingWith(const std::string& dir, std::string_view prefix);

// The input cut at each kPartSeparator, into exactly `count` parts (missing
// ones empty, the rest of the input in the last).
constexpr std::string_view kPartSeparator = "\n--8<--\n";
std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t count);
std::string JoinParts(const std::vector<std::string>& parts);

// How a command ended.
using Outcome = Ending;
// Runs fn as main would: the ending caught, temporary files removed, Break
// cleared.
Outcome RunToEnd(const std::function<void()>& fn);

// Reports a broken promise and aborts, which libFuzzer records as a crash.
[[noreturn]] void Broken(const char* format, ...) __attribute__((format(printf, 1, 2)));
