/*
 * Decodes and shortens UTF-8 text by characters rather than bytes.
 */
#include "snapshot/internal/text.h"

#include "text/text.h"

namespace snapshot::internal {

std::vector<char32_t> characters(std::string_view text) {
  std::vector<char32_t> out;
  // Each character takes at least one byte, so this is always enough.
  out.reserve(text.size());
  while (auto scalar = text::first(text)) {
    out.push_back(scalar->value);
    text.remove_prefix(scalar->size);
  }
  return out;
}

std::string cut(std::string_view text, std::size_t most, std::size_t keep) {
  if (text::chars(text) <= most) return std::string(text);
  // The mark comes on top of `keep`.
  return std::string(text::first_chars(text, keep)) + "…";
}

}  // namespace snapshot::internal
