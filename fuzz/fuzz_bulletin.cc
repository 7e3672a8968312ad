// Fuzz target: the bulletin run, with its record readers and all three
// writers, on arbitrary LASTON.DAT, HISTORY.DAT and LASTCALL.FD bytes (read
// in the layouts the files tell) and
// arbitrary settings lines 3 to 14 (lines 1 and 2 keep the run inside the
// scratch folder). The run ends well or with a run-time error of the BBS
// files or the settings; every bulletin is then its old content or, after
// a good end, the new one; no temporary file is left.
//
// Input: settings lines 3 on, LASTON.DAT, HISTORY.DAT and LASTCALL.FD as
// four parts.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "base/run_error.h"
#include "bulletin/run_bulletins.h"
#include "files/replacement.h"
#include "fuzz_support.h"

namespace {

const char* const kBulletins[] = {"OUT/LOGON1.ASC", "OUT/LOGON1.ANS", "OUT/LOGON1.AVT"};
constexpr char kOld[] = "old bulletin\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFolder();
  EmptyFuzzFolder();
  std::vector<std::string> parts = SplitParts(data, size, 4);
  mkdir("DATA", 0777);
  mkdir("OUT", 0777);
  mkdir("MAIL", 0777);
  WriteWhole("RORORIDO.CFG", "DATA\r\nOUT\\LOGON1\r\n" + parts[0]);
  WriteWhole("DATA/LASTON.DAT", parts[1]);
  WriteWhole("DATA/HISTORY.DAT", parts[2]);
  WriteWhole("MAIL/LASTCALL.FD", parts[3]);
  for (const char* b : kBulletins) WriteWhole(b, kOld);

  UseTestConsole("");
  Outcome o = RunToEnd([] { RunBulletins(); });
  bool good = o.kind == Outcome::kEnd && o.code == 0;
  if (!good) {
    if (o.kind != Outcome::kRunError) Broken("ended with kind %d code %d", o.kind, o.code);
    // The BBS files' and the settings' own failures: missing (2, 3: a
    // mail directory of the settings), read past the end, bad number.
    if (o.code != 2 && o.code != 3 && o.code != 5 && o.code != 100 && o.code != 106)
      Broken("run-time error %d: %s", o.code, o.detail.c_str());
  }
  for (const char* b : kBulletins) {
    bool missing = false;
    std::string now = ReadWhole(b, &missing);
    if (missing) Broken("%s is gone", b);
    if (!good && now != kOld) Broken("%s changed by a failed run", b);
    if (good && (now == kOld || now.size() < 2 || now.substr(now.size() - 2) != "\r\n"))
      Broken("%s is not a whole new bulletin", b);
  }
  if (!NamesStartingWith(FuzzFolder() + "/OUT", kTemporaryPrefix).empty()) Broken("a temporary file is left");
  return 0;
}
