// The bulletin run's batches: before each step that may take a while the run
// has the console show what it drew, so that the step's progress row shows
// while the step works.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bulletin/run_bulletins.h"
#include "console/console.h"
#include "testing/bbs_fixture.h"

namespace {

// Records the rows that each Flush shows.
class FlushRecorder : public ConsoleOutput {
 public:
  explicit FlushRecorder(std::vector<std::string>* shown) : shown_(shown) {}
  void Flush() override { shown_->push_back(TrimmedRows(ConsoleScreen())); }
  void Finish(const Screen&, std::string_view) override {}

 private:
  std::vector<std::string>* shown_;
};

TEST(RunBatchesTest, EachStepsRowShowsWhileTheStepWorks) {
  ScratchDir dir;
  TestBbs().Write();
  std::vector<std::string> shown;
  ConsoleSetBackends(std::make_unique<FlushRecorder>(&shown), MakeScriptedInput(""));
  Ending e = RunCommand([] { RunBulletins(); });
  UseTestConsole();
  ASSERT_EQ(e.code, 0) << e.detail;
  const std::string reading = "\xFE Reading DATA\\LASTON.DAT :";
  const std::string writing = "\xFE Writing MISC\\LOGON1.";
  // Each step's row as it starts: the last row shown, without its "Done.".
  const std::vector<std::string> last_rows = {
      reading, writing + "ASC :", writing + "ANS :", writing + "AVT :"};
  ASSERT_EQ(shown.size(), last_rows.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    std::string rows = shown[i];
    rows.pop_back();
    EXPECT_EQ(rows.substr(rows.rfind('\n') + 1), last_rows[i]) << shown[i];
  }
}

}  // namespace
