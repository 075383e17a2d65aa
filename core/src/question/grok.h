// Reading Grok's screen: its sign-in notice, its plan review, and the cards
// it draws at the left bar "┃": approval cards (a "›" title, radio options)
// and question cards (options, tick boxes, a free-text field).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "question/question.h"

namespace question::grok {

// The question Grok waits on (choices not yet tidied).
std::optional<Question> parse(std::string_view screen);

// One line of a card without its border, and whether it ended in the
// block mark "█".
struct Row {
  std::string text;
  bool bar = false;
};

// One option row "1 (●) Yes" / "2 [x] Tests" / "z [ ] ❯ my answer".
struct Found {
  std::string label;
  char key = 0;       // '1'-'9', 'a'-'f' or 'z'
  char32_t mark = 0;  // U'○', U'●', U' ' or U'x'
  bool bar = false;
  std::optional<bool> ticked;  // absent for radio marks
};
std::optional<Found> option_row(const Row& row);

// The options from `start`, wrapped lines joined to the option above.
std::vector<Found> options_from(const std::vector<Row>& rows, std::size_t start);

// Options 1, 2, 3... (at least two), a "z" field only last, and the block
// mark on none or all of the numbered ones.
bool whole_list(const std::vector<Found>& options);

// Keys that take Grok's cursor out of its free-text field onto the list.
Keys leave_field(const Question& question);

}  // namespace question::grok
