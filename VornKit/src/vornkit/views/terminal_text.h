// An agent's screen text, escape sequences and all, made into lines of
// styled runs: colours, bold, dim, italic, underline and inverse from the
// SGR sequences; every other sequence and control character dropped. Pure;
// the text is walked once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace VornKit {

struct TerminalColor {
  struct named {
    int index = 0;  // 0-7 normal, 8-15 bright
    bool operator==(const named&) const = default;
  };
  struct palette {
    std::int64_t index = 0;  // as sent
    bool operator==(const palette&) const = default;
  };
  struct rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const rgb&) const = default;
  };
  std::variant<named, palette, rgb> value;
  bool operator==(const TerminalColor&) const = default;
};

struct TerminalStyle {
  std::optional<TerminalColor> foreground;
  std::optional<TerminalColor> background;
  bool bold = false;
  bool dim = false;
  bool italic = false;
  bool underline = false;
  bool inverse = false;
  bool operator==(const TerminalStyle&) const = default;
};

struct TerminalRun {
  std::string text;  // never empty
  TerminalStyle style;
  bool operator==(const TerminalRun&) const = default;
};

namespace TerminalText {

using Line = std::vector<TerminalRun>;

std::vector<Line> lines(std::string_view text);
// The runs' texts, lines joined by line feeds.
std::string plain(std::string_view text);
// One SGR parameter text ("1;38;5;208") applied to a style.
void apply(std::string_view parameters, TerminalStyle& style);

}  // namespace TerminalText
}  // namespace VornKit
