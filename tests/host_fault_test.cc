// Every host call of a bulletin run, an editor save and a conversion fails
// in turn through the fault seam, with each errno a disk can give, and is
// interrupted or written short: each run ends with that errno's code (or
// succeeds, where the call is retried), every file is its old content or
// its complete new one, and no temporary file is left.
#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

#include "bulletin/run_bulletins.h"
#include "settings/converter.h"
#include "settings/editor.h"
#include "testing/fault_fixture.h"
#include "testing/host_fault.h"

namespace {

struct Job {
  const char* name;
  std::function<void()> setup;  // in the scratch folder
  std::function<void()> command;
  std::string keys;
  std::vector<std::string> files;  // each must stay old or become new
};

std::vector<Job> Jobs() {
  std::vector<std::string> bulletins_and_settings = kBulletinFiles;
  bulletins_and_settings.push_back(kSettingsPath);
  return {
      {"bulletin run with mail lines",
       [] {
         TestBbs bbs;
         bbs.settings.MailerDir = "MAILER";
         WriteBbsWithOldBulletins(bbs);
       },
       [] { RunBulletins(); }, "", bulletins_and_settings},
      {"editor save", [] { TestBbs().Write(); }, [] { ConfigureSettings(); }, "C\b\b07\rq",
       {kSettingsPath}},
      {"conversion",
       [] {
         std::vector<std::string> old = SettingLines(TestSettings());
         old.resize(12);
         WriteFileBytes(kSettingsPath, SettingsText(old));
       },
       [] { UpdateSettings(); }, "YNEWDATA\r", {kSettingsPath}},
  };
}

void PrintTo(const Job& job, std::ostream* os) { *os << job.name; }

struct Result {
  Ending ending;
  bool fired = false;
  int calls = 0;
  int writes = 0;
  std::map<std::string, std::string> files;
  std::vector<std::string> temporaries;
};

// One run of the job in a fresh folder; `fault` arms the seam.
Result RunJob(const Job& job, const std::function<void(HostFault&)>& fault) {
  ScratchDir dir;
  job.setup();
  Result r;
  {
    HostFault seam;
    fault(seam);
    UseTestConsole(job.keys);
    r.ending = RunCommand(job.command);
    r.fired = seam.Fired();
    r.calls = seam.Count(HostCall::kAny);
    r.writes = seam.Count(HostCall::kWrite);
  }
  r.files = Snapshot(job.files);
  r.temporaries = TemporaryFiles(".");
  for (const std::string& t : TemporaryFiles("MISC")) r.temporaries.push_back(t);
  return r;
}

class HostFaultTest : public ::testing::TestWithParam<Job> {
 protected:
  void SetUp() override {
    {
      ScratchDir dir;
      GetParam().setup();
      old_ = Snapshot(GetParam().files);
    }
    clean_ = RunJob(GetParam(), [](HostFault&) {});
    ASSERT_EQ(clean_.ending.kind, Ending::kEnd) << clean_.ending.detail;
    ASSERT_EQ(clean_.ending.code, 0);
    ASSERT_NE(clean_.files, old_);
  }

  std::map<std::string, std::string> old_;
  Result clean_;
};

TEST_P(HostFaultTest, EachFailingCallEndsWithItsCodeAndKeepsOldOrNewFiles) {
  struct Failure {
    int err;
    int code;
  };
  for (Failure f : {Failure{ENOSPC, 101}, Failure{EIO, 162}, Failure{EACCES, 5}}) {
    int errors = 0;
    for (int k = 1; k <= clean_.calls; ++k) {
      Result r = RunJob(GetParam(), [&](HostFault& s) { s.FailNth(HostCall::kAny, k, f.err); });
      SCOPED_TRACE("errno " + std::to_string(f.err) + ", call " + std::to_string(k) + " of " +
                   std::to_string(clean_.calls));
      ASSERT_TRUE(r.fired);
      EXPECT_EQ(r.temporaries, std::vector<std::string>{});
      if (r.ending.kind == Ending::kRunError) {
        ++errors;
        EXPECT_EQ(r.ending.code, f.code) << r.ending.detail;
        for (const auto& [file, content] : r.files)
          EXPECT_TRUE(content == old_[file] || content == clean_.files[file])
              << file << " is neither old nor new: " << content.size() << " bytes";
      } else {
        // A call whose failure changes nothing the run needs: the result
        // must then be the whole result.
        EXPECT_EQ(r.ending.kind, Ending::kEnd) << r.ending.detail;
        EXPECT_EQ(r.ending.code, 0);
        EXPECT_EQ(r.files, clean_.files);
      }
    }
    EXPECT_GT(errors, clean_.calls / 2) << "errno " << f.err;
  }
}

TEST_P(HostFaultTest, InterruptedCallsAndShortWritesAreCarriedOn) {
  for (int k = 1; k <= clean_.calls; ++k) {
    Result r = RunJob(GetParam(), [&](HostFault& s) { s.FailNth(HostCall::kAny, k, EINTR); });
    EXPECT_EQ(r.ending.kind, Ending::kEnd) << "EINTR at call " << k << ": " << r.ending.detail;
    EXPECT_EQ(r.files, clean_.files) << "EINTR at call " << k;
  }
  ASSERT_GT(clean_.writes, 0);
  for (int k = 1; k <= clean_.writes; ++k) {
    Result r = RunJob(GetParam(), [&](HostFault& s) { s.ShortWriteNth(k); });
    EXPECT_TRUE(r.fired);
    EXPECT_EQ(r.ending.kind, Ending::kEnd) << "short write " << k << ": " << r.ending.detail;
    EXPECT_EQ(r.files, clean_.files) << "short write " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, HostFaultTest, ::testing::ValuesIn(Jobs()),
                         [](const ::testing::TestParamInfo<Job>& param) {
                           return CaseName(param.param.name);
                         });

}  // namespace
