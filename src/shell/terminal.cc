// The terminal backend's I/O: the renderer's bytes written to standard
// output, keys read in raw mode through the key decoder, and the terminal
// restored at the end or from a fatal signal.
#include "shell/terminal.h"

#include <signal.h>
#include <unistd.h>

#include <string>

#include "shell/break_wait.h"
#include "shell/host.h"
#include "shell/keys.h"
#include "shell/signals.h"
#include "shell/terminal_render.h"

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

void RestoreFromSignal() {
  std::string_view restore = TerminalSignalRestore(static_cast<TerminalChanged>(g_screen_state));
  if (!restore.empty()) {
    ssize_t ignored = ::write(1, restore.data(), restore.size());
    (void)ignored;
  }
  if (g_raw_active) ::tcsetattr(0, TCSANOW, &g_original_modes);
}

// Console writes never fail.
void WriteAll(std::string_view bytes) { ::WriteAll(1, bytes); }

class TerminalOutput : public ConsoleOutput {
 public:
  TerminalOutput() { AddSignalCleanup(RestoreFromSignal); }
  ~TerminalOutput() override {
    if (screen_) Finish(*screen_, {});
  }

  void Show(const Screen& screen, const ConsoleChange& change) override {
    if (finished_) return;
    screen_ = &screen;
    Send(TerminalRender(view_, screen, change));
  }

  void Bell() override {
    if (!finished_) WriteAll(kTerminalBell);
  }

  void Sleep(int ms) override {
    SyncCursor();
    SleepUnlessBreak(ms);
  }

  void Finish(const Screen& screen, std::string_view trailer) override {
    if (finished_) return;
    finished_ = true;
    WriteAll(TerminalFinish(view_, screen, trailer));
    g_screen_state = kTerminalUntouched;
  }

  void BeforeKey() override { SyncCursor(); }

  // Before the screen is taken the stream goes on from wherever the
  // terminal's cursor is, so only a taken screen is repositioned.
  void CursorMayHaveMoved() override {
    if (view_.taken) view_.cursor_known = false;
  }

 private:
  void SyncCursor() {
    if (!finished_ && screen_) Send(TerminalSyncCursor(view_, *screen_));
  }

  void Send(const std::string& bytes) {
    if (bytes.empty()) return;
    WriteAll(bytes);
    g_screen_state = TerminalChangedBy(view_);
  }

  TerminalView view_;
  const Screen* screen_ = nullptr;
  bool finished_ = false;
};

class TerminalInput : public KeyInput {
 public:
  TerminalInput() { AddSignalCleanup(RestoreFromSignal); }
  ~TerminalInput() override { Restore(); }

  int ReadByte() override {
    if (pos_ < keys_.size()) return static_cast<unsigned char>(keys_[pos_++]);
    keys_.clear();
    pos_ = 0;
    if (!entered_) EnterRawMode();
    while (keys_.empty()) {
      // Each byte restarts the wait for the next.
      unsigned char buf[256];
      int n = ReadInputBytes(buf, sizeof buf, KeyWaitMs(decoder_));
      if (n < 0) return -1;  // Break, or the terminal went away
      if (n == 0) KeyTimeout(decoder_, keys_);
      for (int i = 0; i < n; ++i) KeyFeed(decoder_, buf[i], keys_);
    }
    return static_cast<unsigned char>(keys_[pos_++]);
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
    g_original_modes = original;
    termios raw = RawMode(original);
    // Typed-ahead keys are kept.
    if (::tcsetattr(0, TCSANOW, &raw) == 0) g_raw_active = 1;
  }

  KeyDecoder decoder_;
  std::string keys_;
  size_t pos_ = 0;
  bool entered_ = false;
};

}  // namespace

std::unique_ptr<ConsoleOutput> MakeTerminalOutput() { return std::make_unique<TerminalOutput>(); }
std::unique_ptr<KeyInput> MakeTerminalInput() { return std::make_unique<TerminalInput>(); }
