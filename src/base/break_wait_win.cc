// Waits that Break cuts short, on Windows: each waits on Break's event
// beside what it waits for. A pipe cannot be waited on (and Wine cannot
// peek into one), so a thread of its own reads it, and the wait is for
// what that thread has read.
#include "base/break_wait.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "base/signals.h"

namespace {

// What is left of the wait until `deadline` (none when -1): INFINITE, or
// the milliseconds, 0 once it has passed.
DWORD Left(ULONGLONG deadline) {
  if (deadline == static_cast<ULONGLONG>(-1)) return INFINITE;
  ULONGLONG now = GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

ULONGLONG Deadline(int timeout_ms) {
  return timeout_ms < 0 ? static_cast<ULONGLONG>(-1) : GetTickCount64() + timeout_ms;
}

HANDLE Wake() { return static_cast<HANDLE>(BreakWakeEvent()); }

// What the reader thread has read from standard input, a pipe, and
// whether the pipe has ended; `ready` is set while either is to be taken.
struct PipeBytes {
  std::mutex lock;
  std::string bytes;
  bool ended = false;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

PipeBytes& Pipe() {
  static PipeBytes* pipe = [] {
    auto* p = new PipeBytes;  // the thread may outlive every destructor
    std::thread([p, in = GetStdHandle(STD_INPUT_HANDLE)] {
      for (;;) {
        char buf[4096];
        DWORD got = 0;
        bool read = ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0;
        std::lock_guard<std::mutex> held(p->lock);
        if (read) p->bytes.append(buf, got);
        p->ended = !read;
        SetEvent(p->ready);
        if (!read) return;
      }
    }).detach();
    return p;
  }();
  return *pipe;
}

int ReadPipe(unsigned char* buf, size_t size, ULONGLONG deadline) {
  PipeBytes& pipe = Pipe();
  HANDLE both[2] = {Wake(), pipe.ready};
  for (;;) {
    if (BreakPending()) return -1;
    {
      std::lock_guard<std::mutex> held(pipe.lock);
      if (!pipe.bytes.empty()) {
        size_t n = std::min(size, pipe.bytes.size());
        std::memcpy(buf, pipe.bytes.data(), n);
        pipe.bytes.erase(0, n);
        if (pipe.bytes.empty() && !pipe.ended) ResetEvent(pipe.ready);
        return static_cast<int>(n);
      }
      if (pipe.ended) return -1;
    }
    if (WaitForMultipleObjects(2, both, FALSE, Left(deadline)) == WAIT_TIMEOUT) return 0;
  }
}

}  // namespace

int ReadInputBytes(unsigned char* buf, size_t size, int timeout_ms, WakeHook) {
  if (BreakPending()) return -1;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (GetFileType(in) == FILE_TYPE_PIPE) return ReadPipe(buf, size, Deadline(timeout_ms));
  // A file, or NUL: a read that never waits long.
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!ReadFile(in, buf, want, &got, nullptr) || got == 0) return -1;
  return static_cast<int>(got);
}

int WaitForInputHandle(void* handle, int timeout_ms) {
  ULONGLONG deadline = Deadline(timeout_ms);
  HANDLE both[2] = {Wake(), static_cast<HANDLE>(handle)};
  while (!BreakPending()) {
    DWORD woke = WaitForMultipleObjects(2, both, FALSE, Left(deadline));
    if (woke == WAIT_OBJECT_0 + 1) return 1;
    if (woke == WAIT_TIMEOUT) return 0;
    if (woke != WAIT_OBJECT_0) return -1;
  }
  return -1;
}

void SleepUnlessBreak(int ms, WakeHook) {
  ULONGLONG deadline = Deadline(ms);
  while (!BreakPending()) {
    DWORD left = Left(deadline);
    if (left == 0) return;
    WaitForSingleObject(Wake(), left);
  }
}
