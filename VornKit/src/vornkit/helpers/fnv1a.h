// The 32-bit FNV-1a hash of a text's bytes: a fixed number per name that is
// the same on every launch (island tiles, reminder identifiers).
#pragma once

#include <cstdint>
#include <string_view>

namespace VornKit {

constexpr std::uint32_t fnv1a(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace VornKit
