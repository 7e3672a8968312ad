// The one write-all loop: short writes carried on, interrupted ones retried,
// and, for the console, the rest given up once Break is pending.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "base/host.h"

namespace {

// What each write call does: how many bytes it takes, or -errno; whether
// Break came during it.
struct Step {
  ssize_t result;
  bool breaks = false;
};

std::vector<Step> g_steps;
size_t g_calls = 0;
std::string g_written;
bool g_break = false;

ssize_t ScriptedWrite(int, const void* buf, size_t count) {
  Step step = g_calls < g_steps.size() ? g_steps[g_calls] : Step{static_cast<ssize_t>(count)};
  ++g_calls;
  if (step.breaks) g_break = true;
  if (step.result < 0) {
    errno = static_cast<int>(-step.result);
    return -1;
  }
  size_t n = std::min(count, static_cast<size_t>(step.result));
  g_written.append(static_cast<const char*>(buf), n);
  return static_cast<ssize_t>(n);
}

bool BreakCame() { return g_break; }

TEST(WriteAllTest, CarriesOnRetriesAndGivesUpOnlyOnBreak) {
  struct {
    const char* what;
    std::vector<Step> steps;
    bool console;  // gives up on Break
    int result;
    std::string written;
  } cases[] = {
      {"short writes carried on", {{3}, {2}}, false, 0, "0123456789"},
      {"an interrupted write retried", {{-EINTR}}, false, 0, "0123456789"},
      {"the file layer retries through Break", {{-EINTR, true}, {4, true}}, false, 0, "0123456789"},
      {"the console retries while no Break is pending", {{-EINTR}, {4}}, true, 0, "0123456789"},
      {"Break in a write that blocked gives up the rest", {{-EINTR, true}}, true, EINTR, ""},
      {"Break in a write cut short gives up the rest", {{3, true}}, true, EINTR, "012"},
      {"a write of nothing is a full disk", {{0}}, false, ENOSPC, ""},
      {"a failing write", {{2}, {-EIO}}, true, EIO, "01"},
  };
  HostCalls saved = g_host;
  g_host.write = ScriptedWrite;
  for (const auto& c : cases) {
    g_steps = c.steps;
    g_calls = 0;
    g_written.clear();
    g_break = false;
    EXPECT_EQ(WriteAll(1, "0123456789", c.console ? BreakCame : nullptr), c.result) << c.what;
    EXPECT_EQ(g_written, c.written) << c.what;
  }
  g_host = saved;
}

}  // namespace
