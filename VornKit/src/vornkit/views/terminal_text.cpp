/*
 * Decodes the text into code points and walks them with a Reader that gathers characters under the
 * current style. A run is closed when a style sequence or a line feed comes, so each run has one
 * style; the style itself carries over line feeds. apply() turns the parameters of a style
 * sequence into changes of that style, and plain() is built on lines(), so both treat sequences
 * and the last line feed alike.
 */
#include "vornkit/views/terminal_text.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>

namespace VornKit::TerminalText {
namespace {

constexpr char32_t escape = 0x1B;

// The byte count is the most code points there can be, so the reserve is enough. A malformed
// sequence becomes U+FFFD.
std::vector<char32_t> codePoints(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (int32_t i = 0, n = static_cast<int32_t>(text.size()); i < n;) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, n, c);
    out.push_back(c < 0 ? 0xFFFD : static_cast<char32_t>(c));
  }
  return out;
}

// A code point that UTF-8 can't encode is left out.
void append(std::string& to, char32_t c) {
  char bytes[4];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(bytes), length, 4, static_cast<UChar32>(c), error);
  if (!error) to.append(bytes, static_cast<std::size_t>(length));
}

// An empty piece, or one that isn't a whole signed 64-bit number, is 0.
std::int64_t number(std::string_view piece) {
  // std::from_chars takes a minus sign but no plus.
  if (piece.starts_with('+')) piece.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (error != std::errc() || end != piece.data() + piece.size()) return 0;
  return value;
}

// A missing component is 0 and the others are held to a byte: 300 becomes 255.
std::uint8_t component(const std::vector<std::int64_t>& numbers, std::size_t at) {
  if (at >= numbers.size()) return 0;
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(numbers[at], 0, 255));
}

// An extended colour at `at` (the 38 or 48); the positions it used.
std::size_t extended(const std::vector<std::int64_t>& numbers, std::size_t at, std::optional<TerminalColor>& colour) {
  // The count returned includes the 38 or 48 itself. "38;5;208" is palette colour 208 and uses 3;
  // "38;2;255;128" is red 255, green 128, blue 0 and uses 5. That may run past the end, which just
  // stops the caller's loop. A form that is cut short before its index, or of another kind, clears
  // the colour.
  if (at + 1 >= numbers.size()) {
    colour.reset();
    return 1;
  }
  if (numbers[at + 1] == 5) {
    if (at + 2 >= numbers.size())
      colour.reset();
    else
      colour = TerminalColor{TerminalColor::palette{numbers[at + 2]}};
    return 3;
  }
  if (numbers[at + 1] == 2) {
    colour = TerminalColor{
        TerminalColor::rgb{component(numbers, at + 2), component(numbers, at + 3), component(numbers, at + 4)}};
    return 5;
  }
  colour.reset();
  return 2;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : points_(codePoints(text)) {}

  std::vector<Line> read() {
    while (at_ < points_.size() && step()) {
    }
    flush();
    // A line feed at the very end opens no line of its own: "a\n" is one line and "a\n\n" is two.
    // An empty text keeps its one empty line.
    if (lines_.size() >= 2 && lines_.back().empty()) lines_.pop_back();
    return std::move(lines_);
  }

 private:
  // One code point or sequence; false to stop reading.
  bool step() {
    // Below 0x20, the tab is kept, the line feed ends the line and the escape starts a sequence;
    // the others are passed over.
    char32_t c = points_[at_++];
    if (c == '\n') {
      flush();
      lines_.emplace_back();
    } else if (c == escape) {
      return sequence();
    } else if (c == '\t' || c >= 0x20) {
      append(pending_, c);
    }
    return true;
  }

  // "[" and "]" open sequences of varying length; any other kind is dropped with this one code
  // point. An escape at the very end stops the reading.
  bool sequence() {
    if (at_ >= points_.size()) return false;
    char32_t kind = points_[at_++];
    if (kind == '[') return control();
    if (kind == ']') return command();
    return true;
  }

  // Collects parameters up to the final character, which lies between 0x40 and 0x7E. Only "m"
  // changes the style; "ESC[2K" is read and dropped.
  bool control() {
    std::string parameters;
    while (at_ < points_.size() && (points_[at_] < 0x40 || points_[at_] > 0x7E)) append(parameters, points_[at_++]);
    if (at_ >= points_.size()) return false;
    if (points_[at_++] == 'm') {
      // The text gathered so far belongs to the old style, so it has to become a run before the
      // style changes.
      flush();
      TerminalText::apply(parameters, style_);  // not std::apply, which a std::string argument brings in
    }
    return true;
  }

  // Drops everything up to a bell, or up to an escape and the one code point after it. Without
  // either, the rest of the text is dropped.
  bool command() {
    while (at_ < points_.size()) {
      char32_t c = points_[at_++];
      if (c == 0x07) return true;
      if (c == escape) {
        if (at_ >= points_.size()) return false;
        ++at_;
        return true;
      }
    }
    return false;
  }

  void flush() {
    if (pending_.empty()) return;
    lines_.back().push_back({std::move(pending_), style_});
    // A moved-from string has no promised content, so it is emptied before more is gathered.
    pending_.clear();
  }

  std::vector<char32_t> points_;
  std::size_t at_ = 0;
  // Starts with one line, so that flush() has a last line to add to.
  std::vector<Line> lines_{Line{}};
  TerminalStyle style_;
  std::string pending_;
};

}  // namespace

