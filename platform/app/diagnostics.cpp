#include "diagnostics.h"

#include "vornkit/diagnostics/diagnostics_model.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

namespace VornApp {

namespace {

std::vector<Line> reportLines(const std::string& report) {
  std::vector<Line> out;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);)
    out.push_back({line, out.empty() || line.ends_with(':') ? Line::Look::heading : Line::Look::plain});
  return out;
}

void diagnostics(Commands& c, Words& words) {
  auto file = rest(words);
  const int phones = c.phone ? static_cast<int>(c.phone->devices().get().size()) : 0;
  auto& model = c.port.model();
  model.diagnosticsModel().diagnostics(phones, model.clock()->wall(), [file](std::string report) {
    if (file.empty()) return showPage(reportLines(report));
    std::ofstream out(file, std::ios::trunc);
    if (!(out << report) || !out.flush()) return say(fmt::format("Couldn't write {}: nothing was saved.", file));
    say(fmt::format("The diagnostics report is in {}: names and paths are left out, ready to paste.", file));
  });
}

const Command kDiagnostics[] = {
    {"diagnostics", "[file]", "the diagnostics report, safe to paste: shown, or written to the file", diagnostics},
};

}  // namespace

std::span<const Command> diagnosticsCommands() { return kDiagnostics; }

}  // namespace VornApp
