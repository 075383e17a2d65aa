// The inbox's keys as one binding table: each key's row names the command
// it runs, or is one of the screen's own (moving, answering, the command
// line, the list of keys), with what it does. The screen runs a key by its
// row; "?" lists the rows; `help <key>` reads one. Lives on the main queue
// with the model.
#pragma once

#include "vornkit/inbox/allow_words.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VornApp {

struct Binding {
  std::string_view keys;     // as "?" shows them
  std::string_view codes;    // the plain keys it takes
  std::string_view command;  // "" for the screen's own
  std::string_view note;     // "" where the model words it (its hint)
  const VornKit::AllowWords::Hint& (*hint)() = nullptr;
};

// Every row, in the order "?" lists them.
std::span<const Binding> bindings();
// The row of a typed key: its plain key ("x", "A"), or a name it is shown
// by ("Esc", "Enter", "Tab", "↑"), whatever its case; none for any other.
const Binding* bindingOf(std::string_view key);
// The keys as the manual lists them, in English: the keys, what they do.
std::vector<std::pair<std::string, std::string>> keysListed();
// A key's line under "Keys" in "?": its keys, padded, then what it does.
std::string keyLine(const Binding& binding);
// "x: clear the selected row from view, once it is finished (:clear)", as `help x` says it.
std::string keyHelp(const Binding& binding);

}  // namespace VornApp
