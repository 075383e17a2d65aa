/*
 * Finds a Claude Code question on a terminal screen and turns it into a Question, or gives none.
 * parse splits the screen into lines and tries three shapes in turn: a form with topics, a list
 * without numbers, a numbered prompt. The last two share permission, which collects title, prompt,
 * command, file and last message from the rows around the choices. The helpers pass row indices
 * into one Lines vector of views, and several search between the first choice and the nearest
 * separator above it, so they depend on being given the right first row.
 */
#include "question/claude.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <tuple>

#include "question/parse.h"
#include "text/text.h"

namespace question {

namespace {

using Lines = std::vector<std::string_view>;

constexpr std::string_view kCursor = "❯";

// "❯ 12." at the start of a row: whether the cursor is on it, the number,
// and the rest after the full stop.
struct NumberedStart {
  bool selected;
  std::uint8_t number;
  std::string_view rest;
};

// "❯ 12. Yes" gives selected, 12 and " Yes": the space after the full stop is left for the caller
// to trim. A row without digits, or with anything but a full stop after them, gives none.
std::optional<NumberedStart> numbered_start(std::string_view line) {
  std::string_view rest = text::trim_start(line);
  const bool selected = rest.starts_with(kCursor);
  if (selected) rest = text::trim_start(rest.substr(kCursor.size()));
  std::size_t digits = 0;
  unsigned number = 0;
  for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9'; ++digits) {
    number = number * 10 + static_cast<unsigned>(rest[digits] - '0');
    // Checked on each digit: the number is stored in one byte, and a long run of digits can't
    // overflow the sum.
    if (number > 255) return std::nullopt;
  }
  if (digits == 0 || digits >= rest.size() || rest[digits] != '.') return std::nullopt;
  return NumberedStart{selected, static_cast<std::uint8_t>(number), rest.substr(digits + 1)};
}

// A row's text without a leading "│" gutter (alone or before a space).
std::string_view without_gutter(std::string_view trimmed) {
  constexpr std::string_view kBar = "│";
  if (trimmed == kBar || (trimmed.starts_with(kBar) && trimmed.substr(kBar.size()).starts_with(' ')))
    return text::trim(trimmed.substr(kBar.size()));
  return trimmed;
}

// The nearest separator strictly above row, or none, also when row is 0. It marks the top of the
// dialog for the helpers below.
std::optional<std::size_t> separator_above(const Lines& lines, std::size_t row) {
  for (std::size_t i = row; i-- > 0;)
    if (is_separator(lines[i])) return i;
  return std::nullopt;
}

// True for 1, 2, 3 without a gap. A list whose top has scrolled away starts at 2 or later and
// fails, and the callers then report Confidence::unsure.
bool keys_in_order(const std::vector<Choice>& choices) {
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i].key != i + 1) return false;
  return true;
}

bool any_selected(const std::vector<Choice>& choices) {
  for (const Choice& c : choices)
    if (c.selected) return true;
  return false;
}

// A rule of "╌" that frames a command or a plan.
bool dashed_rule(std::string_view line) {
  line = text::trim(line);
  std::size_t count = 0;
  for (; line.starts_with("╌"); ++count) line.remove_prefix(std::string_view("╌").size());
  // Ten or more with nothing else on the line; nine, or ten and a word, are no rule.
  return line.empty() && count >= 10;
}

// The plan the approval shows right above its question: under "Here is
// Claude's plan:", between two dashed rules.
std::optional<std::string> find_plan(const Lines& lines, std::size_t first) {
  const auto separator = separator_above(lines, first);
  if (!separator) return std::nullopt;
  // Walks up from the separator. With the heading on row 2, rules on 3 and 7 and the separator on
  // 8, close goes from 8 to 7, open becomes 3, and rows 4 to 6 are the plan.
  std::size_t close = *separator;
  while (close > 0 && text::is_blank(lines[close - 1])) --close;
  if (close == 0 || !dashed_rule(lines[close - 1])) return std::nullopt;
  --close;
  std::optional<std::size_t> open;
  for (std::size_t i = close; i-- > 0 && !open;)
    if (dashed_rule(lines[i])) open = i;
  if (!open) return std::nullopt;
  std::size_t above = *open;
  while (above > 0 && text::is_blank(lines[above - 1])) --above;
  if (above == 0 || text::trim(lines[above - 1]) != "Here is Claude's plan:") return std::nullopt;
  std::vector<std::string> plan;
  for (std::size_t i = *open + 1; i < close; ++i) plan.emplace_back(text::trim(lines[i]));
  std::string detail(text::trim(text::join(plan, "\n")));
  if (detail.empty()) return std::nullopt;
  return detail;
}

