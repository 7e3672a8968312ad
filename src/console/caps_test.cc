// The terminal's description: which terminfo entries get our sequences,
// which get no colours or no erases, and which cannot show the screens.
#include "console/caps.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(TerminalCapsTest, OnlyTheEcma48FormsOfTheFourCapabilitiesPass) {
  const char* cup = "\x1b[%i%p1%d;%p2%dH";
  const char* el = "\x1b[K";
  const char* csr = "\x1b[%i%p1%d;%p2%dr";
  const char* sgr0 = "\x1b(B\x1b[m";
  struct {
    const char* what;
    const char *cup, *el, *csr, *sgr0;
    bool ecma48;
  } cases[] = {
      {"xterm", cup, el, csr, sgr0, true},
      {"vt100, with padding", "\x1b[%i%p1%d;%p2%dH$<5>", "\x1b[K$<3>", csr, "\x1b[m\x0f$<2>", true},
      {"ansi's reset", cup, el, csr, "\x1b[0;10m", true},
      {"no cursor addressing", nullptr, el, csr, sgr0, false},
      {"adm3a's addressing", "\x1b=%p1%' '%+%c%p2%' '%+%c", el, csr, sgr0, false},
      {"columns first", "\x1b[%i%p2%d;%p1%dH", el, csr, sgr0, false},
      {"rows from 0", "\x1b[%p1%d;%p2%dH", el, csr, sgr0, false},
      {"no erase to the end of the row", cup, nullptr, csr, sgr0, false},
      {"another erase", cup, "\x1bK", csr, sgr0, false},
      {"no scroll region", cup, el, nullptr, sgr0, false},
      {"no reset", cup, el, csr, nullptr, false},
  };
  for (const auto& c : cases) EXPECT_EQ(SendsEcma48(c.cup, c.el, c.csr, c.sgr0), c.ecma48) << c.what;
}

// TERM set for one case, and put back.
class TermFor {
 public:
  explicit TermFor(const char* term) {
    if (const char* was = getenv("TERM")) was_ = was;
    if (term) setenv("TERM", term, 1);
    else unsetenv("TERM");
  }
  ~TermFor() {
    if (was_) setenv("TERM", was_->c_str(), 1);
    else unsetenv("TERM");
  }

 private:
  std::optional<std::string> was_;
};

TEST(TerminalCapsTest, TheDescriptionOfTerm) {
  using K = TerminalDescription;
  struct {
    const char* term;
    K::Kind kind;
    bool colours, bce;
  } cases[] = {
      {"xterm", K::kEcma48, true, true},
      {"xterm-256color", K::kEcma48, true, true},
      {"linux", K::kEcma48, true, true},
      {"screen", K::kEcma48, true, false},
      {"vt100", K::kEcma48, false, false},
      {"dumb", K::kUnsuitable, true, true},
      {"", K::kUnsuitable, true, true},
      {nullptr, K::kUnsuitable, true, true},
      {"no-such-terminal-here", K::kUnknown, true, true},
  };
  for (const auto& c : cases) {
    const char* name = c.term ? c.term : "(unset)";
    TermFor term(c.term);
    TerminalDescription d = DescribeTerminal();
    EXPECT_EQ(d.kind, c.kind) << name;
    EXPECT_EQ(d.term, c.term ? c.term : "") << name;
    if (c.kind != K::kEcma48) continue;
    EXPECT_EQ(d.caps.colours, c.colours) << name;
    EXPECT_EQ(d.caps.bce, c.bce) << name;
  }
}

}  // namespace
