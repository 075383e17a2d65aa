/*
 * Copies the text byte by byte, leaving out carriage returns and escape sequences.
 */
#include "text/ansi.h"

namespace text {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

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
      // The scan stops on the closing letter, which the loop's own ++i then passes; without such a
      // letter the rest of the text is dropped.
      i += 2;
      while (i < text.size() && !is_ascii_letter(text[i])) ++i;
    }
  }
  return out;
}

}  // namespace text
