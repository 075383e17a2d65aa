// How each agent kind's screen looks: the idle prompt, the working spinner
// and the permission question, drawn with the marks that the service's
// screen readers look for.
#pragma once

#include <string>
#include <vector>

#include "script.h"

namespace fixture {

struct View {
  std::string kind;  // claude, codex, opencode, vibe, grok
  const Step* step = nullptr;
  std::string input;        // what the person has typed at the prompt
  std::string last_prompt;  // the prompt the agent works on
  int selected = 0;         // the choice under the cursor
  int frame = 0;            // spinner frame
  int cols = 120;
};

// The screen's lines; they may hold colour sequences.
std::vector<std::string> draw(const View& view);

// `line` cut to `cols` characters, colour sequences not counted.
std::string fit(const std::string& line, int cols);

}  // namespace fixture
