// The test doubles live on the testing side: the program ships without
// them (their names would show in its symbols).
#include "testing/console.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/support.h"

namespace {

TEST(TestConsoleTest, TheProgramHoldsNoTestDouble) {
  const std::string program = ReadFileBytes(BinaryPath());
  ASSERT_NE(program.find("ConsoleSetBackends"), std::string::npos)
      << "the program's symbols are needed to look for the doubles";
  for (const char* name : {"SilentOutput", "ScriptedInput", "UseTestConsole", "HostFault"})
    EXPECT_EQ(program.find(name), std::string::npos) << name << " is in the program";
}

}  // namespace
