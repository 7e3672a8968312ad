// The preview command: which bulletins, read through the file layer,
// rendered, and written to standard output or to the page.
#include "preview/preview.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "preview/html_page.h"
#include "preview/preview_args.h"
#include "preview/preview_text.h"
#include "preview/render.h"
#include "settings/settings_file.h"
#include "shell/environment.h"
#include "shell/files.h"
#include "shell/host.h"
#include "shell/run_error.h"
#include "shell/signals.h"
#include "shell/terminal_caps.h"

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

ShownBulletin Shown(const std::string& name) { return {name, RenderBulletin(ReadWholeFile(name))}; }

// Break (Ctrl-C, SIGTERM, SIGHUP) ends the preview as it ends every
// command, with nothing drawn on the console; a page not yet replaced
// stays as it was.
void CheckBreak() {
  if (BreakPending()) throw BreakEnd{};
}

// A reader that went away (a pager quit) is no failure; a full disk is.
// Break gives up a write that a reader who does not read holds up.
void WriteOutput(std::string_view bytes) {
  int err = WriteAll(1, bytes, BreakPending);
  if (err == EINTR) throw BreakEnd{};
  if (err == EPIPE) EndProcess(0);
  // Not a file: no folder goes before its name.
  if (err != 0) RunError(CodeForErrno(err, ""), std::string("standard output: ") + std::strerror(err));
  CheckBreak();
}

// Warnings are a diagnostic, like the console's output: they never fail.
void Warn(const ShownBulletin& b) { WriteAll(2, WrapWarnings(b)); }

}  // namespace

void RunPreview(const std::vector<std::string>& args) {
  PreviewRequest r = ParsePreviewArgs(args);
  if (!r.valid) {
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
      shown.push_back(Shown(name));
      Warn(shown.back());
    }
    page.Write(HtmlPage(shown));
    CheckBreak();
    page.Close();
    EndProcess(0);
  }
  bool colour = !r.plain && StandardOutputIsTerminal() && !NoColorRequested();
  for (size_t i = 0; i < names.size(); ++i) {
    // Each bulletin goes out, then its warnings, before the next is read.
    ShownBulletin b = Shown(names[i]);
    WriteOutput(ForStandardOutput((names.size() > 1 ? PreviewHeading(b.name, i == 0) : "") +
                                  PreviewRows(b.screen, colour)));
    Warn(b);
  }
  EndProcess(0);
}
