// The batch meter: the host table's write to standard output counted, and a
// batch closed at every key read.
#include "testing/batch_meter.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "base/host.h"
#include "console/cells.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/terminal.h"
#include "program/ending.h"
#include "testing/console.h"

namespace {

struct Meter {
  std::vector<BatchCount> batches;
  BatchCount current;
  Screen shown;  // the model of the last batch
  ssize_t (*real_write)(int, const void*, size_t) = nullptr;
};

Meter* g_meter = nullptr;

ssize_t MeteredWrite(int fd, const void* buf, size_t count) {
  if (fd != 1) return g_meter->real_write(fd, buf, count);
  BatchCount& f = g_meter->current;
  ++f.writes;
  f.bytes += count;
  f.output.append(static_cast<const char*>(buf), count);
  return static_cast<ssize_t>(count);
}

void CloseBatch(Meter& m) {
  m.current.model = ConsoleScreen();
  m.current.minimum = MinimumBatchBytes(m.shown, m.current.model);
  m.shown = m.current.model;
  m.batches.push_back(std::move(m.current));
  m.current = BatchCount{};
}

class MeteredKeys : public KeyInput {
 public:
  MeteredKeys(Meter* meter, std::string keys) : meter_(meter), keys_(std::move(keys)) {}
  int ReadByte() override {
    CloseBatch(*meter_);
    if (pos_ >= keys_.size()) return -1;
    return static_cast<unsigned char>(keys_[pos_++]);
  }
  void Restore() override {}

 private:
  Meter* meter_;
  std::string keys_;
  size_t pos_ = 0;
};

}  // namespace

size_t MinimumBatchBytes(const Screen& before, const Screen& after) {
  size_t bytes = 0;
  int cx = before.x, cy = before.y;
  // Past column 80 the cursor stays on it: only an absolute move is sure.
  auto move = [&](int x, int y) { return MoveFrom(cx <= kColumns, cx, cy, x, y).size(); };
  for (int y = 1; y <= kRows; ++y) {
    const Cell* was = before.cells[y - 1];
    const Cell* now = after.cells[y - 1];
    for (int x = 1; x <= kColumns; ++x) {
      if (SameOnTerminal(was[x - 1], now[x - 1])) continue;
      bytes += move(x, y);
      for (; x <= kColumns && !SameOnTerminal(was[x - 1], now[x - 1]); ++x)
        bytes += Cp437Glyph(now[x - 1].ch).size();
      cx = x;
      cy = y;
    }
  }
  return bytes + move(after.x, after.y);
}

std::vector<BatchCount> MeterBatches(const std::function<void()>& command, const std::string& keys) {
  Meter meter;
  meter.real_write = g_host.write;
  int saved_out = ::dup(1);
  int null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null_out, 1);
  ::close(null_out);
  g_meter = &meter;
  g_host.write = MeteredWrite;

  ConsoleSetBackends(MakeTerminalOutput(TerminalCaps{}), std::make_unique<MeteredKeys>(&meter, keys));
  Ending ending = EndingOf(command);
  ConsoleFinish(ending.message);
  CloseBatch(meter);
  UseTestConsole();

  g_host.write = meter.real_write;
  g_meter = nullptr;
  ::dup2(saved_out, 1);
  ::close(saved_out);
  return std::move(meter.batches);
}
