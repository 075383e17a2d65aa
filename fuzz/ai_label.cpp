// The AI service's label reply: any bytes give a rating or none, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "risk_model/risk_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto said = risk::model::read_answer(std::string_view(reinterpret_cast<const char*>(data), size));
  if (said && said->reason.empty()) __builtin_trap();
  return 0;
}
