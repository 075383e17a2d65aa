/*
 * Trims, shortens and splits UTF-8 text without cutting through a character.
 */
#include "vornkit/helpers/plain_text.h"

#include "base/paths/paths.h"
#include "vornshared/words/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace VornKit::PlainText {

// Walks the text once, keeping the start of the first character that isn't white space and the end
// of the latest; for " a b " these are 1 and 4, giving "a b".
std::string trimmed(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto length = static_cast<std::int32_t>(text.size());
  std::int32_t first = length, last = 0;
  for (std::int32_t at = 0; at < length;) {
    std::int32_t start = at;
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    // A malformed byte reads as negative and is kept as text.
    if (c < 0 || !u_isUWhiteSpace(c)) {
      if (first == length) first = start;
      last = at;
    }
  }
  if (first >= last) return {};
  return std::string(text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first)));
}

std::string prefix(std::string_view text, std::size_t most) {
  auto pieces = VornShared::graphemes(text);
  if (pieces.size() <= most) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < most; ++i) out += pieces[i];
  return out;
}

std::string lastPathComponent(std::string_view path) {
  return std::string(paths::last_component(path).value_or(path.empty() ? "" : "/"));
}

}  // namespace VornKit::PlainText
