// Shared by the fault tests: the small BBS of the bulletin tests in the
// scratch folder, the old files a run must keep, and checks that every
// file is either its old content or a complete new one.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/bbs_fixture.h"
#include "testing/support.h"

// The three bulletins of the test BBS and its settings file.
extern const std::vector<std::string> kBulletinFiles;
constexpr char kSettingsPath[] = "RORORIDO.CFG";

// The test BBS with old bulletins in place.
void WriteBbsWithOldBulletins(const TestBbs& bbs = TestBbs());

// The test BBS with `rows` callers, the test callers over and over, each
// numbered from 1000 on, and CallerCount rows - 1: long bulletins.
TestBbs BbsOfRows(int rows);

// The bulletins a clean run of the real binary makes of the BBS, in a
// scratch folder of their own.
std::map<std::string, std::string> BulletinsOf(const TestBbs& bbs);

// Runs a shell command: whether it succeeded, and its output (standard
// output and error) in `out`.
bool Shell(const std::string& command, std::string* out = nullptr);

// The command's path; empty where it is not installed.
std::string Which(const std::string& command);

// The test's own mount namespace, private, so that a file system can be
// mounted on a scratch folder and is gone with the test; errno says why not.
bool OwnMountNamespace();

// The content of each named file now, "" for a missing one.
std::map<std::string, std::string> Snapshot(const std::vector<std::string>& files);

// A file's content read under a shared flock, as the program's own readers
// take it.
std::string ReadLocked(const std::string& path);

// Names of temporary files of a replacement left in the folder.
std::vector<std::string> TemporaryFiles(const std::string& dir);

// Empty when each file holds one of its allowed contents; otherwise what
// is wrong, for the failure message.
std::string CheckEachIsOneOf(const std::map<std::string, std::set<std::string>>& allowed);

// The start of the line a run-time error `code` puts on standard output:
// "Runtime error NNN at ".
std::string ErrorLine(int code);

// A parameterised case's name for the test's name: its letters and digits.
std::string CaseName(const char* what);

// The settings lines, CR LF after each.
std::string SettingsText(const std::vector<std::string>& lines);
std::string SettingsText(const Settings& settings);
