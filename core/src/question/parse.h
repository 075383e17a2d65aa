// The single entry to the five screen parsers, one per agent kind, and the
// small steps several of them share: separator lines, footers, unnumbered
// option rows, the tidying of option labels and the marking of Claude
// Code's declining and lasting options. All pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "question/question.h"

namespace question {

// The question an agent of that kind ("claude", "codex", "vibe",
// "opencode", "grok"; any other word reads as Claude Code) waits on.
std::optional<Question> parse_for(std::string_view kind, std::string_view screen);
std::optional<Question> parse_with(Agent parser, std::string_view screen);

// A reading from `agent` whose approval lets it act (a notice or a
// permission), with no choices yet.
Question acting(Agent agent, std::string subject, std::string prompt);

// At least 10 characters of "-", "─", "━" or "—" once trimmed.
bool is_separator(std::string_view line);

// Whether one of the first three non-blank lines after `index` holds
// "Esc to" or "Enter to confirm", in any case.
bool has_footer(const std::vector<std::string_view>& lines, std::size_t index);

// A numbered option row as read: its label, number and whether the
// agent's cursor is on it.
struct Numbered {
  std::string label;
  std::uint8_t number = 0;
  bool selected = false;
};

// An unnumbered option row whose label starts exactly at `column`
// characters, after white space and an optional "❯" cursor.
struct Bare {
  std::string label;
  bool selected = false;
};
std::optional<Bare> parse_bare(std::string_view line, std::size_t column);

// The lines of a dialog that wraps its text before column `edge`, with
// its wraps undone, line for line otherwise. The rows are read from one
// column on. A row goes on the next one when the next one's first word
// wouldn't have fitted after it: inside a word when the row ends in a
// hyphen or is one word reaching the edge, else at a space. A joined row
// loses its indent.
std::vector<std::string> unwrap(const std::vector<std::string_view>& rows, std::size_t edge);

// The text without a trailing keyboard hint such as "(shift+tab)" or "(esc)".
std::string without_key_hint(std::string_view text);

// Cleans the labels and descriptions: key hints off, " · " tails made
// descriptions, the agents' long labels shortened.
void tidy(std::vector<Choice>& choices);

// Sets which of Claude Code's options decline or last, then tidies them.
void mark_claude(std::vector<Choice>& choices);

}  // namespace question