// The address a web fetch names on its "url:" line.
std::optional<std::string> fetched_address(const Lines& lines, std::size_t first) {
  const auto separator = separator_above(lines, first);
  if (!separator) return std::nullopt;
  for (std::size_t i = *separator + 1; i < first; ++i)
    if (const std::string_view line = without_gutter(text::trim(lines[i])); line.starts_with("url: "))
      return std::string(text::trim(line.substr(5)));
  return std::nullopt;
}

// The folder a trust dialog asks about: whatever its title says ("Accessing
// workspace:", "Trust this folder?"), the folder stands alone on the first
// line below it.
std::optional<std::string> trusted_folder(const Lines& lines, std::size_t first) {
  const auto separator = separator_above(lines, first);
  if (!separator) return std::nullopt;
  bool below_title = false;
  for (std::size_t i = *separator + 1; i < first; ++i) {
    const std::string_view line = text::trim(lines[i]);
    if (line.empty() || is_separator(line)) continue;
    // The second line with text decides: anything but a path there ends the search, so a path
    // further down isn't taken for the folder.
    if (below_title) {
      if (line.starts_with("/") || line.starts_with("~")) return std::string(line);
      return std::nullopt;
    }
    below_title = true;
  }
  return std::nullopt;
}

// The Bash, file and said helpers shared by lists and numbered prompts.
Question permission(const Lines& lines, std::size_t first, std::vector<Choice> choices) {
  Question q;
  q.agent = Agent::claude;
  q.subject = find_subject(lines, first);
  q.prompt = find_prompt(lines, first);
  std::tie(q.detail, q.command) = find_command(lines, first, q.subject);
  q.file = find_file(lines, first);
  if (q.subject == "Fetch") {
    if (!q.detail) q.detail = fetched_address(lines, first);
  } else if (!q.detail && !q.file && q.subject != "Bash command") {
    // Tried last, for a dialog that is neither a fetch, a command nor a file. "Accessing
    // workspace:" loses its colon once the folder is known.
    if (auto folder = trusted_folder(lines, first)) {
      q.detail = std::move(folder);
      if (q.subject && q.subject->ends_with(':')) q.subject->pop_back();
    }
  }
  q.said = find_said(lines, first);
  q.choices = std::move(choices);
  q.side_effects = true;
  return q;
}

// The character column of a side preview frame drawn right of a form's
// options: a frame character right after three spaces.
std::optional<std::size_t> preview_column(std::string_view row) {
  // Counts characters, not bytes, as the cut in parse_form needs. In "1. Yes   │ x" the three
  // spaces are columns 6 to 8 and the frame gives 9.
  std::size_t column = 0;
  int spaces = 0;
  for (auto c = text::first(row); c; c = text::first(row), ++column) {
    const bool frame = c->value == U'│' || c->value == U'┌' || c->value == U'└' || c->value == U'╰' || c->value == U'╭';
    if (frame && spaces >= 3) return column;
    spaces = c->value == U' ' ? spaces + 1 : 0;
    row.remove_prefix(c->size);
  }
  return std::nullopt;
}

// A form's footer: "Enter to select · ↑/↓ to navigate", or today's lower-case
// "↑/↓ to navigate · enter to select" ("enter to submit" while a typed
// answer has the cursor).
bool is_form_footer(std::string_view line) {
  const std::string lower = text::ascii_lower(text::trim(line));
  return text::contains(lower, "to navigate") &&
         (text::contains(lower, "enter to select") || text::contains(lower, "enter to submit") ||
          text::contains(lower, "space to toggle"));
}

