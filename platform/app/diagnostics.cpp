/*
 * Answers the diagnostics command: the handler turns the typed name into a path, asks the model
 * for the report and, in the callback, shows it as a page or has it written to that path. The
 * writing runs in the background, and the sentence it returns is said on the main queue.
 */
#include "diagnostics.h"

#include "base/files/files.h"
#include "vornkit/app_model/app_model.h"
#include "vornkit/core_link/core_locator.h"
#include "vornkit/diagnostics/diagnostics_model.h"
#include "vornshared/words/localized.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace VornApp {

using VornShared::L;

// With home /home/me, "~/a.txt" and "a.txt" both give /home/me/a.txt. Another user's "~bob/a.txt"
// is not expanded: it counts as a relative name and gives /home/me/~bob/a.txt.
std::filesystem::path reportFile(const std::string& name, const std::filesystem::path& home) {
  if (name == "~") return home;
  if (name.starts_with("~/")) return home / name.substr(2);
  std::filesystem::path path(name);
  return path.is_absolute() ? path : home / path;
}

std::string writeReport(const std::filesystem::path& file, const std::string& report) {
  files::Fd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (out.get() < 0) {
    if (errno == EEXIST)
      return L("%@ is already there: nothing was written. Name a new file for the report.", {file.string()});
    return L("Couldn't write %@: %@. Nothing was saved.", {file.string(), std::strerror(errno)});
  }
  // One write may take only part of the text, so the loop goes on with what is left. An
  // interrupted call is tried again, and a write of zero bytes is reported as a full disk instead
  // of looping forever.
  for (std::string_view left = report; !left.empty();) {
    auto wrote = ::write(out.get(), left.data(), left.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // The reason is taken before the unlink, which may change errno. Removing the partial file
      // also lets the same name be used again, since O_EXCL refuses one that exists.
      auto why = std::strerror(wrote < 0 ? errno : ENOSPC);
      ::unlink(file.c_str());
      return L("Couldn't write %@: %@. Nothing was saved.", {file.string(), why});
    }
    left.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return L("The diagnostics report is in %@: names and paths are left out, ready to paste.", {file.string()});
}

namespace {

std::vector<Line> reportLines(const std::string& report) {
  std::vector<Line> out;
  std::istringstream lines(report);
  // The first line is a heading whatever it holds, because out is still empty then; later lines
  // are headings only when they end with a colon.
  for (std::string line; std::getline(lines, line);)
    out.push_back({line, out.empty() || line.ends_with(':') ? Line::Look::heading : Line::Look::plain});
  return out;
}

void diagnostics(Commands& c, Words& words) {
  auto name = rest(words);
  const int phones = c.phone ? static_cast<int>(c.phone->devices().get().size()) : 0;
  auto& model = c.port.model();
  auto file = reportFile(name, VornKit::CoreLocator::homeFolder(VornShared::processEnvironment()));
  model.diagnosticsModel().diagnostics(
      phones, model.clock()->wall(), [weak = model.weak_from_this(), name, file](std::string report) {
        if (name.empty()) return showPage(reportLines(report));
        // The callback holds the model weakly, so a report that arrives after the model is gone is
        // dropped without writing.
        auto model = weak.lock();
        if (!model) return;
        model->background().run([file, report = std::move(report)] { return writeReport(file, report); },
                                model->mainQueue(), [](const std::string& said) { say(said); });
      });
}

const Command kDiagnostics[] = {
    {"diagnostics", "[file]", "the diagnostics report, safe to paste: shown, or written to the file", diagnostics},
};

}  // namespace

std::span<const Command> diagnosticsCommands() { return kDiagnostics; }

}  // namespace VornApp
