// rororido --export FILE: the rows the bulletins would show, today's counts
// and the mail lines, as one JSON document (doc/export.schema.json) for a
// web page or another tool. Reads as a run does; writes only FILE.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RunState;

// The document of a run whose steps up to the writing are taken: the
// callers and the mail calls are pulled from its sources, as a writer
// pulls them. Text is code page 437 made UTF-8, with every byte a caller
// chose that JSON or a web page would read as markup escaped.
std::string ExportDocument(RunState& run);

// A record's clock as the document gives it: "2024-11-14T06:30:00", the
// BBS's wall clock with no zone.
std::string ExportClock(int32_t seconds);

// The arguments after "--export": FILE, or "-" for standard output. Never
// returns: 0 once FILE is whole; 1 and the usage on standard error for
// arguments that do not fit; 5 for a FILE that is the settings, the
// options, a bulletin or a BBS file, writing nothing; a run's run-time
// error otherwise, or Break, each leaving the old FILE as it was.
[[noreturn]] void RunExport(const std::vector<std::string>& args);
