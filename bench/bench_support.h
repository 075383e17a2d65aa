// What several benchmarks share: text-like file content and the p99 of
// repetitions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Text-like content that compresses about as source code does.
inline std::string content(size_t size, uint64_t seed) {
  static const char* words[] = {"int ", "return ", "value", "(x)", ";\n", "{ ", "} ", "const ", "auto ", "for "};
  std::string out;
  while (out.size() < size) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    out += words[(seed >> 33) % 10];
  }
  out.resize(size);
  return out;
}

inline double p99(const std::vector<double>& v) {
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s.empty() ? 0 : s[std::min(s.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(s.size())))];
}

}  // namespace bench
