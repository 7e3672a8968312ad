// The frame that opens every bulletin: six rows of 80 columns with the
// title and the column heads, drawn by one walk. What differs between the
// forms is a painter: the bytes of each colour step, of runs, of the title
// and of the frame's start and end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The colour steps of the grey frame with its raised look: white upper-left
// edges, black lower-right ones, a red title and yellow heads. Each names
// the place it is drawn at, because ANSI spells one colour differently by
// what the step before has already set.
enum FrameColour {
  kFrameStart,       // grey ground, white edge: the frame's first colour
  kWhiteEdge,
  kBlackEdge,        // grey ground again, black edge
  kBlackAfterTitle,  // black edge, the ground left as the title set it
  kRedTitle,
  kYellowHead,
  kWhiteAfterHead,
  kFrameColourCount,
};

struct FramePainter {
  std::string_view open;  // before the first row (a clear screen)
  std::string_view colours[kFrameColourCount];  // empty where none is drawn
  std::string_view title;
  // A run of one byte longer than this is written as {19}, the byte and
  // the count; a shorter one as the bytes themselves.
  size_t longest_literal_run;
  std::string_view close;  // after the last row
};

// .ASC: the bare box characters, 480 bytes. .ANS: ANSI escape sequences,
// 878 bytes. .AVT: Avatar codes, 305 bytes.
extern const FramePainter kPlainPainter;
extern const FramePainter kAnsiPainter;
extern const FramePainter kAvatarPainter;

// The frame's bytes, without a line end.
std::string DrawFrame(const FramePainter& painter);
