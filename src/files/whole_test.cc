// ReadWholeFile and ReadFileInPieces on a real file system: every byte,
// the names mapped like every other, the failures of the layer's own open
// and read, and a reader of pieces that gives up.
#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "files/files.h"
#include "testing/host_fault.h"
#include "testing/support.h"

namespace {

TEST(ReadWholeFileTest, EveryByteOfAnyFile) {
  ScratchDir dir;
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Larger than one buffer of the layer, with a 1A, a NUL and CR LF on the way.
  std::string big;
  while (big.size() < 200000) big += all + "\r\n";
  ASSERT_EQ(mkdir("MISC", 0777), 0);
  struct {
    const char* name;
    std::string bytes;
    const char* read_as;
  } cases[] = {
      {"empty", "", "empty"},
      {"MISC/LOGON1.ANS", all, "MISC\\LOGON1.ANS"},
      {"big.ans", big, "./big.ans"},
      {"MISC/lower.avt", "\x16\x01\x0F" "x\x1A" "after", "misc\\LOWER.AVT"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(c.name, c.bytes);
    std::string got;
    Ending e = RunCommand([&] { got = ReadWholeFile(c.read_as); });
    EXPECT_EQ(e.kind, Ending::kReturned) << c.read_as << ": " << e.detail;
    EXPECT_TRUE(got == c.bytes) << c.read_as << ": " << got.size() << " bytes";
  }
}

TEST(ReadWholeFileTest, FailuresEndWithTheirCodesNamingTheFile) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("DIR", 0777), 0);
  WriteFileBytes("file", "x");
  WriteFileBytes("three", std::string(100000, 't'));
  struct {
    const char* name;
    int code;
    const char* detail;
  } cases[] = {
      {"missing.ans", 2, "missing.ans: "},
      {"nowhere\\x.ans", 3, "nowhere/x.ans: "},
      {"file/x.ans", 3, "file/x.ans: "},
      {"DIR", 5, "DIR: not a regular file"},
  };
  for (const auto& c : cases) {
    Ending e = RunCommand([&] { ReadWholeFile(c.name); });
    EXPECT_EQ(e.kind, Ending::kRunError) << c.name;
    EXPECT_EQ(e.code, c.code) << c.name;
    EXPECT_EQ(e.detail.rfind(dir / c.detail, 0), 0u) << e.detail;
  }
  Ending nul = RunCommand([] { ReadWholeFile(std::string_view("a\0b", 3)); });
  EXPECT_EQ(nul.code, 3);
  EXPECT_NE(nul.detail.find("NUL"), std::string::npos) << nul.detail;

  // A read that fails, the first or one after a whole buffer.
  for (int n : {1, 2}) {
    HostFault fault;
    fault.FailNth(HostCall::kRead, n, EIO);
    Ending e = RunCommand([] { ReadWholeFile("three"); });
    EXPECT_TRUE(fault.Fired()) << n;
    EXPECT_EQ(e.code, 162) << n;
    EXPECT_EQ(e.detail.rfind(dir / "three: ", 0), 0u) << e.detail;
  }
  // Interrupted reads are carried on.
  HostFault fault;
  fault.FailNth(HostCall::kRead, 1, EINTR);
  std::string got;
  Ending e = RunCommand([&] { got = ReadWholeFile("three"); });
  EXPECT_EQ(e.kind, Ending::kReturned) << e.detail;
  EXPECT_EQ(got, std::string(100000, 't'));
}

int OpenDescriptors() { return static_cast<int>(ListDir("/proc/self/fd").size()); }

TEST(ReadFileInPiecesTest, BuffersInOrderAndTheFileClosedWhateverTheReaderDoes) {
  ScratchDir dir;
  std::string bytes;
  for (int i = 0; bytes.size() < 3 * 65536 + 100; ++i) bytes += static_cast<char>(i * 7 % 251);
  struct {
    const char* name;
    size_t size;
    std::vector<size_t> pieces;
  } cases[] = {
      {"empty", 0, {}},
      {"one short buffer", 100, {100}},
      {"one whole buffer", 65536, {65536}},
      {"three and a bit", 3 * 65536 + 100, {65536, 65536, 65536, 100}},
  };
  for (const auto& c : cases) {
    WriteFileBytes(c.name, bytes.substr(0, c.size));
    std::vector<size_t> sizes;
    std::string got;
    Ending e = RunCommand([&] {
      ReadFileInPieces(c.name, [&](std::string_view piece) {
        sizes.push_back(piece.size());
        got += piece;
      });
    });
    EXPECT_EQ(e.kind, Ending::kReturned) << c.name << ": " << e.detail;
    EXPECT_EQ(sizes, c.pieces) << c.name;
    EXPECT_TRUE(got == bytes.substr(0, c.size)) << c.name;
  }
  // A reader that gives up part way (Break) leaves no descriptor open.
  int before = OpenDescriptors();
  int seen = 0;
  Ending e = RunCommand([&] {
    ReadFileInPieces("three and a bit", [&](std::string_view) {
      if (++seen == 2) throw BreakEnd{};
    });
  });
  EXPECT_EQ(e.kind, Ending::kBreak);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