// Today's row of tabs over a form of several questions: "Ask  Tests ✔
// Checks   Submit", the topics parted by two spaces or more, an answered
// one marked "✔".
std::optional<std::vector<Topic>> tabs_of(std::string_view line) {
  constexpr std::string_view kDone = "✔";
  std::string_view rest = text::trim(line);
  if (!rest.starts_with("Ask  ") || !rest.ends_with("  Submit")) return std::nullopt;
  rest = text::trim(rest.substr(3, rest.size() - 3 - std::string_view("Submit").size()));
  std::vector<Topic> topics;
  while (!rest.empty()) {
    // "Tests ✔  Checks" splits at the two spaces into Tests, answered, and Checks, open; a single
    // space stays inside a topic.
    const std::size_t gap = rest.find("  ");
    std::string_view piece = rest.substr(0, gap);
    rest = gap == std::string_view::npos ? std::string_view() : text::trim_start(rest.substr(gap));
    const bool done = piece.ends_with(kDone);
    if (done) piece = text::trim_end(piece.substr(0, piece.size() - kDone.size()));
    if (piece.empty()) return std::nullopt;
    topics.push_back({std::string(piece), done});
  }
  if (topics.empty()) return std::nullopt;
  return topics;
}

// Today's Claude Code puts a single question under a chip such as
// "Ask · Tests" rather than a row of tabs: the first line below the
// separator over the form, whose last part names the one topic.
std::optional<std::size_t> chip_row(const Lines& lines, std::vector<Topic>& topics) {
  std::optional<std::size_t> footer;
  for (std::size_t i = lines.size(); i-- > 0 && !footer;)
    if (is_form_footer(lines[i])) footer = i;
  if (!footer) return std::nullopt;
  const auto separator = separator_above(lines, *footer);
  if (!separator) return std::nullopt;
  for (std::size_t i = *separator + 1; i < *footer; ++i) {
    if (text::is_blank(lines[i])) continue;
    // Choices right below the separator mean there is no chip to read.
    if (parse_ask_choice(lines[i])) return std::nullopt;
    if (auto tabs = tabs_of(lines[i])) {
      topics = std::move(*tabs);
      return i;
    }
    const std::string_view chip = text::trim(lines[i]);
    const std::size_t dot = chip.rfind(" · ");
    // " · " is four bytes long, so "Ask · Tests" gives Tests. A line without it is taken whole,
    // and the topic counts as open either way.
    topics = {{std::string(dot == std::string_view::npos ? chip : text::trim(chip.substr(dot + 4))), false}};
    return i;
  }
  return std::nullopt;
}

