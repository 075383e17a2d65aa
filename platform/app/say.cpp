#include "say.h"

#include "common/utf8.h"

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
