// The preview's argument forms: each one that fits, and each that does not.
#include "preview/preview_args.h"

#include <gtest/gtest.h>

namespace {

// Runs ParsePreviewArgs over a table of argument lists and compares the fields of the request with
// those expected. Rows that must be refused give only the arguments and false; their other fields
// stay empty and are not compared, though an error text is required. The second test checks the
// wording for unknown options, which has to repeat the option exactly as it was typed.
TEST(PreviewArgsTest, Forms) {
  struct {
    std::vector<std::string> args;
    bool valid;
    bool plain;
    std::string html, form, path;
  } cases[] = {
      {{}, true, false, "", "", ""},
      {{"ANS"}, true, false, "", "ANS", ""},
      {{"asc"}, true, false, "", "ASC", ""},
      {{"aVt"}, true, false, "", "AVT", ""},
      {{"./ans"}, true, false, "", "", "./ans"},
      {{"ANSI"}, true, false, "", "", "ANSI"},
      {{"MISC\\LOGON1.ANS"}, true, false, "", "", "MISC\\LOGON1.ANS"},
      {{"--plain"}, true, true, "", "", ""},
      {{"--plain", "avt"}, true, true, "", "AVT", ""},
      {{"--html", "page.html"}, true, false, "page.html", "", ""},
      {{"--html", "page.html", "ANS"}, true, false, "page.html", "ANS", ""},
      {{"--plain", "--html", "p", "/srv/bbs/x.ans"}, true, true, "p", "", "/srv/bbs/x.ans"},
      // Options in any order, before or after the name.
      {{"ANS", "--plain"}, true, true, "", "ANS", ""},
      {{"--html", "p", "--plain"}, true, true, "p", "", ""},
      {{"x.ans", "--html", "p"}, true, false, "p", "", "x.ans"},
      {{"--plain", "ans", "--html", "p"}, true, true, "p", "ANS", ""},
      // "--" ends the options: a file named like one can be previewed.
      {{"--", "--plain"}, true, false, "", "", "--plain"},
      {{"--plain", "--", "-"}, true, true, "", "", "-"},
      {{"--", "asc"}, true, false, "", "ASC", ""},
      // Unknown options, a missing OUT, a second target, an option twice.
      {{"--plain", "--plain"}, false},
      {{"--html", "a", "--html", "b"}, false},
      {{"--", "a", "b"}, false},
      {{"--", ""}, false},
      {{"--html"}, false},
      {{"--html", "--plain"}, false},
      {{"--html", ""}, false},
      {{"--html", "-"}, false},
      {{"ASC", "ANS"}, false},
      {{"a", "b"}, false},
      {{"--PLAIN"}, false},
      {{"--help"}, false},
      {{"-"}, false},
      {{""}, false},
  };
  for (const auto& c : cases) {
    // The arguments in brackets name the failing row, and make an empty argument visible as "[]".
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    PreviewRequest r = ParsePreviewArgs(c.args);
    EXPECT_EQ(r.valid, c.valid) << shown;
    if (!c.valid) {
      EXPECT_NE(r.error, "") << shown;
    }
    // A refused request carries no plain, html, form or path worth comparing.
    if (!c.valid) continue;
    EXPECT_EQ(r.plain, c.plain) << shown;
    EXPECT_EQ(r.html, c.html) << shown;
    EXPECT_EQ(r.form, c.form) << shown;
    EXPECT_EQ(r.path, c.path) << shown;
  }
}

TEST(PreviewArgsTest, AnUnknownOptionNamesItself) {
  // "--html=p" is here because OUT must be an argument of its own; joined with "=" it matches no
  // option.
  for (const char* option : {"--bogus", "-", "--PLAIN", "-p", "--html=p"}) {
    // "ANS" comes first to show that an option is still recognised after a name.
    PreviewRequest r = ParsePreviewArgs({"ANS", option});
    EXPECT_FALSE(r.valid) << option;
    EXPECT_EQ(r.error, std::string("unrecognised option '") + option + "'");
  }
}

}  // namespace
