// The terminal backend's I/O: each batch of the renderer written to standard
// output at once, keys read in raw mode through the key decoder, the
// terminal's stop, continue and resize acted on, and the terminal restored
// at the end or from a fatal signal.
#include "console/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "base/break_wait.h"
#include "base/host.h"
#include "base/signals.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/render.h"

termios RawMode(const termios& original) {
  termios raw = original;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | INPCK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;  // Ctrl-C is Break
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
#ifdef VDSUSP
  raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  return raw;
}

namespace {

// What a fatal signal must undo, kept where its handler can reach it
// without anything but write() and tcsetattr().
volatile sig_atomic_t g_screen_state = kTerminalUntouched;
volatile sig_atomic_t g_raw_active = 0;
termios g_original_modes;
termios g_raw_modes;

// The bytes that undo each TerminalChanged on this terminal, made before
// anything is changed.
struct RestoreBytes {
  char bytes[64];
  size_t size = 0;
};
RestoreBytes g_restore[kTerminalTaken + 1];

void PrepareSignalRestore(const TerminalCaps& caps) {
  for (int changed = kTerminalUntouched; changed <= kTerminalTaken; ++changed) {
    std::string bytes = TerminalSignalRestore(static_cast<TerminalChanged>(changed), caps);
    RestoreBytes& r = g_restore[changed];
    r.size = std::min(bytes.size(), sizeof r.bytes);
    bytes.copy(r.bytes, r.size);
  }
}

std::string_view SignalRestore() {
  const RestoreBytes& r = g_restore[g_screen_state];
  return std::string_view(r.bytes, r.size);
}

void RestoreFromSignal() {
  std::string_view restore = SignalRestore();
  if (!restore.empty()) {
    ssize_t ignored = ::write(1, restore.data(), restore.size());
    (void)ignored;
  }
  if (g_raw_active) ::tcsetattr(0, TCSANOW, &g_original_modes);
}

// The terminal echoes what is typed on it (it is not in raw mode).
bool Echoes() {
  termios modes;
  return ::tcgetattr(1, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
}

// Typed bytes that nobody has read yet; the terminal has echoed them.
bool InputWaiting(int fd) {
  int queued = 0;
  return ::ioctl(fd, FIONREAD, &queued) == 0 && queued > 0;
}

bool InForeground() {
  pid_t group = ::tcgetpgrp(1);
  if (group < 0) group = ::tcgetpgrp(0);
  return group >= 0 && group == ::getpgrp();
}

void ActOnTerminalSignals();
void OnWake();

class TerminalOutput;
TerminalOutput* g_output = nullptr;

// The terminal's size, or 0 x 0 when it cannot be asked.
winsize WindowSize() {
  winsize size = {};
  if (::ioctl(1, TIOCGWINSZ, &size) != 0) size = {};
  return size;
}

class TerminalOutput : public ConsoleOutput {
 public:
  explicit TerminalOutput(const TerminalCaps& caps) {
    view_.caps = caps;
    PrepareSignalRestore(caps);
    AddSignalCleanup(RestoreFromSignal);
    WatchTerminalSignals();
    g_output = this;
  }
  ~TerminalOutput() override {
    Finish(ConsoleScreen(), {});
    if (g_output == this) g_output = nullptr;
    UnwatchTerminalSignals();
  }

  void Show(const Screen& screen, const ConsoleChange& change) override {
    if (finished_) return;
    TerminalNote(view_, screen, change);
    ActOnTerminalSignals();
  }

  void Bell() override {
    if (!finished_) ++view_.bells;
  }

  void Flush() override {
    ActOnTerminalSignals();
    SendBatch();
  }

  void Sleep(int ms) override {
    Flush();
    SleepUnlessBreak(ms, OnWake);
  }

  // Before the screen is taken the stream goes on from wherever the
  // terminal's cursor is, so only a taken screen is repositioned.
  void CursorMayHaveMoved() override {
    if (view_.taken) view_.cursor_known = false;
  }

  void HoldScreens() override { hold_screens_ = true; }

  void Finish(const Screen& screen, std::string_view trailer) override {
    if (finished_) return;
    finished_ = true;
    if (!abandoned_ && hold_screens_) TooSmall();
    if (abandoned_) {
      RestoreWithoutWaiting();
    } else {
      Prepare();
      Send(TerminalFinish(view_, screen, trailer));
    }
    g_screen_state = kTerminalUntouched;
  }

  bool BrokenOff() const override { return abandoned_; }

  void SendBatch() {
    if (finished_) return;
    Prepare();
    hidden_ = hold_screens_ && TooSmall();
    if (!hidden_) Send(TerminalBatch(view_, ConsoleScreen()));
  }

  bool ScreenHidden() const override { return hidden_; }

  void Suspend() {
    if (!finished_) Send(TerminalSuspend(view_, ConsoleScreen()));
  }

  void Repaint() override {
    if (view_.taken) view_.repaint = true;
    shown_size_ = {};
  }

 private:
  // Below 80 x 25 the notice stands in for the screen, once per size; a
  // size that cannot be asked is taken to be large enough.
  bool TooSmall() {
    winsize size = WindowSize();
    bool small = size.ws_col > 0 && size.ws_row > 0 && (size.ws_col < kColumns || size.ws_row < kRows);
    if (!small) return false;
    if (!view_.small || size.ws_col != shown_size_.ws_col || size.ws_row != shown_size_.ws_row) {
      Send(TerminalNotice(view_, SmallScreenNotice(size.ws_col, size.ws_row)));
      shown_size_ = size;
    }
    return true;
  }

  void Prepare() {
    view_.echoes = Echoes();
    if (view_.echoes && view_.taken && InputWaiting(1)) view_.repaint = true;
  }

  void Send(const std::string& bytes) {
    if (bytes.empty() || abandoned_) return;
    sig_atomic_t before = g_screen_state;
    if (::WriteAll(1, bytes, BreakPending) == EINTR) {
      // Break while the terminal took no more: how much of it arrived is
      // not known.
      abandoned_ = true;
      g_screen_state = std::max<sig_atomic_t>(before, TerminalChangedBy(view_));
      return;
    }
    g_screen_state = TerminalChangedBy(view_);
  }

  // After a write that Break cut short the rest is given up; the bytes that
  // undo the screen get one try that waits a second at most.
  void RestoreWithoutWaiting() {
    std::string_view restore = SignalRestore();
    if (restore.empty()) return;
    int fd = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    ::WriteAll(fd, restore);
    ::close(fd);
  }

  TerminalView view_;
  bool finished_ = false;
  bool abandoned_ = false;
  bool hold_screens_ = false;
  bool hidden_ = false;  // the notice shows instead of the screen
  winsize shown_size_ = {};
};

// The terminal's signals, acted on outside their handlers: a stop puts the
// terminal back first; a continue puts the program's modes back and, in the
// foreground, redraws, as a resize does.
void ActOnTerminalSignals() {
  unsigned signals = TakeTerminalSignals();
  if (signals & kTerminalStop) {
    if (g_output) g_output->Suspend();
    if (g_raw_active) ::tcsetattr(0, TCSANOW, &g_original_modes);
    StopAsSigtstp();
    signals |= kTerminalContinue | TakeTerminalSignals();
  }
  if (signals & kTerminalContinue) {
    if (g_raw_active) ::tcsetattr(0, TCSANOW, &g_raw_modes);
    if (g_output && InForeground()) g_output->Repaint();
  }
  if ((signals & kTerminalResize) && g_output && InForeground()) g_output->Repaint();
}

// A wait woke for a terminal signal: a redraw must not wait for a key.
void OnWake() {
  ActOnTerminalSignals();
  if (g_output) g_output->SendBatch();
}

class TerminalInput : public KeyInput {
 public:
  TerminalInput() {
    AddSignalCleanup(RestoreFromSignal);
    WatchTerminalSignals();
  }
  ~TerminalInput() override {
    Restore();
    UnwatchTerminalSignals();
  }

  int ReadByte() override {
    if (pos_ < keys_.size()) return static_cast<unsigned char>(keys_[pos_++]);
    keys_.clear();
    pos_ = 0;
    TakeKeys();
    while (keys_.empty()) {
      // Each byte restarts the wait for the next.
      unsigned char buf[256];
      int n = ReadInputBytes(buf, sizeof buf, KeyWaitMs(decoder_), OnWake);
      if (n < 0) return -1;  // Break, or the terminal went away
      if (n == 0) KeyTimeout(decoder_, keys_);
      for (int i = 0; i < n; ++i) KeyFeed(decoder_, buf[i], keys_);
    }
    return static_cast<unsigned char>(keys_[pos_++]);
  }

  void TakeKeys() override {
    if (!entered_) EnterRawMode();
  }

  void Restore() override {
    if (!g_raw_active) return;
    g_raw_active = 0;
    ::tcsetattr(0, TCSANOW, &g_original_modes);
  }

 private:
  void EnterRawMode() {
    entered_ = true;
    termios original;
    if (::tcgetattr(0, &original) != 0) return;
    decoder_.erase = original.c_cc[VERASE];
    decoder_.ascii = !LocaleIsUtf8();
    decoder_.charset = LocaleCharset();
    g_original_modes = original;
    termios raw = RawMode(original);
    // Typed-ahead keys are kept; the terminal echoed them, perhaps over the
    // screen.
    if (::tcsetattr(0, TCSANOW, &raw) == 0) {
      g_raw_modes = raw;
      g_raw_active = 1;
      if (InputWaiting(0) && g_output) g_output->Repaint();
    }
  }

  KeyDecoder decoder_;
  std::string keys_;
  size_t pos_ = 0;
  bool entered_ = false;
};

}  // namespace

std::unique_ptr<ConsoleOutput> MakeTerminalOutput(const TerminalCaps& caps) {
  return std::make_unique<TerminalOutput>(caps);
}
std::unique_ptr<KeyInput> MakeTerminalInput() { return std::make_unique<TerminalInput>(); }

std::string SmallScreenNotice(int columns, int rows) {
  return "needs a terminal of 80x25 or more; this one is " + std::to_string(columns) + "x" +
         std::to_string(rows);
}

int WriteTextToStandardOutput(std::string_view utf8, bool (*give_up)()) { return WriteAll(1, utf8, give_up); }
