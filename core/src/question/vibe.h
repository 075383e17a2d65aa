// Reading Mistral Vibe's screen, escape sequences and all: its sign-in
// screens, the folder-trust prompt, tool-permission boxes and the question
// boxes of its ask-the-person form. The row under the cursor is the one
// painted with the highlight background.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "question/question.h"

namespace question::vibe {

// The question Mistral Vibe waits on, from the raw pane text.
std::optional<Question> parse(std::string_view screen);

// One screen line without escape sequences, and where the highlight
// background starts on it (in characters), if anywhere.
struct Row {
  std::optional<std::size_t> highlight_at;
  std::string text;
  bool highlighted = false;
};

// The text between the bars of a box line "│ ... │"; none for other lines.
std::optional<std::string> inside(std::string_view line);

// An option "1. [x] Label" (the tick box optional).
struct Option {
  std::optional<bool> ticked;
  std::uint8_t number = 0;
  std::string label;
  bool highlighted = false;
};
std::optional<Option> option(std::string_view text);

// The box lines from `index` on that read as options 1, 2, 3...
std::vector<Option> options(const std::vector<Row>& rows, std::size_t index);

// "Label - description" split at the first " - ".
std::pair<std::string, std::optional<std::string>> label_and_description(std::string_view text);

}  // namespace question::vibe