std::optional<Question> parse_form(const Lines& lines) {
  std::optional<std::size_t> tab_row;
  std::vector<Topic> topics;
  // The lowest row of topics wins, so a form still visible further up doesn't count.
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (auto found = parse_topics(lines[i])) {
      tab_row = i;
      topics = std::move(*found);
      break;
    }
  }
  if (!tab_row) tab_row = chip_row(lines, topics);
  if (!tab_row || *tab_row + 1 == lines.size()) return std::nullopt;

  std::optional<std::size_t> footer;
  bool review_page = false;
  // Today's review page names no review: every topic is answered and it
  // offers "Submit answers", each answer beside its topic ("Tests:  pytest").
  const bool tabbed = tabs_of(lines[*tab_row]).has_value();
  // topics is never empty here: parse_topics and tabs_of refuse an empty list, and a chip adds
  // one.
  const bool all_answered = std::ranges::all_of(topics, [](const Topic& t) { return t.answered; });
  bool ticks = false, submit_answers = false;
  for (std::size_t i = *tab_row + 1; i < lines.size(); ++i) {
    const std::string_view line = text::trim(lines[i]);
    if (!footer && is_form_footer(line)) footer = i;
    if (line == "Review your answers") review_page = true;
    if (auto row = parse_ask_choice(lines[i])) {
      ticks = ticks || row->ticked.has_value();
      submit_answers = submit_answers || row->label == "Submit answers";
    }
  }
  // Tick boxes rule the review out: a page with them still takes answers.
  const bool tab_review = tabbed && all_answered && submit_answers && !ticks;
  review_page = review_page || tab_review;
  auto review_answer = [&](std::string_view line) -> std::optional<std::string> {
    for (const Topic& t : topics)
      if (line.starts_with(t.label) && line.substr(t.label.size()).starts_with(":"))
        return std::string(text::trim(line.substr(t.label.size() + 1)));
    return std::nullopt;
  };
  if (!footer && !review_page) return std::nullopt;
  // From below the topics to the footer, or to the end of a review page without one. These are
  // copies of the views, so cutting a preview off leaves lines unchanged.
  std::vector<std::string_view> rows(lines.begin() + static_cast<long>(*tab_row) + 1,
                                     footer ? lines.begin() + static_cast<long>(*footer) : lines.end());

  for (std::size_t i = 0, cut_from = rows.size(); i < rows.size(); ++i) {
    // A preview is looked for on choice rows only. Once found, every row from the first choice on
    // is cut at its column, so the frame doesn't end up in labels or descriptions; the prompt
    // above keeps its full width.
    if (!parse_ask_choice(rows[i])) continue;
    if (cut_from == rows.size()) cut_from = i;
    if (auto column = preview_column(rows[i])) {
      for (std::size_t j = cut_from; j < rows.size(); ++j)
        rows[j] = text::trim_end(text::first_chars(rows[j], *column));
      break;
    }
  }

  std::vector<Choice> choices;
  std::vector<bool> separated;  // a separator came before the choice
  std::vector<std::vector<std::string>> continued;
  std::size_t label_column = 0;
  bool several = false, separator_seen = false, submit_seen = false;
  Ask ask;
  std::optional<std::string> prompt;
  for (std::string_view row : rows) {
    if (is_separator(row)) {
      separator_seen = true;
      continue;
    }
    const std::string_view trimmed = text::trim(row);
    if (trimmed.empty()) continue;
    if (review_page && choices.empty() && trimmed.starts_with("→")) {
      ask.review.emplace_back(text::trim(trimmed.substr(std::string_view("→").size())));
      continue;
    }
    if (tab_review && choices.empty())
      if (auto answer = review_answer(trimmed)) {
        ask.review.push_back(std::move(*answer));
        continue;
      }
    if (auto option = parse_ask_choice(row)) {
      const std::string_view bare = text::without_full_stops(option->label);
      const bool typed = bare == "Type something" || bare == "Type something else";
      const ChoiceKind kind = bare == "Chat about this" ? ChoiceKind::chat
                              : typed                   ? ChoiceKind::typed
                                                        : ChoiceKind::answer;
      several = several || option->ticked.has_value();
      // The label ends the row, so the difference is the column it starts at: "  2. [x] Lint" has
      // 13 characters, less 4 gives 9. It holds only while rows carry no trailing spaces.
      label_column = text::chars(row) - text::chars(option->label);
      choices.push_back({.label = option->label,
                         .key = option->number,
                         .selected = option->selected,
                         .kind = kind,
                         .ticked = option->ticked});
      separated.push_back(separator_seen);
      continued.emplace_back();
      separator_seen = false;
      continue;
    }
    std::string_view words = trimmed;
    while (words.starts_with(kCursor)) words = text::trim(words.substr(kCursor.size()));
    // Only left of the labels is it the button; at the label column the same word is a line of a
    // description.
    if (several && (words == "Next" || words == "Submit") && text::indent(row) < label_column) {
      submit_seen = true;
      ask.submit_at = choices.size();
      ask.submit_selected = text::trim_start(row).starts_with(kCursor);
    } else if (choices.empty()) {
      const std::string_view line = without_gutter(trimmed);
      if (line.empty()) continue;
      // A question wrapped over several rows is joined with spaces. On a review page the rows
      // above the choices are separate lines, and one ending in "?" replaces what was taken
      // before.
      if (!review_page)
        prompt = prompt ? *prompt + " " + std::string(line) : std::string(line);
      else if (line.ends_with('?') || !prompt)
        prompt = std::string(line);
    } else if (text::indent(row) >= label_column) {
      // Deeper rows belong to the choice above. The first serves as its description, and all are
      // kept in continued in case the choice turns out to be a typed answer.
      if (!choices.back().description) choices.back().description = std::string(trimmed);
      continued.back().emplace_back(trimmed);
    }
  }
  if (choices.size() < 2) return std::nullopt;

  // A free-text option: the answer standing right above the separator that
  // precedes "Chat about this".
  for (std::size_t i = 1; i < choices.size(); ++i) {
    if (choices[i].kind != ChoiceKind::chat || !separated[i] || choices[i - 1].kind != ChoiceKind::answer) continue;
    Choice& typed = choices[i - 1];
    typed.kind = ChoiceKind::typed;
    typed.description.reset();
    // The rows below a typed answer are its own wrapped text, not a description: "use the"
    // followed by "other port" becomes "use the other port".
    for (const std::string& line : continued[i - 1]) typed.label += " " + line;
  }

  std::size_t first_open = topics.size();
  for (std::size_t i = 0; i < topics.size(); ++i) {
    if (!topics[i].answered) {
      first_open = i;
      break;
    }
  }
  const bool ticked = std::ranges::any_of(choices, [](const Choice& c) { return c.ticked.value_or(false); });
  // A review page points past the last topic. A ticked box counts its topic as answered already,
  // so the page shown is the one before the first open topic: with Tests answered and Checks open,
  // at is 0 if a box is ticked and 1 if none is.
  if (review_page)
    ask.at = topics.size();
  else if (several && ticked)
    ask.at = first_open == 0 ? 0 : first_open - 1;
  else
    ask.at = first_open == topics.size() ? 0 : first_open;

  const bool selected = any_selected(choices);
  // With tick boxes a cursor on a choice counts only if the Next or Submit row was seen; without a
  // cursor on a choice it has to be on that row.
  const bool cursor_found = selected ? (!several || submit_seen) : ask.submit_selected;

  Question q;
  q.agent = Agent::claude;
  if (ask.at < topics.size()) q.subject = topics[ask.at].label;
  q.prompt = std::move(prompt);
  // Reads choices, so it must come before they are moved into the question; the subject likewise
  // needs topics before their move.
  q.confidence = keys_in_order(choices) && cursor_found ? Confidence::certain : Confidence::unsure;
  q.choices = std::move(choices);
  q.answer_by = AnswerBy::cursor;
  ask.topics = std::move(topics);
  ask.several_answers = several;
  q.ask = std::move(ask);
  return q;
}

