#include "say.h"

#include "base/utf8/utf8.h"

namespace VornApp {
namespace {

Say& sink() {
  static Say chosen = [](const std::string&) {};
  return chosen;
}

}  // namespace

void sayTo(Say chosen) { sink() = std::move(chosen); }
void say(const std::string& line) { sink()(utf8::without_controls(line)); }

}  // namespace VornApp
