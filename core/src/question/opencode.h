// Reading OpenCode's screen with its colours: its provider list, the
// permission dialogs, and the question form of its ask-the-person tool with
// the form's review page. OpenCode draws dialogs as rows behind a heavy bar
// "┃" and shows the cursor by colour, so every character keeps the colours
// in force where it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "question/question.h"

namespace question::opencode {

// The question OpenCode waits on, from the raw pane text.
std::optional<Question> parse(std::string_view screen);

// One visible character with the extended colours in force ("5;12",
// "2;255;0;0"). The colours are views into the line the row was read from.
struct Cell {
  std::optional<std::string_view> fg;
  std::optional<std::string_view> bg;
  char32_t ch = 0;
};

struct Row {
  std::vector<Cell> cells;
  std::string text;  // the cells' characters

  // Reads one raw line; the row points into it.
  static Row from(std::string_view line);
  // Whether the label stands on the row filled with the bar's colour, as
  // OpenCode draws the button or tab under its cursor.
  static bool filled(const Row& row, std::string_view label);
};

// The words of the last row with any; "" when there is none.
std::string footer(const std::vector<Row>& rows);

// The first row with words, or the one after a "Questions" heading (then
// `heading` is set).
struct Start {
  std::size_t index = 0;
  bool heading = false;
};
std::optional<Start> start_of_words(const std::vector<Row>& rows);

// A tab row "Scope  Name  Submit": its topics and the current one.
struct Tabs {
  std::vector<Topic> topics;
  std::optional<std::size_t> current;
};
std::optional<Tabs> tabs(const Row& row);

// The title of an open list dialog (a title line ending in "esc" above a
// "Search" line), from the raw screen.
std::optional<std::string> list_open(std::string_view screen);

}  // namespace question::opencode
