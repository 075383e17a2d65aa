// A process's stat line as /proc gives it: its name is whatever the
// process called itself (blanks, parentheses, any byte), so the fields
// after it are found from the last ")". No exception, no unbounded work.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "proc/proc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)proc::parse_stat(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
