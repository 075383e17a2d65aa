#include "say.h"

#include "base/utf8/utf8.h"

namespace VornApp {
namespace {

Sink& sink() {
  static Sink chosen = [](const std::string&, Stays) {};
  return chosen;
}

}  // namespace

void sayTo(Sink chosen) { sink() = std::move(chosen); }
void say(const std::string& line, Stays stays) { sink()(utf8::without_controls(line), stays); }

}  // namespace VornApp
