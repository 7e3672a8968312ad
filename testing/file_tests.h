// Helpers of the file layer's tests: text files of many lines written and
// read whole, a file's status, the hidden files of replacements, a child
// process run as nobody, and every host call of an operation failed in turn.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/files.h"

// lstat of the path, which must succeed.
struct stat StatOf(const std::string& path);

// Whether `dir` holds a hidden file of an unfinished replacement.
bool HasTemporaryFile(const std::string& dir);

// The text of a file of many CR LF lines, large enough to need several
// host writes.
std::string ManyLines(char fill, int lines = 3000);

// The text as the whole of the file `name`, written in pieces.
void WriteWhole(const std::string& name, const std::string& text);

// The first `count` lines of the file, by whole-line reads.
std::vector<std::string> ReadLines(const std::string& name, int count);

// Runs fn in a child process as uid/gid 65534 and gives how it ended: 0 when
// it returned, the run-time error's code, 250 for any other ending, -1 when
// the child could not become nobody.
int AsNobody(const std::function<void()>& fn);

#define REQUIRE_ROOT() \
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to run a child as nobody"

// Fails host call k of an operation on T.ASC in the current folder for
// every k it makes: each failure must be reported with its code, leave the
// old file byte for byte, and leave no temporary file, at once, before
// anything else cleans up. Without a failure the file must end as
// `expected_text`.
void ExpectEveryFailureLeavesTheOldFile(const std::string& old_text,
                                        const std::function<void(TextFile&)>& operation,
                                        const std::string& expected_text);
