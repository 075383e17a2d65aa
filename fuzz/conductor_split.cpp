// The AI service's split of a goal: any bytes are read or refused, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "conductor/model/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const conductor::model::Asked asked{
      .goal = "Fix the login page",
      .folders = {{"/home/me/app", "a project", true}, {"/tmp/x", "this", false}},
      .kinds = {"claude", "codex"}};
  (void)conductor::model::read_answer(std::string_view(reinterpret_cast<const char*>(data), size), asked);
  return 0;
}
