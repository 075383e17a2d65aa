/*
 * Turns one read's bytes into tokens in a single pass. Printable bytes gather in a buffer, which
 * is flushed as one token before any control byte or escape sequence, so tokens keep the order of
 * typing.
 */
#include "input.h"

#include <map>

namespace fixture {
namespace {

// Cursor keys come as ESC [ X or, in application mode, ESC O X.
const std::map<char, std::string>& arrows() {
  static const std::map<char, std::string> names = {{'A', "up"},   {'B', "down"}, {'C', "right"},    {'D', "left"},
                                                    {'H', "home"}, {'F', "end"},  {'Z', "shift+tab"}};
  return names;
}

std::string control_name(unsigned char c) {
  switch (c) {
    case '\r':
      return "enter";
    case '\t':
      return "tab";
    case 0x7f:
    case 0x08:
      return "backspace";
    case 0x1b:
      return "escape";
    default:
      // Control bytes count from ctrl+a at 1, so 0x03 gives 'a' + 2, "ctrl+c".
      return "ctrl+" + std::string(1, static_cast<char>('a' + c - 1));
  }
}

}  // namespace

std::vector<Token> decode(std::string_view bytes) {
  std::vector<Token> tokens;
  std::string text;
  auto flush_text = [&] {
    if (text.empty()) return;
    size_t chars = 0;
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes: a lone two-byte letter
    // is still one key.
    for (char c : text) chars += (c & 0xC0) != 0x80;
    tokens.push_back(Token{chars > 1, text});
    text.clear();
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c != 0x7f) {
      text += static_cast<char>(c);
      continue;
    }
    flush_text();
    // A lone ESC fails the length test and becomes "escape" below.
    if (c == 0x1b && i + 2 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
      // ESC [ params final, e.g. ESC [ A or ESC [ 3 ~.
      size_t end = i + 2;
      while (end < bytes.size() && bytes[end] >= 0x30 && bytes[end] <= 0x3f) ++end;
      // Without a final byte, ESC counts as a key and the rest is read as ordinary bytes.
      if (end < bytes.size()) {
        std::string params(bytes.substr(i + 2, end - i - 2));
        char final = bytes[end];
        auto arrow = arrows().find(final);
        // Arrows match only without parameters: ESC [ A is "up", but ESC [ 1 ; 5 A is
        // "escape-sequence".
        std::string name = arrow != arrows().end() && params.empty() ? arrow->second
                           : final == '~' && params == "3"           ? "delete"
                                                                     : "escape-sequence";
        tokens.push_back(Token{false, name});
        i = end;
        continue;
      }
    }
    tokens.push_back(Token{false, control_name(c)});
  }
  flush_text();
  return tokens;
}

std::string record_line(const Token& token) { return (token.is_text ? "text " : "key ") + token.value; }

}  // namespace fixture
