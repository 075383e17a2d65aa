// What a fixture agent does, step by step: which screen it shows, what it
// reports, and what ends the step. Read from a JSON file.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

// A question with numbered choices, as the agent kind draws it.
struct Ask {
  std::string header;   // "Bash command", "Edit file"...
  std::string detail;   // what the command is for
  std::string command;  // the command asked about
  std::string file;     // the file asked about, instead of a command
  std::string prompt;   // "Do you want to proceed?"
  std::vector<std::string> choices;
  int selected = 0;  // 0-based
};

enum class Until { Forever, Prompt, Answer, Key, Time, Exit };

struct Step {
  std::string screen = "idle";       // idle, working, question, text
  std::optional<std::string> state;  // reported instead of the screen's own state
  std::string said;                  // the agent's last message
  std::vector<std::string> lines;    // the screen "text", drawn as given
  Ask ask;
  Until until = Until::Forever;
  int ms = 0;          // how long a timed step lasts
  int every_ms = 100;  // how often the working spinner turns
  std::string title;   // the terminal title, when set
};

struct Script {
  std::vector<Step> steps;
  bool loop = false;  // start again after the last step instead of staying there
};

// The kind's usual permission question (a command to run).
Ask default_ask(const std::string& kind);

// Idle until a prompt, working for a moment, asking the kind's usual
// question, working again, then idle with a message.
Script default_script(const std::string& kind);

std::expected<Script, std::string> parse_script(const std::string& text, const std::string& kind);

// The state a step reports: its own, else that of its screen.
std::string reported_state(const Step& step);

}  // namespace fixture
