/*
 * Splits, trims, counts and searches UTF-8 text. `first` decodes one character and is the step
 * under trim_start, chars and first_chars, and under trim_end through `last`. A broken sequence
 * still has a size of at least one byte, so loops that drop what was decoded always move on. The
 * string views returned point into the caller's text, which has to outlive them.
 */
#include "text/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace text {

namespace {

// The last character of a non-empty text and its size in bytes.
Scalar last(std::string_view text) {
  // Walks back over at most three continuation bytes to a possible lead byte. If the character
  // decoded there doesn't reach the end of the text, the last byte counts as broken by itself: C3
  // A9 gives "é" with size 2, but "a" followed by A9 gives U+FFFD with size 1.
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  auto scalar = first(text.substr(start));
  if (scalar->size != text.size() - start) return {0xFFFD, 1};
  return *scalar;
}

}  // namespace

bool is_space(char32_t c) {
  // ASCII is settled without ICU; '\t' to '\r' covers the codes 9 to 13.
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

// "a\r\nb\n" gives "a" and "b"; "\n" alone gives one empty line, and the empty text gives none.
std::vector<std::string_view> lines(std::string_view screen) {
  std::vector<std::string_view> out;
  while (!screen.empty()) {
    const std::size_t end = screen.find('\n');
    std::string_view line = screen.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    screen.remove_prefix(end + 1);
  }
  return out;
}

std::optional<Scalar> first(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return Scalar{lead, 1};
  std::int32_t at = 0;
  UChar32 c;
  // U8_NEXT moves `at` past what it read and makes `c` negative for an ill-formed sequence.
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, static_cast<std::int32_t>(text.size()), c);
  if (c < 0) return Scalar{0xFFFD, static_cast<std::size_t>(at)};
  return Scalar{static_cast<char32_t>(c), static_cast<std::size_t>(at)};
}

std::string_view trim_start(std::string_view text) {
  while (auto c = first(text)) {
    if (!is_space(c->value)) break;
    text.remove_prefix(c->size);
  }
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    const Scalar c = last(text);
    if (!is_space(c.value)) break;
    text.remove_suffix(c.size);
  }
  return text;
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

bool is_blank(std::string_view text) { return trim_start(text).empty(); }

std::size_t indent(std::string_view text) { return text.size() - trim_start(text).size(); }

bool starts_with_letter(std::string_view text) {
  const auto c = first(text);
  return c && u_isUAlphabetic(static_cast<UChar32>(c->value));
}

std::size_t chars(std::string_view text) {
  std::size_t count = 0;
  for (auto c = first(text); c; c = first(text)) {
    text.remove_prefix(c->size);
    ++count;
  }
  return count;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  // `at` is still inside the text here, so `first` has a value to dereference.
  for (std::size_t n = 0; n < count && at < text.size(); ++n) at += first(text.substr(at))->size;
  return text.substr(0, at);
}

std::optional<std::size_t> char_position(std::string_view text, std::string_view needle) {
  const std::size_t at = text.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  // find gives a byte offset; counting the characters in front turns it into an index: "x" in "né
  // x" is at byte 4 but character 3.
  return chars(text.substr(0, at));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // The bytes of a multi-byte UTF-8 character all lie outside A to Z, so such characters pass
  // through whole.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

std::string join(const std::vector<std::string>& pieces, std::string_view glue) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += glue;
    out += pieces[i];
  }
  return out;
}

std::string_view without_full_stops(std::string_view text) {
  while (text.ends_with('.')) text.remove_suffix(1);
  return text;
}

}  // namespace text
