// The argument forms of the preview, after "--preview": the options
// --plain and --html OUT in any order, before or after one FORM or PATH;
// "--" ends the options.
#pragma once

#include <string>
#include <vector>

struct PreviewRequest {
  bool valid = true;
  std::string error;  // why it is not valid, for standard error; may be empty
  bool plain = false;
  std::string html;  // OUT; empty for none
  std::string form;  // "ASC", "ANS" or "AVT", given in any case; empty for none
  std::string path;  // any bulletin file; empty for none
};

// FORM is ASC, ANS or AVT in any case; anything else is a PATH. Before
// "--", an argument that starts with "-" is an option: an unknown one
// makes the request invalid, naming it; after "--" every argument is a
// name. OUT is the argument after --html, a name that does not start
// with "-". An empty name, an option given twice or a second name makes
// the request invalid.
PreviewRequest ParsePreviewArgs(const std::vector<std::string>& args);

// The one-line usage, for standard error.
constexpr char kPreviewUsage[] =
    "usage: rororido --preview [--plain] [--html OUT] [--] [ASC | ANS | AVT | PATH]\n";
