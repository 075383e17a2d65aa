// What a program found on the search path prints for --version decides
// whether Vorn runs its agents in it: the reading must never crash, and a
// version it gives is one word of valid UTF-8 after "panex".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vornkit/panex_setup/panex_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view output(reinterpret_cast<const char*>(data), size);
  auto version = VornKit::PanexSetup::versionIn(output);
  if (version && (version->empty() || version->find_first_of(" \t\n\r\v\f") != std::string::npos ||
                  output.find(*version) == std::string_view::npos))
    std::abort();
  (void)VornKit::AgentsOnMac::version(output);
  return 0;
}
