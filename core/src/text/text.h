// Text steps the screen parsers and the service share: splitting a screen into lines,
// Unicode white space, and counting characters (Unicode scalar values)
// where a rule counts characters rather than bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Lines split at "\n"; a "\r" ending a line goes with it; a final "\n"
// makes no extra empty line.
std::vector<std::string_view> lines(std::string_view screen);

// Unicode White_Space.
bool is_space(char32_t c);

std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);

bool is_blank(std::string_view text);

// Bytes of white space in front of the text.
std::size_t indent(std::string_view text);

// The first character of `text` (U+FFFD for a broken byte) and its size in
// bytes; none for the empty text.
struct Scalar {
  char32_t value;
  std::size_t size;
};
std::optional<Scalar> first(std::string_view text);

// Whether the text starts with a letter: ASCII or any alphabetic character.
bool starts_with_letter(std::string_view text);

std::size_t chars(std::string_view text);
// The first `count` characters (all of them when fewer).
std::string_view first_chars(std::string_view text, std::size_t count);
// The character index of the first `needle` in `text`.
std::optional<std::size_t> char_position(std::string_view text, std::string_view needle);

// ASCII capitals made small; other bytes stay.
std::string ascii_lower(std::string_view text);

bool contains(std::string_view text, std::string_view needle);

// The pieces joined with `glue`.
std::string join(const std::vector<std::string>& pieces, std::string_view glue);

// `text` with every trailing full stop removed.
std::string_view without_full_stops(std::string_view text);

}  // namespace text
