// rororido --preview: each bulletin as a caller's 80-column terminal shows
// it, on standard output or as a web page. Reads only; writes nothing but
// the page.
#pragma once

#include <string>
#include <vector>

// The arguments after "--preview". Never returns: ends with 0, with 1 and
// the usage on standard error for arguments that do not fit, or through
// RunError (a missing RORORIDO.CFG or bulletin is 2, naming it).
[[noreturn]] void RunPreview(const std::vector<std::string>& args);
