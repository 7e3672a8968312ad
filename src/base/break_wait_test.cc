// Reading the keyboard's bytes: what is waiting, a wait that runs out, the
// end of the input, and Break before any byte. Standard input is a pipe
// here; every wait is zero or has its answer waiting.
#include "base/break_wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/signals.h"

namespace {

// Standard input replaced by a pipe while it lives.
class PipedInput {
 public:
  PipedInput() {
    int p[2];
    if (pipe(p) != 0) ADD_FAILURE() << "pipe failed";
    saved_ = dup(0);
    dup2(p[0], 0);
    close(p[0]);
    write_end_ = p[1];
  }
  ~PipedInput() {
    CloseWriteEnd();
    dup2(saved_, 0);
    close(saved_);
  }
  void Send(const std::string& bytes) {
    if (write(write_end_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      ADD_FAILURE() << "short write to the pipe";
  }
  void CloseWriteEnd() {
    if (write_end_ >= 0) close(write_end_);
    write_end_ = -1;
  }

 private:
  int saved_ = -1;
  int write_end_ = -1;
};

// What one read gives: its result and the bytes.
std::string Read(int timeout_ms, size_t size = 16) {
  unsigned char buf[16];
  int n = ReadInputBytes(buf, size, timeout_ms);
  if (n <= 0) return "result " + std::to_string(n);
  return std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
}

TEST(BreakWaitTest, ReadInputBytes) {
  ClearBreak();
  PipedInput input;
  input.Send("abc");
  EXPECT_EQ(Read(-1), "abc") << "what is waiting, at once";
  EXPECT_EQ(Read(0), "result 0") << "nothing within the wait";
  input.Send("0123456789");
  EXPECT_EQ(Read(-1, 4), "0123") << "no more than the buffer holds";
  EXPECT_EQ(Read(0), "456789");

  input.Send("xyz");
  RaiseBreak();
  EXPECT_EQ(Read(-1), "result -1") << "Break comes before the bytes";
  ClearBreak();
  EXPECT_EQ(Read(-1), "xyz") << "and leaves them for later";

  input.CloseWriteEnd();
  EXPECT_EQ(Read(-1), "result -1") << "the end of the input";
}

}  // namespace
