// The preview's argument forms.
#include "preview/preview_args.h"

namespace {

// Turns the argument list into one PreviewRequest in a single pass from left to right. The first
// argument that does not fit ends the pass through Invalid, which builds a fresh request, so
// nothing read before it is kept. Upper changes ASCII letters only, whatever the locale.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

PreviewRequest Invalid(std::string error = "") {
  return PreviewRequest{.valid = false, .error = std::move(error)};
}

}  // namespace

PreviewRequest ParsePreviewArgs(const std::vector<std::string>& args) {
  PreviewRequest r;
  bool options = true, plain_given = false, html_given = false, name_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--plain") {
      if (plain_given) return Invalid("--plain given twice");
      plain_given = r.plain = true;
    } else if (options && arg == "--html") {
      if (html_given) return Invalid("--html given twice");
      if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1][0] == '-')
        return Invalid("--html needs the name of the page");
      html_given = true;
      // Steps over OUT, so that the loop does not take it for a bulletin's name.
      r.html = args[++i];
    } else if (options && !arg.empty() && arg[0] == '-') {
      return Invalid("unrecognised option '" + arg + "'");
    } else {
      if (arg.empty()) return Invalid("an empty name");
      if (name_given) return Invalid("one bulletin at most: '" + arg + "'");
      name_given = true;
      std::string form = Upper(arg);
      // Only the copy is in upper case; a path keeps the case it was given in.
      if (form == "ASC" || form == "ANS" || form == "AVT") r.form = form;
      else r.path = arg;
    }
  }
  return r;
}
