// Reading Claude Code's screen: its multi-question form (tabs, options,
// tick boxes, a free-text option and a review page), its unnumbered lists
// and its numbered permission prompts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "question/parse.h"
#include "question/question.h"

namespace question {

// The question Claude Code waits on, from the pane's visible text.
std::optional<Question> parse(std::string_view screen);

// A tab row "☒ Scope  ☐ Name  ✔ Submit", optionally between "←" and "→".
std::optional<std::vector<Topic>> parse_topics(std::string_view line);

// A numbered row "❯ 1. Yes".
std::optional<Numbered> parse_choice(std::string_view line);

// A numbered row of a form, with an optional tick box "[✔]".
struct AskRow {
  std::string label;
  bool selected = false;
  std::uint8_t number = 0;
  std::optional<bool> ticked;
};
std::optional<AskRow> parse_ask_choice(std::string_view line);

// The helpers below look around the first option row `first`.
std::optional<std::string> find_subject(const std::vector<std::string_view>& lines, std::size_t first);
std::optional<std::string> find_prompt(const std::vector<std::string_view>& lines, std::size_t first);
// (detail, command) of a "Bash command" prompt.
std::pair<std::optional<std::string>, std::optional<std::string>> find_command(
    const std::vector<std::string_view>& lines, std::size_t first, const std::optional<std::string>& subject);
std::optional<std::string> find_file(const std::vector<std::string_view>& lines, std::size_t first);
// What the agent said last before asking, at most 400 characters.
std::optional<std::string> find_said(const std::vector<std::string_view>& lines, std::size_t first);

}  // namespace question
