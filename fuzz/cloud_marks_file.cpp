// cloud-marks.json as it may be found on disk: any bytes. What reads
// writes and reads again as the same book, byte for byte, and its marks
// give their shown and entry forms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cloud/marks/book.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto book = cloud::marks::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!book) return 0;
  const std::string text = book->text();
  auto again = cloud::marks::parse(text);
  if (!again || again->text() != text) std::abort();
  for (const auto& mark : book->marks) {
    (void)mark.shown();
    (void)mark.on_entry();
  }
  return 0;
}
