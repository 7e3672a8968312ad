// The names of the program's hidden temporary files, and the sweep that
// removes the ones that a killed process left behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// Every hidden name is kTemporaryPrefix + host + "-" + process id + "-" +
// eight letters or digits + kTemporarySuffix: it cannot be mistaken for a
// bulletin, and it tells which process on which machine made it.
constexpr std::string_view kTemporaryPrefix = ".rororido-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// A fresh hidden name of this process.
std::string NewHiddenName();

// A new file in the folder `dir` under a fresh hidden name (mode 0600),
// opened with `access` and locked (flock) at once for as long as it is
// open; another name while one is taken, a hundred times at most. The
// descriptor, its name in `name`; -1 and errno on failure.
int CreateHidden(int dir, int access, std::string* name);

// The machine and process that a name of exactly that pattern carries;
// false for any other name.
struct HiddenNameOwner {
  std::string host;
  pid_t pid = 0;
};
bool ParseHiddenName(std::string_view name, HiddenNameOwner* owner);

// The names in the folder (a descriptor, or AT_FDCWD) that have the
// pattern, this machine's name, and the id of a process that no longer
// exists: what a killed process left. Whoever owns them; nothing removed.
std::vector<std::string> LeftoverNames(int dir);

// Whether the sweep spares hidden files younger than kYoungSeconds: where
// they are made under their name, between the create and the lock.
enum class Sweep { kAll, kSpareYoung };
constexpr int kYoungSeconds = 60;

// Removes from the folder (a descriptor, or AT_FDCWD) each regular file of
// the user running the program whose name has the pattern, this machine's
// name and the id of a process that is not found here, and whose lock can
// be had: its owner holds the lock for as long as the file lives, wherever
// it runs, since a process id says nothing across PID namespaces. Where
// the file system has no locks nothing is removed. Best effort: a failure
// only leaves a file.
void SweepLeftovers(int dir, Sweep sweep);
