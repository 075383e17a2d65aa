// moved.json as it may be found on disk: any bytes. What reads writes and
// reads again as the same book, byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cloud/moved/moved.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto book = cloud::moved::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!book) return 0;
  const std::string text = book->text();
  auto again = cloud::moved::parse(text);
  if (!again || again->text() != text) std::abort();
  (void)book->rows(0);
  (void)book->kept();
  for (const auto& [id, target, offer] : book->kept())
    (void)cloud::moved::label_of(offer, 1, std::nullopt, std::nullopt);
  (void)book->ran(21'600, 1);
  return 0;
}
