// Helpers of the file layer's tests.
#include "testing/file_tests.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/run_error.h"
#include "testing/host_fault.h"
#include "testing/support.h"

struct stat StatOf(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

bool HasTemporaryFile(const std::string& dir) {
  for (const std::string& name : ListDir(dir))
    if (name.rfind(kTemporaryPrefix, 0) == 0) return true;
  return false;
}

std::string ManyLines(char fill, int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += std::to_string(i) + std::string(60, fill) + "\r\n";
  return text;
}

void WriteWhole(const std::string& name, const std::string& text) {
  TextFile f;
  f.Assign(name);
  f.Create();
  for (size_t at = 0; at < text.size(); at += 1000) f.Write(std::string_view(text).substr(at, 1000));
  f.Commit();
}

std::vector<std::string> ReadLines(const std::string& name, int count) {
  TextFile f;
  f.Assign(name);
  f.OpenRead();
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(f.ReadWholeLine());
  f.Close();
  return lines;
}

int AsNobody(const std::function<void()>& fn) {
  const std::string state = NobodyStateHome();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(249);
    Ending e = RunCommand(fn);
    _exit(e.kind == Ending::kReturned ? 0 : e.kind == Ending::kRunError ? e.code : 250);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return 251;
  return WEXITSTATUS(status) == 249 ? -1 : WEXITSTATUS(status);
}

void ExpectEveryFailureLeavesTheOldFile(const std::string& old_text,
                                        const std::function<void(TextFile&)>& operation,
                                        const std::string& expected_text) {
  int calls = 0;
  {
    WriteFileBytes("T.ASC", old_text);
    HostFault fault;
    TextFile f;
    operation(f);
    calls = fault.Count(HostCall::kAny);
    ASSERT_EQ(ReadFileBytes("T.ASC"), expected_text);
  }
  ASSERT_GT(calls, 5);
  for (int err : {ENOSPC, EIO, EACCES}) {
    for (int k = 1; k <= calls; ++k) {
      WriteFileBytes("T.ASC", old_text);
      HostFault fault;
      fault.FailNth(HostCall::kAny, k, err);
      TextFile f;
      int code = 0;
      try {
        operation(f);
      } catch (const RunErrorEnd& e) {
        code = e.code;
        EXPECT_FALSE(HasTemporaryFile(".")) << "call " << k << " errno " << err;
        EXPECT_FALSE(f.IsOpen());
      }
      EXPECT_TRUE(fault.Fired());
      EXPECT_EQ(code, CodeForErrno(err, "T.ASC")) << "call " << k << " errno " << err;
      EXPECT_EQ(ReadFileBytes("T.ASC"), old_text) << "call " << k << " errno " << err;
      EXPECT_EQ(ListDir("."), std::vector<std::string>{"T.ASC"});
    }
  }
}
