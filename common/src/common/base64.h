// Base64 (RFC 4648): the standard alphabet with padding, in which keys,
// ciphertexts and signatures travel, and the URL-safe alphabet without
// padding, which links carry. Decoding is strict: only the alphabet's
// characters, no white space, padding exactly where the form has it.
// Pure functions.
//
//   auto text = base64::encode(key);                 // "q83vEjRWeJA=" style
//   auto bytes = base64::decode(text);               // none for anything else
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace base64 {

std::string encode(std::string_view bytes);
std::string encode(std::span<const uint8_t> bytes);
// The bytes of a standard base64 text with padding, or none.
std::optional<std::string> decode(std::string_view text);
// The bytes of a URL-safe base64 text without padding, or none.
std::optional<std::string> decode_url(std::string_view text);

}  // namespace base64
