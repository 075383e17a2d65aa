// ASCII character classes of redaction, and the Unicode white space that
// separates its tokens.
#pragma once

#include <cstddef>
#include <string_view>

namespace scrub {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_alnum(char c) { return is_digit(c) || is_upper(c) || is_lower(c); }
constexpr char ascii_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
// Characters of a name before "=": "api_key", "--password", "db.pass".
constexpr bool is_name_char(char c) { return is_alnum(c) || c == '-' || c == '.' || c == '_'; }
// Characters of a token's tail: "ghp_…", "sk-…".
constexpr bool is_run_char(char c) { return is_alnum(c) || c == '_' || c == '-'; }

constexpr bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The name characters right before `at`.
constexpr std::string_view name_before(std::string_view text, std::size_t at) {
  std::size_t from = at;
  while (from > 0 && is_name_char(text[from - 1])) --from;
  return text.substr(from, at - from);
}

// The size of the Unicode white-space character at `at`, 0 when there is none.
std::size_t space_at(std::string_view text, std::size_t at);

}  // namespace scrub
