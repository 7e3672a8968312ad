// The test console: silent output, scripted keys.
#include "testing/console.h"

#include <utility>

#include "base/signals.h"

namespace {

class SilentOutput : public ConsoleOutput {
 public:
  void Finish(const Screen&, std::string_view) override {}
};

class ScriptedInput : public KeyInput {
 public:
  explicit ScriptedInput(std::string keys) : keys_(std::move(keys)) {}
  int ReadByte() override {
    if (BreakPending() || pos_ >= keys_.size()) return -1;
    return static_cast<unsigned char>(keys_[pos_++]);
  }
  void Restore() override {}

 private:
  std::string keys_;
  size_t pos_ = 0;
};

}  // namespace

std::unique_ptr<ConsoleOutput> MakeSilentOutput() { return std::make_unique<SilentOutput>(); }

std::unique_ptr<KeyInput> MakeScriptedInput(std::string keys) {
  return std::make_unique<ScriptedInput>(std::move(keys));
}

void UseTestConsole(std::string keys) {
  ClearBreak();
  ConsoleSetBackends(MakeSilentOutput(), MakeScriptedInput(std::move(keys)));
}

std::string ScreenRow(const Screen& screen, int row) {
  std::string bytes;
  for (const Cell& c : screen.cells[row - 1]) bytes += static_cast<char>(c.ch);
  return bytes;
}
