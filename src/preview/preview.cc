// The preview command: which bulletins, read through the file layer,
// rendered, and written to standard output or to the page.
#include "preview/preview.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "base/environment.h"
#include "base/host.h"
#include "base/run_error.h"
#include "base/signals.h"
#include "console/caps.h"
#include "console/console.h"
#include "console/terminal.h"
#include "files/files.h"
#include "preview/html_page.h"
#include "preview/preview_args.h"
#include "preview/preview_text.h"
#include "preview/render.h"
#include "settings/settings_file.h"

namespace {

constexpr const char* kForms[] = {"ASC", "ANS", "AVT"};

std::vector<std::string> BulletinNames(const PreviewRequest& r) {
  if (!r.path.empty()) return {r.path};
  std::string base = ReadSettings().BulletinName;
  if (!r.form.empty()) return {base + "." + r.form};
  std::vector<std::string> names;
  for (const char* form : kForms) names.push_back(base + "." + form);
  return names;
}

// Break (Ctrl-C, SIGTERM, SIGHUP) ends the preview as it ends every
// command, with nothing drawn on the console; a page not yet replaced
// stays as it was.
void StopIfBroken() {
  if (BreakPending()) throw BreakEnd{};
}

// Read a buffer at a time, so that a bulletin of any size takes no more
// memory than the rows the preview keeps; the read sees Break between
// buffers.
ShownBulletin Shown(const std::string& name, bool typed) {
  Rendering r;
  r.avatar = IsAvatarName(name);
  ReadFileInPieces(name, [&](std::string_view piece) { RenderPiece(r, piece); });
  FinishRendering(r);
  return {name, std::move(r.screen), typed};
}

// A reader that went away (a pager quit) is no failure; a full disk is.
// Break gives up a write that a reader who does not read holds up.
void WriteOutput(std::string_view bytes) {
  int err = WriteTextToStandardOutput(bytes, BreakPending);
  if (err == EINTR) throw BreakEnd{};
  if (err == EPIPE) EndProcess(0);
  // Not a file: no folder goes before its name.
  if (err != 0) RunError(CodeForErrno(err, ""), std::string("standard output: ") + std::strerror(err));
  StopIfBroken();
}

std::string NarrowTerminalNote(int columns) {
  return "rororido: this terminal is " + std::to_string(columns) + " columns wide: rows of 80 wrap here\n";
}

// Colour where the console would send it: a terminal whose description has
// 8 colours or more (none on vt100, xterm-mono, dumb or without TERM).
bool TerminalHasColours() {
  TerminalDescription d = DescribeTerminal();
  return d.kind != TerminalDescription::kUnsuitable && d.caps.colours;
}

// Warnings are a diagnostic, like the console's output: they never fail.
void Warn(const ShownBulletin& b) { WriteAll(2, LeftOutNote(b) + WrapWarnings(b)); }

}  // namespace

void RunPreview(const std::vector<std::string>& args) {
  ConsoleQuietBreak();
  PreviewRequest r = ParsePreviewArgs(args);
  if (!r.valid) {
    if (!r.error.empty()) WriteAll(2, "rororido: " + EscapeForLog(r.error) + "\n");
    WriteAll(2, kPreviewUsage);
    EndProcess(1);
  }
  std::vector<std::string> names = BulletinNames(r);
  if (!r.html.empty()) {
    TextFile page;
    page.Assign(r.html);
    page.Create();  // a page that cannot be written fails before any bulletin is read
    std::vector<ShownBulletin> shown;
    for (const std::string& name : names) {
      shown.push_back(Shown(name, !r.path.empty()));
      Warn(shown.back());
    }
    // The program's own bulletins, or the file named.
    page.Write(HtmlPage(shown, r.path.empty() ? "Last callers" : ShownName(shown[0])));
    StopIfBroken();
    page.Commit();
    EndProcess(0);
  }
  bool terminal = StandardOutputIsTerminal();
  bool colour = !r.plain && terminal && !NoColorRequested() && TerminalHasColours();
  for (size_t i = 0; i < names.size(); ++i) {
    // Each bulletin goes out, then its warnings, before the next is read.
    ShownBulletin b = Shown(names[i], !r.path.empty());
    WriteOutput(ForStandardOutput((names.size() > 1 ? PreviewHeading(b.name, i == 0) : "") +
                                  PreviewRows(b.screen, colour)));
    Warn(b);
  }
  int columns = terminal ? StandardOutputColumns() : 0;
  if (columns > 0 && columns < kCallerColumns) WriteAll(2, NarrowTerminalNote(columns));
  EndProcess(0);
}
