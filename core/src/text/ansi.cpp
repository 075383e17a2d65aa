#include "text/ansi.h"

namespace text {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Past a CSI's parameters and intermediates, and its final byte.
std::size_t past_csi(std::string_view text, std::size_t i) {
  while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7e)) ++i;
  return i < text.size() ? i + 1 : i;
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
  return i + 2;
}

}  // namespace

std::string without_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == 0x1b) {
      i = past_escape(text, i);
    } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
      i = next == 0x9b ? past_csi(text, i + 2) : i + 2;
    } else if (c == 0xc2 && !(next >= 0xa0 && next <= 0xbf)) {
      // A lead byte with no character after it: kept, it would make a C1
      // control with the byte that follows a removed one.
      ++i;
    } else if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
      ++i;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string strip_ansi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') continue;
    if (c != '\x1b') {
      out += c;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '[') {
      i += 2;
      while (i < text.size() && !is_ascii_letter(text[i])) ++i;
    }
  }
  return out;
}

}  // namespace text
