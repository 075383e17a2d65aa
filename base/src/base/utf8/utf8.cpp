#include "base/utf8/utf8.h"

#include <cstdint>

namespace utf8 {
namespace {

// Length of the valid sequence starting at `i`, or 0 with `bad` set to the
// number of bytes that form the maximal invalid prefix (at least 1).
size_t sequence(std::string_view s, size_t i, size_t& bad) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t len;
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

bool white_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point of the valid sequence of `len` bytes at `p`.
uint32_t code_point(const unsigned char* p, size_t len) {
  if (len == 1) return p[0];
  uint32_t c = p[0] & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) c = (c << 6) | (p[k] & 0x3F);
  return c;
}

}  // namespace

std::string cut(std::string_view text, size_t most) {
  if (text.size() <= most) return std::string(text);
  constexpr std::string_view kMore = "…";
  if (most < kMore.size()) return std::string();
  size_t end = most - kMore.size();
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + std::string(kMore);
}

std::string_view trim(std::string_view text) {
  size_t bad = 0;
  // From the front, sequence by sequence.
  while (!text.empty()) {
    size_t n = sequence(text, 0, bad);
    if (n == 0 || !white_space(code_point(reinterpret_cast<const unsigned char*>(text.data()), n))) break;
    text.remove_prefix(n);
  }
  // From the back: find where the last sequence starts.
  while (!text.empty()) {
    size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t n = sequence(text, start, bad);
    if (n != text.size() - start ||
        !white_space(code_point(reinterpret_cast<const unsigned char*>(text.data()) + start, n)))
      break;
    text.remove_suffix(n);
  }
  return text;
}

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

namespace {

// Past a CSI's parameters and intermediates, and its final byte. Any other
// byte ends the sequence unfinished, so text after a broken one reads on.
std::size_t past_csi(std::string_view text, std::size_t i) {
  while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x3f) ++i;
  return i < text.size() && text[i] >= 0x40 && text[i] <= 0x7e ? i + 1 : i;
}

// Past a string command's body and its end: BEL or ESC "\\".
std::size_t past_string(std::string_view text, std::size_t i) {
  for (; i < text.size(); ++i) {
    if (text[i] == '\a') return i + 1;
    if (text[i] == '\x1b') return i + 1 < text.size() && text[i + 1] == '\\' ? i + 2 : i + 1;
  }
  return i;
}

// Past the escape sequence that begins at `i` (an ESC).
std::size_t past_escape(std::string_view text, std::size_t i) {
  if (i + 1 >= text.size()) return i + 1;
  const char kind = text[i + 1];
  if (kind == '[') return past_csi(text, i + 2);
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') return past_string(text, i + 2);
  // Intermediates, then a final byte ("ESC ( B", "ESC 7"); an ESC before
  // anything else goes alone.
  std::size_t end = i + 1;
  while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x2f) ++end;
  return end < text.size() && text[end] >= 0x30 && text[end] <= 0x7e ? end + 1 : i + 1;
}

}  // namespace

bool is_bidi_control(char32_t c) { return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069); }

std::string without_controls(std::string_view text, Sequences sequences) {
  const bool whole = sequences == Sequences::whole;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == 0x1b) {
      i = whole ? past_escape(text, i) : i + 1;
    } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
      i = whole && next == 0x9b ? past_csi(text, i + 2) : i + 2;
    } else if (c == 0xc2 && !(next >= 0xa0 && next <= 0xbf)) {
      // A lead byte with no character after it: kept, it would make a C1
      // control with the byte that follows a removed one.
      ++i;
    } else if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
      ++i;
    } else if (c == 0xe2 && i + 2 < text.size() && (text[i + 2] & 0xc0) == 0x80 &&
               is_bidi_control(0x2000 | (next & 0x3f) << 6 | (text[i + 2] & 0x3f))) {
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace utf8
