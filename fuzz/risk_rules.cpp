// A command line an agent asks to run, through the risk lexer and rules.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "risk/rules/assess.h"
#include "risk/rules/lex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)risk::rules::lex(text);
  risk::rules::Place place{.home = "/home/dev", .undo = {}, .folder = "/home/dev/app"};
  risk::rules::RuleState state;
  (void)risk::rules::assess_text(text, place, state);
  return 0;
}
