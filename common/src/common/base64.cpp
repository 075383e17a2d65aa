#include "common/base64.h"

#include <array>

namespace base64 {

namespace {

constexpr std::string_view standard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view url_safe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Each byte's six-bit value in the alphabet, or 64 for a byte outside it.
constexpr std::array<uint8_t, 256> values(std::string_view alphabet) {
  std::array<uint8_t, 256> out{};
  out.fill(64);
  for (size_t i = 0; i < alphabet.size(); ++i) out[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
  return out;
}

constexpr auto standard_values = values(standard);
constexpr auto url_values = values(url_safe);

// Decodes `text` without padding: its length may not leave one character
// over a group of four. The output is sized once, so a secret decoded here
// leaves no copy behind in memory given back.
std::optional<std::string> decode_unpadded(std::string_view text, const std::array<uint8_t, 256>& value) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out(text.size() / 4 * 3 + (text.size() % 4 == 0 ? 0 : text.size() % 4 - 1), '\0');
  uint32_t group = 0;
  size_t bits = 0, at = 0;
  for (char c : text) {
    const uint8_t v = value[static_cast<uint8_t>(c)];
    if (v == 64) return std::nullopt;
    group = (group << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[at++] = static_cast<char>((group >> bits) & 0xff);
    }
  }
  return out;
}

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[k])); };
  size_t i = 0, o = 0;
  for (; i + 3 <= bytes.size(); i += 3, o += 4) {
    const uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out[o] = standard[n >> 18];
    out[o + 1] = standard[(n >> 12) & 63];
    out[o + 2] = standard[(n >> 6) & 63];
    out[o + 3] = standard[n & 63];
  }
  if (const size_t rest = bytes.size() - i; rest > 0) {
    const uint32_t n = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    out[o] = standard[n >> 18];
    out[o + 1] = standard[(n >> 12) & 63];
    if (rest == 2) out[o + 2] = standard[(n >> 6) & 63];
  }
  return out;
}

std::string encode(std::span<const uint8_t> bytes) {
  return encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  return decode_unpadded(text.substr(0, text.size() - padding), standard_values);
}

std::optional<std::string> decode_url(std::string_view text) { return decode_unpadded(text, url_values); }

}  // namespace base64
