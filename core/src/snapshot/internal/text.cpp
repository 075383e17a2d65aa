#include "snapshot/internal/text.h"

#include "utf8.h"

namespace snapshot::internal {

std::vector<char32_t> characters(std::string_view text) {
  std::string valid = utf8::lossy(text);
  std::vector<char32_t> out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    auto lead = static_cast<unsigned char>(valid[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length && i + k < valid.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

bool white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string cut(std::string_view text, std::size_t most, std::size_t keep) {
  std::size_t characters = 0;
  std::size_t kept_end = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters == keep) kept_end = i;
    if (characters == most) return std::string(text.substr(0, kept_end)) + "…";
    ++characters;
  }
  return std::string(text);
}

}  // namespace snapshot::internal
