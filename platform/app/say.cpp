/*
 * Keeps one sink for sentences and one for pages, which `sayTo` and `pageTo` replace; until then
 * text is dropped. Control codes are stripped before a sink is called, so sinks needn't do it.
 */
#include "say.h"

#include "base/utf8/utf8.h"

namespace VornApp {
namespace {

Sink& sink() {
  static Sink chosen = [](const std::string&, Stays) {};
  return chosen;
}

PageSink& pageSink() {
  static PageSink chosen = [](const std::vector<Line>&) {};
  return chosen;
}

}  // namespace

void sayTo(Sink chosen) { sink() = std::move(chosen); }
void say(const std::string& line, Stays stays) { sink()(utf8::without_controls(line), stays); }

void pageTo(PageSink chosen) { pageSink() = std::move(chosen); }
void showPage(std::vector<Line> lines) {
  for (auto& line : lines) line.text = utf8::without_controls(line.text);
  pageSink()(lines);
}

}  // namespace VornApp
