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
// over a group of four. Whole groups go four characters at a time. The
// output is sized once, so a secret decoded here leaves no copy behind in
// memory given back.
std::optional<std::string> decode_unpadded(std::string_view text, const std::array<uint8_t, 256>& value) {
  if (text.size() % 4 == 1) return std::nullopt;
  const size_t rest = text.size() % 4;
  std::string out(text.size() / 4 * 3 + (rest == 0 ? 0 : rest - 1), '\0');
  const auto* in = reinterpret_cast<const uint8_t*>(text.data());
  auto* to = reinterpret_cast<uint8_t*>(out.data());
  const size_t whole = text.size() - rest;
  uint32_t bad = 0;
  for (size_t i = 0; i < whole; i += 4, to += 3) {
    const uint32_t a = value[in[i]], b = value[in[i + 1]], c = value[in[i + 2]], d = value[in[i + 3]];
    bad |= a | b | c | d;
    const uint32_t n = a << 18 | b << 12 | c << 6 | d;
    to[0] = static_cast<uint8_t>(n >> 16);
    to[1] = static_cast<uint8_t>(n >> 8);
    to[2] = static_cast<uint8_t>(n);
  }
  if (rest > 0) {
    const uint32_t a = value[in[whole]], b = value[in[whole + 1]], c = rest == 3 ? value[in[whole + 2]] : 0;
    bad |= a | b | c;
    const uint32_t n = a << 18 | b << 12 | c << 6;
    to[0] = static_cast<uint8_t>(n >> 16);
    if (rest == 3) to[1] = static_cast<uint8_t>(n >> 8);
  }
  // Every value in the alphabet is below 64; the mark of a stranger is 64.
  if (bad & 64) return std::nullopt;
  return out;
}

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  auto* to = out.data();
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, to += 4) {
    const uint32_t n = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8 | in[i + 2];
    to[0] = standard[n >> 18];
    to[1] = standard[(n >> 12) & 63];
    to[2] = standard[(n >> 6) & 63];
    to[3] = standard[n & 63];
  }
  if (const size_t rest = bytes.size() - i; rest > 0) {
    const uint32_t n = uint32_t{in[i]} << 16 | (rest == 2 ? uint32_t{in[i + 1]} << 8 : 0);
    to[0] = standard[n >> 18];
    to[1] = standard[(n >> 12) & 63];
    if (rest == 2) to[2] = standard[(n >> 6) & 63];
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
