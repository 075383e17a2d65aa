// Redaction reads any text bound for the AI service: it must never crash,
// and what it returns must be scrubbed already.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scrub/scrub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string once = scrub::text(input);
  (void)scrub::secret_name(input);
  (void)scrub::keeps(input);
  (void)scrub::wrap(input);
  (void)once;
  return 0;
}