std::optional<Question> parse_list(const Lines& lines) {
  std::optional<std::size_t> marked;
  // The lowest row with a cursor, as an earlier prompt may still show one.
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (text::trim_start(lines[i]).starts_with(kCursor)) {
      marked = i;
      break;
    }
  }
  if (!marked) return std::nullopt;
  const std::string_view mark_row = lines[*marked];
  // Where the text after the cursor starts: "❯ Yes" has 5 characters, less 3 gives 2. Rows of the
  // list must fit this column.
  const std::size_t column =
      text::chars(mark_row) - text::chars(text::trim_start(text::trim_start(mark_row).substr(kCursor.size())));
  if (!parse_bare(mark_row, column)) return std::nullopt;
  // Grows up and down from the cursor while parse_bare accepts the rows; one row alone, or a list
  // without a footer, is no question.
  std::size_t top = *marked, bottom = *marked;
  while (top > 0 && parse_bare(lines[top - 1], column)) --top;
  while (bottom + 1 < lines.size() && parse_bare(lines[bottom + 1], column)) ++bottom;
  if (top == bottom || !has_footer(lines, bottom)) return std::nullopt;

  std::vector<Choice> choices;
  for (std::size_t i = top; i <= bottom && choices.size() < 255; ++i) {
    auto row = parse_bare(lines[i], column);
    choices.push_back({.label = std::move(row->label),
                       .key = static_cast<std::uint8_t>(choices.size() + 1),
                       .selected = row->selected});
  }
  mark_claude(choices);
  Question q = permission(lines, top, std::move(choices));
  q.confidence = Confidence::certain;
  q.answer_by = AnswerBy::cursor;
  return q;
}

// The hint under the plan approval's row that takes what to change: text
// typed there goes back to Claude Code with the refusal.
bool feedback_hint(std::string_view line) {
  return text::trim(line).starts_with("shift+tab to approve with this feedback");
}

