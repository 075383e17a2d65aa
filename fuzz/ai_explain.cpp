// The AI service's explain reply: any bytes give an explanation or none.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "explain_model/explain_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto said = explain::model::read_answer(std::string_view(reinterpret_cast<const char*>(data), size));
  if (said && (said->en.what.empty() || said->fr.what.empty())) __builtin_trap();
  return 0;
}
