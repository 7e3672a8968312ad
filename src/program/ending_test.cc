// How a command run in-process ends: every kind of ending, with an
// unfinished replacement left behind each time.
#include "program/ending.h"

#include <new>

#include <gtest/gtest.h>

#include "files/files.h"
#include "testing/support.h"

namespace {

const Where kFailingPlace = Where::current();

TEST(EndingTest, EveryEndingIsCaughtAndRemovesTheTemporaryFiles) {
  struct Case {
    const char* what;
    void (*end)();
    Ending expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"returns", [] {}, {Ending::kReturned, 0, "", ""}},
           {"ends", [] { EndProcess(0); }, {Ending::kEnd, 0, "", ""}},
           {"ends with a code", [] { EndProcess(3); }, {Ending::kEnd, 3, "", ""}},
           {"fails", [] { RunError(101, "B.ASC: full", kFailingPlace); },
            {Ending::kRunError, 101, "B.ASC: full", RunErrorMessage(101, PlaceOf(kFailingPlace))}},
           {"is broken", [] { throw BreakEnd{}; }, {Ending::kBreak, 255, "", ""}},
           {"runs out of memory", [] { throw std::bad_alloc(); },
            {Ending::kRunError, 203, "out of memory", "Runtime error 203 at 0000:0000.\r\n"}},
       }) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFileBytes("B.ASC", "old");
    TextFile left;
    Ending e = EndingOf([&] {
      left.Assign("B.ASC");
      left.Create();
      left.Write("new");
      c.end();
    });
    EXPECT_EQ(e.kind, c.expected.kind);
    EXPECT_EQ(e.code, c.expected.code);
    EXPECT_EQ(e.detail, c.expected.detail);
    EXPECT_EQ(e.message, c.expected.message);
    EXPECT_EQ(ListDir("."), std::vector<std::string>{"B.ASC"});
    EXPECT_EQ(ReadFileBytes("B.ASC"), "old");
  }
}

// The notes of a run that fails explain the failure; a run that went well,
// or was broken, keeps them to itself. The plain notes come out whatever
// the ending, all in the order they were made.
TEST(EndingTest, NotesOfAFailureComeOnlyWithARunTimeError) {
  struct Case {
    const char* what;
    void (*end)();
    std::vector<std::string> notes;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"ends", [] { EndProcess(0); }, {"always one", "always two"}},
           {"returns", [] {}, {"always one", "always two"}},
           {"is broken", [] { throw BreakEnd{}; }, {"always one", "always two"}},
           {"is refused", [] { Refuse("no"); }, {"always one", "always two"}},
           {"fails", [] { RunError(100, "X: past the end"); },
            {"always one", "if it fails", "always two"}},
       }) {
    SCOPED_TRACE(c.what);
    Ending e = EndingOf([&] {
      NoteForStandardError("always one");
      NoteIfRunFails("if it fails");
      NoteForStandardError("always two");
      c.end();
    });
    EXPECT_EQ(e.notes, c.notes);
  }
  // Taken with the ending: the next command starts with none.
  EXPECT_EQ(EndingOf([] { RunError(100, "X"); }).notes, std::vector<std::string>{});
}

}  // namespace
