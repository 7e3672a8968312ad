// Tests on a real terminal: a detached 80 x 25 tmux session on its own
// socket, keys sent to it, and the pane read back as a user sees it. Every
// wait is bounded; a session kills only its own server.
#pragma once

#include <functional>
#include <string>
#include <vector>

// A shell in a clean environment for a session: a UTF-8 locale and the
// terminal tmux is described by.
constexpr const char* kTestShell =
    "env -i PATH=/usr/bin:/bin TERM=screen LC_ALL=C.UTF-8 PS1='prompt$ ' sh -i";

// True when tmux can be run.
bool TmuxAvailable();

// The console probe, a test-only program (see console_probe.cc).
std::string ProbePath();

// A program run to its end with its output collected; killed after the
// timeout.
struct ToolRun {
  int status = -1;  // exit code, -1 when it did not exit normally
  std::string out;
};
ToolRun RunTool(const std::vector<std::string>& argv, int timeout_ms = 10000);

class TmuxSession {
 public:
  // Starts `command` (a shell command line) in `cwd`, in a new 80 x 25
  // session on a socket of its own, in a UTF-8 locale.
  TmuxSession(const std::string& command, const std::string& cwd);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool Started() const { return started_; }
  // Keys by tmux name ("Left", "S-F6", "M-q", "C-c", "BSpace", "Escape").
  void SendKeys(const std::vector<std::string>& keys);
  // Text typed as it is.
  void SendText(const std::string& text);
  // Bytes as a terminal sends them, any byte at all, in one burst.
  void SendBytes(const std::string& bytes);
  // The pane's 25 rows, trailing blanks removed, each ended by LF; with
  // `escapes` the colours as tmux writes them; with `history` the rows that
  // scrolled off the top before them; with `blanks` the trailing blanks
  // kept.
  std::string Capture(bool escapes = false, bool history = false, bool blanks = false);
  // The cursor as "x y", counted from 1.
  std::string Cursor();
  // Polls `ready` on the captured pane until it holds or `timeout_ms` pass.
  // Returns whether it held; `last` gets the last capture.
  bool WaitFor(const std::function<bool(const std::string&)>& ready, std::string* last = nullptr,
               bool escapes = false, int timeout_ms = 20000);
  bool WaitForText(const std::string& text, std::string* last = nullptr, int timeout_ms = 20000);
  // Waits until the pane's terminal is out of canonical mode (a program is
  // reading keys one at a time), so that keys sent next reach it as keys.
  bool WaitForRawMode(int timeout_ms = 20000);
  // The process id of the pane's command.
  int PanePid();
  // The process the pane's shell runs in the foreground, 0 when none.
  int CommandPid();
  // The pane's terminal modes as `stty -g` gives them.
  std::string TerminalModes();
  // The pane's terminal device.
  const std::string& Tty() const { return tty_; }
  // A tmux format of the pane ("#{wrap_flag}").
  std::string Format(const std::string& format);
  // Sets the window's size.
  void Resize(int columns, int rows);
  // Every byte the pane's programs write from now on is appended to `path`.
  void RecordOutput(const std::string& path);
  // Writes `bytes` to the pane's terminal as another program would (a
  // `write` message): behind the back of the program in the pane.
  bool WriteToTty(const std::string& bytes);

 private:
  std::string Tmux(const std::vector<std::string>& args);

  std::string socket_;
  std::string tty_;
  bool started_ = false;
};

// Sleeps a little between polls.
void PollPause();

// Waits until the file at `path` holds a whole line, as `stty -g >path` in
// the pane writes it: the shell makes the file before the command writes it.
bool WaitForLineInFile(const std::string& path, int timeout_ms = 20000);

// Waits until process `pid` is blocked writing to descriptor `fd`.
bool WaitForBlockedWrite(int pid, int fd, int timeout_ms = 20000);
// Waits until process `pid` is stopped (state T).
bool WaitForStopped(int pid, int timeout_ms = 20000);
// Waits until process `pid` is gone (reaped by its parent).
bool WaitForGone(int pid, int timeout_ms = 20000);
