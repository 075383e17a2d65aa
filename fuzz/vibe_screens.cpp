// A pane's screen and terminal title as the Mistral Vibe scan and the
// launcher read them: the bytes up to the first line feed are the title,
// the rest the screen. No exception, no unbounded work.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vibe/vibe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto cut = bytes.find('\n');
  const std::optional<std::string> title =
      cut == std::string_view::npos ? std::nullopt : std::optional<std::string>(bytes.substr(0, cut));
  const std::string_view screen = cut == std::string_view::npos ? bytes : bytes.substr(cut + 1);
  (void)vibe::is_working(title, screen);
  (void)vibe::is_starting(title, screen);
  (void)vibe::start_state(screen);
  return 0;
}
