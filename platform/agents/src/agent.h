// The fixture agent's life: it draws its script's steps on the terminal,
// reacts to what is typed, writes every key and text to its record file and
// reports its state to the pane server.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "script.h"

namespace fixture {

struct Options {
  std::string kind = "claude";
  Script script;
  std::optional<std::string> record_path;
  bool report = true;
  std::string source = "fixture";
  // As Claude Code: an Enter read together with typed text is a line break
  // in that text, not its sending.
  bool enter_in_paste = false;
  std::vector<std::string> other_args;  // recorded, otherwise ignored
};

// Runs on the terminal of standard input and output until the script exits,
// "/exit" is typed as a prompt, or the terminal goes away. The exit status.
int run(const Options& options);

}  // namespace fixture
