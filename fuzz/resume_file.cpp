// resume.json as it may be found on disk: any bytes. What reads writes and
// reads again as the same list, byte for byte, and gives each row its
// resume arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cloud/resume/resume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto list = cloud::resume::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!list) return 0;
  const std::string text = list->text();
  auto again = cloud::resume::parse(text);
  if (!again || again->text() != text) std::abort();
  for (const auto& row : list->agents) (void)cloud::resume::Row::args(row);
  return 0;
}
