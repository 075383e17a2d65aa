// Lower-case hexadecimal, two digits a byte, in which identifiers, tokens
// and digests are written. A pure function.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace hex {

std::string encode(std::string_view bytes);
std::string encode(std::span<const uint8_t> bytes);

}  // namespace hex
