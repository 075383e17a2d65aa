// The rule explainer reads the command lines agents ask to run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "explain_rules/explain_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  explain::rules::Step step = explain::rules::command_step(input);
  (void)step;
  explain::Explanation e{{"x.", std::nullopt}, {"x.", std::nullopt}, explain::Source::rules};
  (void)explain::rules::with_said(e, input);
  return 0;
}
