// The terminal's description: which terminfo entries get our sequences,
// which do without colours, erases, a scroll region, a reset or a wrap
// that can be turned off, and which cannot show the screens.
#include "console/caps.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "testing/terminal_emulator.h"

namespace {

// Only cursor addressing decides; each other capability is used where it is
// the form we send, and done without otherwise.
TEST(TerminalCapsTest, WhatAnEntrysCapabilitiesLetTheBackendSend) {
  const TerminfoEntry xterm{.cup = "\x1b[%i%p1%d;%p2%dH",
                            .el = "\x1b[K",
                            .csr = "\x1b[%i%p1%d;%p2%dr",
                            .sgr0 = "\x1b(B\x1b[m",
                            .rmam = "\x1b[?7l",
                            .setaf = "\x1b[3%p1%dm",
                            .colors = 8,
                            .am = true,
                            .xenl = true,
                            .bce = true};
  auto with = [&](auto change) {
    TerminfoEntry e = xterm;
    change(e);
    return e;
  };
  struct {
    const char* what;
    TerminfoEntry entry;
    bool suitable;
    TerminalCaps caps;
  } cases[] = {
      {"xterm", xterm, true, {}},
      {"vt100, with padding", with([](TerminfoEntry& e) {
         e.cup = "\x1b[%i%p1%d;%p2%dH$<5>";
         e.el = "\x1b[K$<3>";
         e.sgr0 = "\x1b[m\x0f$<2>";
       }),
       true, {}},
      {"ansi's reset", with([](TerminfoEntry& e) { e.sgr0 = "\x1b[0;10m"; }), true, {}},
      {"no cursor addressing", with([](TerminfoEntry& e) { e.cup = nullptr; }), false, {}},
      {"adm3a's addressing", with([](TerminfoEntry& e) { e.cup = "\x1b=%p1%' '%+%c%p2%' '%+%c"; }), false, {}},
      {"columns first", with([](TerminfoEntry& e) { e.cup = "\x1b[%i%p2%d;%p1%dH"; }), false, {}},
      {"rows from 0", with([](TerminfoEntry& e) { e.cup = "\x1b[%p1%d;%p2%dH"; }), false, {}},
      {"no erase to the end of the row", with([](TerminfoEntry& e) { e.el = nullptr; }), true,
       {.erase_line = false}},
      {"another erase", with([](TerminfoEntry& e) { e.el = "\x1b[m\x1b[K"; }), true, {.erase_line = false}},
      {"no scroll region", with([](TerminfoEntry& e) { e.csr = nullptr; }), true, {.scroll_region = false}},
      {"another scroll region", with([](TerminfoEntry& e) { e.csr = "\x1b[%p1%d;%p2%dr"; }), true,
       {.scroll_region = false}},
      {"no reset, colours", with([](TerminfoEntry& e) { e.sgr0 = nullptr; }), true, {}},
      {"no reset, no colours", with([](TerminfoEntry& e) { e.sgr0 = nullptr, e.colors = -1; }), true,
       {.colours = false, .reset = false}},
      {"fewer than 8 colours", with([](TerminfoEntry& e) { e.colors = 2; }), true, {.colours = false}},
      {"colours without setaf", with([](TerminfoEntry& e) { e.setaf = nullptr; }), true, {.colours = false}},
      {"no bce", with([](TerminfoEntry& e) { e.bce = false; }), true, {.bce = false}},
      {"wraps at once, can be told not to", with([](TerminfoEntry& e) { e.xenl = false; }), true,
       {.eager_wrap = true}},
      {"wraps at once and cannot be told not to", with([](TerminfoEntry& e) { e.xenl = false, e.rmam = nullptr; }),
       true, {.eager_wrap = true, .fixed_wrap = true}},
      {"no autowrap", with([](TerminfoEntry& e) { e.am = false, e.xenl = false, e.rmam = nullptr; }), true, {}},
  };
  for (const auto& c : cases) {
    TerminalCaps caps;
    EXPECT_EQ(CapsOfEntry(c.entry, caps), c.suitable) << c.what;
    if (!c.suitable) continue;
    EXPECT_EQ(caps.colours, c.caps.colours) << c.what;
    EXPECT_EQ(caps.bce, c.caps.bce) << c.what;
    EXPECT_EQ(caps.scroll_region, c.caps.scroll_region) << c.what;
    EXPECT_EQ(caps.erase_line, c.caps.erase_line) << c.what;
    EXPECT_EQ(caps.reset, c.caps.reset) << c.what;
    EXPECT_EQ(caps.eager_wrap, c.caps.eager_wrap) << c.what;
    EXPECT_EQ(caps.fixed_wrap, c.caps.fixed_wrap) << c.what;
  }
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

// The system's own entries: those with ECMA-48 cursor addressing are
// taken, whatever else they lack; ibm-pc, which has none, is not.
TEST(TerminalCapsTest, TheDescriptionOfTerm) {
  using K = TerminalDescription;
  struct {
    const char* term;
    K::Kind kind;
    bool colours = true, bce = true, region = true, erase = true, reset = true, fixed_wrap = false;
  } cases[] = {
      {"xterm", K::kEcma48},
      {"xterm-256color", K::kEcma48},
      {"linux", K::kEcma48},
      {"screen", K::kEcma48, true, false},
      {"vt100", K::kEcma48, false, false},
      {"ansi", K::kEcma48, true, false, false, true, true, true},
      {"pcansi", K::kEcma48, true, false, false, true, true, true},
      {"cygwin", K::kEcma48, true, false, false, true, true, true},
      {"ansi.sys", K::kEcma48, true, false, false, true, true, false},
      {"ansi-m", K::kEcma48, false, false, false, true, true, true},
      {"ansi80x25", K::kEcma48, true, true, false, true, true, true},
      {"ansi-nt", K::kEcma48, false, false, false, true, true, true},
      {"scoansi", K::kEcma48, true, true, false, false, true, false},
      {"cons25", K::kEcma48, true, true, false, true, true, true},
      {"sun", K::kEcma48, false, false, false, true, true, true},
      {"vt100-nav", K::kEcma48, false, false, true, true, false, false},
      {"ibm-pc", K::kUnsuitable},
      {"dumb", K::kUnsuitable},
      {"", K::kUnsuitable},
      {nullptr, K::kUnsuitable},
      {"no-such-terminal-here", K::kUnknown},
  };
  std::string missing;
  for (const auto& c : cases) {
    const char* name = c.term ? c.term : "(unset)";
    if (c.term && *c.term && c.kind != K::kUnknown && std::system(("infocmp " + std::string(c.term) +
                                                                   " >/dev/null 2>&1").c_str()) != 0) {
      missing += std::string(" ") + name;
      continue;
    }
    TermFor term(c.term);
    TerminalDescription d = DescribeTerminal();
    EXPECT_EQ(d.kind, c.kind) << name;
    EXPECT_EQ(d.term, c.term ? c.term : "") << name;
    if (c.kind != K::kEcma48) continue;
    EXPECT_EQ(d.caps.colours, c.colours) << name;
    EXPECT_EQ(d.caps.bce, c.bce) << name;
    EXPECT_EQ(d.caps.scroll_region, c.region) << name;
    EXPECT_EQ(d.caps.erase_line, c.erase) << name;
    EXPECT_EQ(d.caps.reset, c.reset) << name;
    EXPECT_EQ(d.caps.fixed_wrap, c.fixed_wrap) << name;
  }
  if (!missing.empty()) GTEST_SKIP() << "no terminfo entry here for" << missing << " (ncurses-term has them)";
}

// The kinds the renderer's tests draw for come from the system's entries.
TEST(TerminalCapsTest, EveryKindOfTerminalHasItsEntry) {
  std::string missing;
  for (const std::string& name : TerminalKindsMissing()) missing += " " + name;
  if (!missing.empty())
    GTEST_SKIP() << "the renderer's tests leave out" << missing << ": no terminfo entry (ncurses-term has them)";
}

}  // namespace
