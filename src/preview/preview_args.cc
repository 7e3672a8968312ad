// The preview's argument forms.
#include "preview/preview_args.h"

namespace {

bool IsName(const std::string& arg) { return !arg.empty() && arg[0] != '-'; }

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

}  // namespace

PreviewRequest ParsePreviewArgs(const std::vector<std::string>& args) {
  PreviewRequest r;
  size_t i = 0;
  if (i < args.size() && args[i] == "--plain") {
    r.plain = true;
    ++i;
  }
  if (i < args.size() && args[i] == "--html") {
    if (i + 1 >= args.size() || !IsName(args[i + 1])) return PreviewRequest{.valid = false};
    r.html = args[i + 1];
    i += 2;
  }
  if (i < args.size()) {
    if (!IsName(args[i])) return PreviewRequest{.valid = false};
    std::string form = Upper(args[i]);
    if (form == "ASC" || form == "ANS" || form == "AVT") r.form = form;
    else r.path = args[i];
    ++i;
  }
  if (i < args.size()) return PreviewRequest{.valid = false};
  return r;
}
