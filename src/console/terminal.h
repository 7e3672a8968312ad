// The terminal backend: the screen model mirrored onto a terminal (the
// bytes come from console/render.h, which lists every sequence), raw key
// input through the key decoder, and the terminal put back as it was at
// every exit, a fatal signal included.
//
// One header for both hosts: terminal.cc realises it on a Linux terminal,
// terminal_win.cc on the Windows console.
#pragma once

#ifndef _WIN32
#include <termios.h>
#endif

#include <memory>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/caps.h"

// The output backend for a terminal on standard output that can do `caps`.
std::unique_ptr<ConsoleOutput> MakeTerminalOutput(const TerminalCaps& caps);
// The input backend for a terminal on standard input. The terminal's modes
// are changed at the first ReadByte or TakeKeys, not before.
std::unique_ptr<KeyInput> MakeTerminalInput();

// The notice a screen below 80 x 25 shows instead of the screens.
std::string SmallScreenNotice(int columns, int rows);

// Writes UTF-8 text with SGR colours (the preview's) to standard output, as
// WriteAll does: 0, or the errno; `give_up` as there. On Linux the bytes as
// they are; on Windows a console takes them in UTF-16 through
// WriteConsoleW, the colours as VT sequences where it acts on them, else
// as its own attributes (console/console_colours.h); a file or a pipe
// takes the bytes.
int WriteTextToStandardOutput(std::string_view utf8, bool (*give_up)());

#ifndef _WIN32
// The terminal modes of a key read: no echo, no line editing, no flow
// control, no CR/LF mapping; Ctrl-C still interrupts, Ctrl-Z and Ctrl-\ are
// keys.
termios RawMode(const termios& original);
#endif