// Empty parameters give the single number 0, so "ESC[m" resets the style just as "ESC[0m" does.
void apply(std::string_view parameters, TerminalStyle& style) {
  std::vector<std::int64_t> numbers;
  for (std::size_t start = 0;;) {
    auto semicolon = parameters.find(';', start);
    numbers.push_back(
        number(parameters.substr(start, semicolon == std::string_view::npos ? semicolon : semicolon - start)));
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
  // Moves on by the positions used, so that the parts of an extended colour aren't taken for
  // codes: the last number of "38;5;1" would otherwise turn on bold. Bright colours land on 8 to
  // 15, as in 90 - 82 = 8 and 107 - 92 = 15. Unknown numbers change nothing.
  for (std::size_t at = 0; at < numbers.size();) {
    auto n = numbers[at];
    std::size_t used = 1;
    if (n == 0)
      style = {};
    else if (n == 1)
      style.bold = true;
    else if (n == 2)
      style.dim = true;
    else if (n == 3)
      style.italic = true;
    else if (n == 4)
      style.underline = true;
    else if (n == 7)
      style.inverse = true;
    else if (n == 22)
      style.bold = style.dim = false;
    else if (n == 23)
      style.italic = false;
    else if (n == 24)
      style.underline = false;
    else if (n == 27)
      style.inverse = false;
    else if (n >= 30 && n <= 37)
      style.foreground = TerminalColor{TerminalColor::named{static_cast<int>(n - 30)}};
    else if (n == 38)
      used = extended(numbers, at, style.foreground);
    else if (n == 39)
      style.foreground.reset();
    else if (n >= 40 && n <= 47)
      style.background = TerminalColor{TerminalColor::named{static_cast<int>(n - 40)}};
    else if (n == 48)
      used = extended(numbers, at, style.background);
    else if (n == 49)
      style.background.reset();
    else if (n >= 90 && n <= 97)
      style.foreground = TerminalColor{TerminalColor::named{static_cast<int>(n - 82)}};
    else if (n >= 100 && n <= 107)
      style.background = TerminalColor{TerminalColor::named{static_cast<int>(n - 92)}};
    at += used;
  }
}

std::vector<Line> lines(std::string_view text) { return Reader(text).read(); }

std::string plain(std::string_view text) {
  std::string out;
  auto all = lines(text);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i) out += '\n';
    for (const auto& run : all[i]) out += run.text;
  }
  return out;
}

}  // namespace VornKit::TerminalText
