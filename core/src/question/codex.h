// Reading Codex's screen: its sign-in and update notices, its plan prompt,
// command and MCP tool approvals, the questions of its ask-the-person form
// and the form's check of unanswered questions, and its folder-trust
// dialog. Codex's questions are answered by pressing the option's number,
// but for the two dialogs where a digit only moves the cursor (the check
// and the folder trust).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "question/parse.h"
#include "question/question.h"

namespace question::codex {

// The question Codex waits on (choices not yet tidied).
std::optional<Question> parse(std::string_view screen);

// An option row "› 1. Yes, proceed (y)".
std::optional<Numbered> option(std::string_view line);

// The consecutive rows numbered 1, 2, 3... from `start`, and the index of
// the line after the last one.
struct Options {
  std::vector<Numbered> rows;
  std::size_t end = 0;
};
Options options(const std::vector<std::string_view>& lines, std::size_t start);

// The label without a shortcut of up to three characters, such as " (y)".
std::string without_shortcut(std::string_view label);

}  // namespace question::codex