std::optional<Question> parse_numbered(const Lines& lines) {
  std::optional<std::size_t> last;
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (parse_choice(lines[i])) {
      last = i;
      break;
    }
  }
  if (!last) return std::nullopt;

  std::size_t top = *last;
  // Going up, a row stays in the block if it is a choice or is indented deeper than the choice
  // last seen below it, as a wrapped label is; a blank row or one no deeper ends the block.
  std::size_t reference = text::indent(lines[*last]);
  for (std::size_t i = *last; i-- > 0;) {
    const std::size_t indent = text::indent(lines[i]);
    if (parse_choice(lines[i])) {
      reference = indent;
    } else if (text::is_blank(lines[i]) || indent <= reference) {
      break;
    }
    top = i;
  }

  std::vector<Choice> choices;
  // top can be an indented row above the first choice, so first is found on its own; such rows are
  // skipped because choices is still empty.
  std::optional<std::size_t> first;
  for (std::size_t i = top; i <= *last; ++i) {
    if (auto option = parse_choice(lines[i])) {
      if (!first) first = i;
      choices.push_back({.label = std::move(option->label), .key = option->number, .selected = option->selected});
    } else if (!choices.empty() && feedback_hint(lines[i])) {
      choices.back().kind = ChoiceKind::typed;
    } else if (!choices.empty()) {
      choices.back().label += " " + std::string(text::trim(lines[i]));
    }
  }
  if (!choices.empty() && *last + 1 < lines.size() && feedback_hint(lines[*last + 1]))
    choices.back().kind = ChoiceKind::typed;
  mark_claude(choices);
  // Without a cursor on one of them, numbered lines are plain text rather than a prompt.
  if (choices.size() < 2 || !any_selected(choices)) return std::nullopt;
  // The plan's feedback field refuses the plan with what the person typed
  // (its placeholder, or the draft, stands as its label); the cursor on it
  // is in the field, where a digit is typed as text.
  bool in_field = false;
  for (Choice& choice : choices) {
    if (choice.kind != ChoiceKind::typed) continue;
    // Set after mark_claude, so that these values stand for a typed row.
    choice.declines = true;
    choice.lasting = false;
    in_field = in_field || choice.selected;
  }
  const bool footer = has_footer(lines, *last);
  const auto separator = separator_above(lines, *first);
  // Without a footer a separator at most 40 rows above will do, but the result is then unsure.
  const bool framed = footer || (separator && *first - *separator <= 40);
  if (!framed) return std::nullopt;

  const bool certain = keys_in_order(choices) && footer;
  Question q = permission(lines, *first, std::move(choices));
  if (auto plan = find_plan(lines, *first)) {
    q.subject = "Plan";
    q.detail = std::move(plan);
  }
  q.confidence = certain ? Confidence::certain : Confidence::unsure;
  q.answer_by = AnswerBy::digit;
  q.in_text_field = in_field;
  return q;
}

bool is_tool_call(std::string_view text) {
  // "Bash(ls)" is a call. "(x)" has no name, "see(x)" no capital, and "Read file (x)" a space in
  // the name, so none of these is.
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos || open == 0) return false;
  std::string_view name = text.substr(0, open);
  const auto lead = text::first(name);
  if (!u_isupper(static_cast<UChar32>(lead->value))) return false;
  for (auto c = text::first(name); c; c = text::first(name)) {
    if (!u_isalnum(static_cast<UChar32>(c->value))) return false;
    name.remove_prefix(c->size);
  }
  return true;
}

}  // namespace

std::optional<Question> parse(std::string_view screen) {
  Lines lines = text::lines(screen);
  // The column sums and the ends_with tests rely on rows without trailing spaces.
  for (auto& line : lines) line = text::trim_end(line);
  // Comes before the numbered prompt, which could accept a form's numbered rows too.
  if (auto form = parse_form(lines)) return form;
  if (auto list = parse_list(lines)) return list;
  return parse_numbered(lines);
}

std::optional<std::vector<Topic>> parse_topics(std::string_view line) {
  std::string_view rest = text::trim(line);
  // "← ☒ Tests ☐ Checks ✔ Submit →" gives Tests, answered, and Checks, open. Both arrows are three
  // bytes long, so dropping two sizes of one removes both.
  if (rest.size() > 5 && rest.starts_with("←") && rest.ends_with("→"))
    rest = rest.substr(std::string_view("←").size(), rest.size() - 2 * std::string_view("→").size());
  rest = text::trim_start(rest);
  if (!rest.starts_with("☐") && !rest.starts_with("☒")) return std::nullopt;

  std::vector<Topic> topics;
  std::optional<char32_t> mark;
  std::size_t piece = 0;
  auto close = [&](std::size_t end) {
    // Text before the first mark and text after "✔", the submit tab, is no topic.
    if (mark && *mark != U'✔')
      topics.push_back({std::string(text::trim(rest.substr(piece, end - piece))), *mark == U'☒'});
  };
  for (std::size_t at = 0; at < rest.size();) {
    const auto c = text::first(rest.substr(at));
    if (c->value == U'☐' || c->value == U'☒' || c->value == U'✔') {
      close(at);
      mark = c->value;
      piece = at + c->size;
    }
    at += c->size;
  }
  close(rest.size());
  if (topics.empty()) return std::nullopt;
  return topics;
}

