// The plain backends, for a console that is not a terminal: no control
// sequence is ever written, and the input is taken as it comes.
#include "console/plain.h"

#include <cerrno>
#include <string>

#include "base/break_wait.h"
#include "base/host.h"
#include "base/signals.h"

namespace {

// Nobody is watching: no bell, no pause, nothing shown until the end.
class PlainOutput : public ConsoleOutput {
 public:
  void Finish(const Screen& screen, std::string_view trailer) override {
    std::string text = ScreenText(screen);
    // A log's lines end with LF alone, as the dump's rows do: the trailer's
    // CR LF is the terminal's line end.
    if (trailer.ends_with("\r\n")) {
      text += trailer.substr(0, trailer.size() - 2);
      text += '\n';
    } else {
      text += trailer;
    }
    // Console writes never fail; Break gives up one that cannot go on.
    broken_off_ = WriteAll(1, text, BreakPending) == EINTR;
  }
  bool BrokenOff() const override { return broken_off_; }

 private:
  bool broken_off_ = false;
};

class PlainInput : public KeyInput {
 public:
  int ReadByte() override {
    if (pos_ < len_) return buf_[pos_++];
    int n = ReadInputBytes(buf_, sizeof buf_, -1);
    if (n <= 0) return -1;
    len_ = static_cast<size_t>(n);
    pos_ = 1;
    return buf_[0];
  }
  void Restore() override {}

 private:
  unsigned char buf_[4096];
  size_t pos_ = 0;
  size_t len_ = 0;
};

}  // namespace

std::unique_ptr<ConsoleOutput> MakePlainOutput() { return std::make_unique<PlainOutput>(); }
std::unique_ptr<KeyInput> MakePlainInput() { return std::make_unique<PlainInput>(); }
