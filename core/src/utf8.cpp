/*
 * Checks UTF-8 and repairs it. `valid` and `lossy` both step through the bytes with `sequence`;
 * the first stops at an invalid one, the second puts U+FFFD there and goes on.
 */
#include "utf8.h"

namespace utf8 {
namespace {

// Length of the valid sequence starting at `i`, or 0 with `bad` set to the
// number of bytes that form the maximal invalid prefix (at least 1).
size_t sequence(std::string_view s, size_t i, size_t& bad) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t len;
  // These bounds hold for the second byte only. The cases below narrow them to shut out overlong
  // forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) {
      // The offending byte isn't counted, so it is read afresh: E2 82 41 gives `bad` 2, and
      // `lossy` writes one U+FFFD, then "A".
      bad = k;
      return 0;
    }
    unsigned char d = b(i + k);
    unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (d < min || d > max) {
      bad = k;
      return 0;
    }
  }
  return len;
}

}  // namespace

bool valid(std::string_view bytes) {
  size_t bad = 0;
  for (size_t i = 0; i < bytes.size();) {
    size_t n = sequence(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t bad = 0;
  for (size_t i = 0; i < bytes.size();) {
    size_t n = sequence(bytes, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace utf8