std::optional<Numbered> parse_choice(std::string_view line) {
  const auto start = numbered_start(line);
  if (!start) return std::nullopt;
  const std::string_view label = text::trim_start(start->rest);
  if (!text::starts_with_letter(label)) return std::nullopt;
  return Numbered{std::string(label), start->number, start->selected};
}

std::optional<AskRow> parse_ask_choice(std::string_view line) {
  const auto start = numbered_start(line);
  if (!start) return std::nullopt;
  std::string_view label = text::trim_start(start->rest);
  std::optional<bool> ticked;
  if (label.starts_with('[')) {
    const std::size_t close = label.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // "[ ]" gives false, "[x]" true, and a row without a box leaves ticked empty, which is how
    // parse_form tells a form with several answers.
    ticked = !text::is_blank(label.substr(1, close - 1));
    label = text::trim_start(label.substr(close + 1));
  }
  if (label.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(label[0]);
  if (lead < 0x80 && !std::isalnum(lead)) return std::nullopt;
  return AskRow{std::string(label), start->selected, start->number, ticked};
}

std::optional<std::string> find_subject(const Lines& lines, std::size_t first) {
  const auto separator = separator_above(lines, first);
  if (!separator) return std::nullopt;
  for (std::size_t i = *separator + 1; i < lines.size(); ++i)
    if (!text::is_blank(lines[i]) && !is_separator(lines[i])) return std::string(text::trim(lines[i]));
  return std::nullopt;
}

std::optional<std::string> find_prompt(const Lines& lines, std::size_t first) {
  std::optional<std::string> nearest;
  int looked = 0;
  // Looks at no more than ten rows with text and stops at the separator. A row ending in "?" wins
  // even over a nearer one with "?" in its middle, which is cut after the mark: "Proceed? (y)"
  // gives "Proceed?".
  for (std::size_t i = first; i-- > 0 && looked < 10;) {
    const std::string_view line = text::trim(lines[i]);
    if (line.empty()) continue;
    if (is_separator(line)) break;
    ++looked;
    if (line.ends_with('?')) return std::string(line);
    if (const std::size_t mark = line.find('?'); !nearest && mark != std::string_view::npos)
      nearest = std::string(text::trim(line.substr(0, mark + 1)));
  }
  return nearest;
}

std::pair<std::optional<std::string>, std::optional<std::string>> find_command(
    const Lines& lines, std::size_t first, const std::optional<std::string>& subject) {
  if (subject != "Bash command") return {};
  const auto separator = separator_above(lines, first);
  if (!separator) return {};
  std::vector<std::size_t> rules;
  for (std::size_t i = *separator + 1; i < first && rules.size() < 2; ++i)
    if (dashed_rule(lines[i])) rules.push_back(i);
  if (rules.size() < 2) return {};

  // Line for line, as the shell reads it: a line's indent after the
  // gutter's "│ " stays, and a line ending in "&&", "||" or "|" goes on
  // the next one, which the shell reads the same. A line that starts with
  // "|", "&&" or ";" can't start a command: the dialog wrapped a long one
  // there, and it goes on the line before.
  auto goes_on = [](std::string_view before, std::string_view line) {
    return before.ends_with('|') || before.ends_with("&&") || line.starts_with('|') || line.starts_with("&&") ||
           line.starts_with(';');
  };
  // The dialog wraps a line too long for its box too: inside a word, the
  // line reaching the box's edge (a column short of the rule's end); or
  // before a word that didn't fit there, which then starts the next line
  // one column further in, after the space it broke at.
  const std::size_t edge = text::chars(text::trim_end(lines[rules[0]])) - 1;
  // For a rule ending at column 80 edge is 79. A row 70 wide before " --verbose" counts as
  // wrapped, since 70 + 1 + 9 is over 79; before " -v" it makes 73 and the break is real. Two
  // leading spaces are the command's own indent.
  auto wrapped = [&](std::size_t before_width, std::string_view part) {
    if (before_width + 1 >= edge) return true;
    if (!part.starts_with(' ') || part.substr(1).starts_with(' ')) return false;
    const std::string_view word = part.substr(1, part.find(' ', 1) - 1);
    return before_width + 1 + text::chars(word) > edge;
  };
  std::string joined;
  std::size_t before_width = 0;
  for (std::size_t i = rules[0] + 1; i < rules[1]; ++i) {
    std::string_view part = text::trim_start(lines[i]);
    if (constexpr std::string_view kBar = "│"; part.starts_with(kBar)) {
      part.remove_prefix(kBar.size());
      // Only the one space after the gutter goes, so deeper indent is kept.
      if (part.starts_with(' ')) part.remove_prefix(1);
    }
    if (text::is_blank(part)) continue;
    if (!joined.empty()) {
      if (wrapped(before_width, part)) {
        // A break inside a word is closed without a space; one at a space gets it back.
        if (part.starts_with(' ')) joined += ' ';
        part = text::trim_start(part);
      } else if (goes_on(joined, text::trim_start(part))) {
        // "make &&" and "make test" become one line, while "cd src" and "ls" stay two.
        joined += ' ';
        part = text::trim_start(part);
      } else {
        joined += '\n';
      }
    }
    joined += text::trim_end(part);
    before_width = text::chars(text::trim_end(lines[i]));
  }
  std::optional<std::string> command;
  if (!joined.empty()) command = std::move(joined);

  std::optional<std::string> detail;
  for (std::size_t i = rules[0]; i-- > *separator + 1;) {
    const std::string_view line = text::trim(lines[i]);
    if (line.empty() || line == "Bash command" || line.starts_with("Tip:")) continue;
    detail = std::string(line);
    break;
  }
  return {detail, command};
}

std::optional<std::string> find_file(const Lines& lines, std::size_t first) {
  const auto separator = separator_above(lines, first);
  if (!separator) return std::nullopt;
  std::vector<std::string_view> found;
  for (std::size_t i = *separator + 1; i < first && found.size() < 2; ++i)
    if (!text::is_blank(lines[i])) found.push_back(text::trim(lines[i]));
  // The title has to be one of these three, with the path on the next row that has text; a dashed
  // rule there means no path is shown.
  if (found.size() < 2 || (found[0] != "Edit file" && found[0] != "Write file" && found[0] != "Create file") ||
      found[1].starts_with("╌"))
    return std::nullopt;
  return std::string(found[1]);
}

std::optional<std::string> find_said(const Lines& lines, std::size_t first) {
  const auto separator = separator_above(lines, first);
  if (!separator) return std::nullopt;
  // Starts below the last row with a cursor mark above the dialog, or at the top when there is
  // none, so messages from before it aren't used.
  std::size_t begin = 0;
  for (std::size_t i = *separator; i-- > 0;) {
    if (text::trim_start(lines[i]).starts_with("❯ ")) {
      begin = i + 1;
      break;
    }
  }

  constexpr std::string_view kMessage = "● ";
  // open is the message being read, closed the last finished one, which stays when later rows turn
  // out to be tool calls.
  std::optional<std::vector<std::string>> open, closed;
  auto close = [&] {
    if (open) closed = std::move(open);
    open.reset();
  };
  for (std::size_t i = begin; i < *separator; ++i) {
    const std::string_view line = lines[i];
    if (line.starts_with(kMessage)) {
      close();
      const std::string_view said = line.substr(kMessage.size());
      // Tool calls and rows ending in "…" end the message before them but start none.
      if (!is_tool_call(said) && !text::trim_end(said).ends_with("…"))
        open = std::vector<std::string>{std::string(text::trim(said))};
    } else if (open && line.starts_with("  ")) {
      const std::string_view rest = text::trim_start(line);
      if (rest.empty() || rest.starts_with("⎿"))
        close();
      else
        open->emplace_back(text::trim(rest));
    } else {
      // A blank row ends up here too, so only the first paragraph of a message is kept.
      close();
    }
  }
  const auto& block = open ? open : closed;
  if (!block) return std::nullopt;
  std::string said = text::join(*block, " ");
  if (said.empty()) return std::nullopt;
  // 401 characters become 399 and the "…", so the result is never over 400.
  if (text::chars(said) > 400) said = std::string(text::trim_end(text::first_chars(said, 399))) + "…";
  return said;
}

}  // namespace question
