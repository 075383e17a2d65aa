// Texts from outside cleaned of control characters before they are shown:
// the result holds no escape, C1 control, DEL or C0 control but line feed
// and tab.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8/utf8.h"
#include "text/ansi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (auto sequences : {utf8::Sequences::whole, utf8::Sequences::controls_only}) {
    const std::string clean = utf8::without_controls(bytes, sequences);
    for (std::size_t i = 0; i < clean.size(); ++i) {
      const auto c = static_cast<unsigned char>(clean[i]);
      if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) std::abort();
      if (c == 0xc2 && i + 1 < clean.size() && static_cast<unsigned char>(clean[i + 1]) >= 0x80 &&
          static_cast<unsigned char>(clean[i + 1]) <= 0x9f)
        std::abort();
    }
  }
  (void)text::strip_ansi(bytes);
  return 0;
}
