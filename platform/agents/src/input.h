// What the bytes typed into the agent's terminal mean: named keys and runs
// of text, and the lines the record file gets for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fixture {

struct Token {
  bool is_text = false;  // a run of typed text rather than one key
  std::string value;     // the key's name ("enter", "up", "ctrl+c", "1") or the text
};

// A lone printable character is a key (its own name); two or more in a row
// are text. Escape sequences become "up", "down", "left", "right"...
std::vector<Token> decode(std::string_view bytes);

// "key <name>" or "text <text>".
std::string record_line(const Token& token);

}  // namespace fixture
