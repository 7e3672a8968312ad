// The argument forms of the preview, after "--preview", in this order:
// [--plain] [--html OUT] [FORM | PATH].
#pragma once

#include <string>
#include <vector>

struct PreviewRequest {
  bool valid = true;
  bool plain = false;
  std::string html;  // OUT; empty for none
  std::string form;  // "ASC", "ANS" or "AVT", given in any case; empty for none
  std::string path;  // any bulletin file; empty for none
};

// FORM is ASC, ANS or AVT in any case; anything else is a PATH, except an
// argument that starts with "-" (an option out of order or unknown: a file
// of such a name is given as ./NAME) or is empty. OUT follows the same
// rule. Anything that does not fit makes the request invalid.
PreviewRequest ParsePreviewArgs(const std::vector<std::string>& args);

// The one-line usage, for standard error.
constexpr char kPreviewUsage[] = "usage: rororido --preview [--plain] [--html OUT] [ASC | ANS | AVT | PATH]\n";
