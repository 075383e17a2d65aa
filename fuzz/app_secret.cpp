// The app's secret line on the service's standard input, and a request's
// secret compared with the one kept: the input's first line is the line
// read, the rest the secret a request offers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/secret.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto newline = bytes.find('\n');
  const std::string_view line = bytes.substr(0, newline);
  const std::string_view offered = newline == std::string_view::npos ? std::string_view() : bytes.substr(newline + 1);
  auto secret = service::secret_from_line(line);
  if (!secret) return 0;
  if (secret->size() < 32) std::abort();  // a short secret is never taken
  service::Secret held;
  held.set(*secret);
  if (!held.matches(*secret)) std::abort();
  (void)held.matches(offered);
  return 0;
}
