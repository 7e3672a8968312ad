// A test-only program that drives the console through its operations so that
// tests can look at a real terminal: glyphs, colours, wrapping and scrolling,
// long values, and the key bytes that ReadKey gives.
//
//   console_probe glyphs|wrap|long DUMP   draws, writes the model to DUMP
//                                          (DUMP.cursor gets "x y"), then
//                                          waits for a key
//   console_probe keys                     shows each key as hex, one key a
//                                          row, until a plain "q"
//   console_probe stream                   writes a line without taking the
//                                          screen
//   console_probe echo DUMP ROW            draws rows with the cursor on ROW
//                                          and waits, reading no key, for
//                                          DUMP.go; then writes on, writes
//                                          the model to DUMP and waits for
//                                          DUMP.end
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/run_error.h"
#include "base/signals.h"
#include "console/console.h"
#include "program/ending.h"

namespace {

void Dump(const std::string& path) {
  const Screen& s = ConsoleScreen();
  // The cursor file first: a test that sees the dump can read both.
  std::ofstream(path + ".cursor") << s.x << ' ' << s.y << '\n';
  std::string tmp = path + ".tmp";
  std::ofstream(tmp, std::ios::binary) << ScreenText(s);
  std::rename(tmp.c_str(), path.c_str());
}

void Glyphs() {
  ClearScreen();
  for (int b = 0; b < 256; ++b) {
    MoveCursor(1 + 3 * (b & 15), 1 + (b >> 4));
    if (b == 0x07 || b == 0x08 || b == 0x0A || b == 0x0D) continue;  // these act
    WriteChar(static_cast<uint8_t>(b));
  }
  MoveCursor(1, 18);
  for (int c = 0; c < 16; ++c) {
    SetColor(c);
    char text[8];
    std::snprintf(text, sizeof text, "C%02d ", c);
    Write(text);
  }
  LineEnd();
  SetColor(140);
  Write("BLINK");
  SetColor(12);
  WriteLine(" STEADY");
  SetColor(7);
}

void Wrap() {
  ClearScreen();
  WriteLine("Row one");
  // 85 characters: the last five wrap onto row 3.
  Write(std::string(79, '-') + "|wrap!");
  LineEnd();
  MoveCursor(78, 10);
  Write("ABCDE");
  // Fill to the bottom and past it: the screen scrolls three rows.
  MoveCursor(1, 24);
  WriteLine("row 24");
  WriteLine("row 25");
  SetColor(14);
  Write("scrolled 1");
  LineEnd();
  Write(std::string(80, '=') + "scrolled 3");
  SetColor(7);
}

void Long() {
  ClearScreen();
  SetColor(15);
  WriteLine("Settings");
  LineEnd();
  LineEnd();
  for (int row = 4; row <= 6; ++row) {
    MoveCursor(1, row);
    SetColor(11);
    Write(std::string(1, static_cast<char>('A' + row - 4)) + ") Some setting");
  }
  // A value of 45 characters from column 36 ends in column 80.
  MoveCursor(36, 5);
  SetColor(14);
  Write("C:\\RG\\DATA\\A-VERY-LONG-FOLDER-NAME\\BULLETINS\\X");
  // A progress row with a 75-character path runs on into the next row.
  MoveCursor(1, 8);
  SetColor(140);
  WriteChar(0xFE);
  SetColor(10);
  Write(" Writing ");
  Write("C:\\RG\\MISC\\" + std::string(60, 'P') + "\\LASTON" + ".ASC : ");
  SetColor(12);
  WriteLine("Done.");
  SetColor(7);
  MoveCursor(40, 5);
}

void WaitForFile(const std::string& path) {
  while (access(path.c_str(), F_OK) != 0) {
    timespec t = {0, 20 * 1000000L};
    nanosleep(&t, nullptr);
  }
}

// While it waits the terminal is not in raw mode: it echoes what is typed.
void Echo(const std::string& dump, int row) {
  ClearScreen();
  SetColor(10);
  for (int y = 1; y < row; ++y) WriteLine("row " + std::to_string(y));
  Write("waiting: ");
  ConsoleFlush();
  WaitForFile(dump + ".go");
  // The batch starts where the cursor was: a relative move would do.
  SetColor(12);
  Write("done.");
  LineEnd();
  Write("next row");
  ConsoleFlush();
  Dump(dump);
  WaitForFile(dump + ".end");
}

void Keys() {
  ClearScreen();
  WriteLine("keys");
  int count = 0;
  for (;;) {
    uint8_t key = ReadKey();
    char text[32];
    if (key == 0) {
      uint8_t scan = ReadKey();
      std::snprintf(text, sizeof text, "%d: 00 %02X", ++count, scan);
    } else {
      if (key == 'q') break;
      std::snprintf(text, sizeof text, "%d: %02X", ++count, key);
    }
    WriteLine(text);
  }
}

void Probe(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  std::string dump = argc > 2 ? argv[2] : "";
  if (mode == "keys") {
    Keys();
    return;
  }
  if (mode == "stream") {
    WriteLine("plain stream");
    return;
  }
  if (mode == "echo") {
    Echo(dump, argc > 3 ? std::atoi(argv[3]) : 12);
    return;
  }
  if (mode == "glyphs") Glyphs();
  else if (mode == "wrap") Wrap();
  else if (mode == "long") Long();
  else {
    std::fprintf(stderr, "console_probe: unknown mode\n");
    EndProcess(2);
  }
  if (!dump.empty()) Dump(dump);
  ReadKey();
}

}  // namespace

int main(int argc, char** argv) {
  PrepareProcess();
  ConsoleInit();
  return FinishProcess(EndingOf([&] { Probe(argc, argv); }));
}
