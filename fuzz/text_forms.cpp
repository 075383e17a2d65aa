// The small text forms both sides read from outside: RFC 3339 times and
// UTF-8 repair, with their round trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/rfc3339.h"
#include "base/utf8/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto time = rfc3339::read(bytes)) {
    // What was read writes back as a time that reads the same.
    if (rfc3339::read(rfc3339::write(*time, 9)) != time) std::abort();
  }
  std::string repaired = utf8::lossy(bytes);
  if (!utf8::valid(repaired)) std::abort();
  (void)utf8::trim(repaired);
  (void)utf8::without_controls(repaired);
  return 0;
}
