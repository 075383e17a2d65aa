/*
 * Turns a raw OpenCode screen, escape sequences included, into the question it waits on. parse
 * first reads the lines as bare characters, enough to spot an open provider list or the lowest
 * block of rows behind the bar "┃". Only that block is read again with colours, one Cell per
 * character, and its heading and footer decide between a permission dialog, an "always allow"
 * dialog, a form and the form's review page. Highlights are told by comparing colours, mostly with
 * those of the bar. The colours are views into the screen's text, so a Row with cells must not
 * outlive it.
 */
#include "question/opencode.h"

#include <algorithm>

#include "question/parse.h"
#include "text/text.h"
#include "question/vibe.h"
#include "text/ansi.h"

namespace question::opencode {

namespace {

constexpr std::string_view kBar = "┃";

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Applies one "select graphic rendition" sequence's parameters.
void apply_sgr(std::string_view params, std::optional<std::string_view>& fg, std::optional<std::string_view>& bg) {
  // Even empty parameters give one entry, an empty one, so "ESC[m" reaches the reset below just as
  // "ESC[0m" does.
  std::vector<std::string_view> list;
  for (std::size_t start = 0;;) {
    const std::size_t semi = params.find(';', start);
    list.push_back(params.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string_view p = list[i];
    if (p.empty() || p == "0") {
      fg.reset();
      bg.reset();
    } else if (p == "39") {
      fg.reset();
    } else if (p == "49") {
      bg.reset();
    } else if (p == "38" || p == "48") {
      // 38 sets the text colour and 48 the background. The form "38;2;R;G;B" has four more
      // parameters, the indexed form "38;5;N" two.
      auto& colour = p == "38" ? fg : bg;
      const std::size_t need = i + 1 < list.size() && list[i + 1] == "2" ? 4 : 2;
      // A colour cut short counts as unknown; going on would read past the end of the list.
      if (list.size() - i - 1 < need) {
        colour.reset();
        return;
      }
      // The parameters stand side by side in the sequence, joined by ";".
      const char* begin = list[i + 1].data();
      const char* end = list[i + need].data() + list[i + need].size();
      // The colour is kept as the text of its parameters, "2;10;20;30" for "38;2;10;20;30". Two
      // colours are equal when they are spelled alike, and no number is ever parsed.
      colour = std::string_view(begin, static_cast<std::size_t>(end - begin));
      // Steps over the colour's own parameters. Otherwise the 0 in "38;2;0;10;20" would be taken
      // for a reset.
      i += need;
    }
  }
}

// Walks a raw line: each "select graphic rendition" sequence goes to
// `on_sgr` with its parameters, each run of visible text to `on_text`;
// other control sequences, carriage returns and escapes go nowhere.
void walk(std::string_view line, auto&& on_sgr, auto&& on_text) {
  for (std::size_t i = 0; i < line.size();) {
    std::size_t run = i;
    while (run < line.size() && line[run] != '\r' && line[run] != '\x1b') ++run;
    if (run > i) on_text(line.substr(i, run - i));
    if (run == line.size()) break;
    if (line[run] == '\r') {
      i = run + 1;
    } else if (run + 1 < line.size() && line[run + 1] == '[') {
      // A sequence runs up to its first letter. If the line ends before one comes, the rest of the
      // line is dropped, since i then lies past the end.
      std::size_t end = run + 2;
      while (end < line.size() && !is_ascii_letter(line[end])) ++end;
      if (end < line.size() && line[end] == 'm') on_sgr(line.substr(run + 2, end - run - 2));
      i = end + 1;
    } else {
      i = run + 2;  // the escape and the character after it
    }
  }
}

// A row's characters alone: enough to find the dialog block.
Row plain_row(std::string_view line) {
  // cells stays empty here, so only functions that go by the text, such as on_bar, work on this
  // row.
  Row row;
  walk(
      line, [](std::string_view) {}, [&](std::string_view run) { row.text.append(run); });
  return row;
}

// The row's text from its words' column on: after leading white space,
// one bar and two spaces.
std::string_view from_words(const Row& row) {
  std::string_view rest = text::trim_start(row.text);
  if (rest.starts_with(kBar)) rest.remove_prefix(kBar.size());
  if (rest.starts_with("  ")) rest.remove_prefix(2);
  return rest;
}

// That text without its trailing white space.
std::string_view words(const Row& row) { return text::trim_end(from_words(row)); }

// Drops the indent that words keeps. Headings and list items are compared in this form, while
// permission also keeps the indented one for the lines of a command.
std::string_view trimmed_words(const Row& row) { return text::trim(words(row)); }

// The result is an index into cells, not a byte offset into text.
std::optional<std::size_t> first_visible(const Row& row) {
  for (std::size_t i = 0; i < row.cells.size(); ++i)
    if (!text::is_space(row.cells[i].ch)) return i;
  return std::nullopt;
}

bool on_bar(const Row& row) { return text::trim_start(row.text).starts_with(kBar); }

// text and cells run in step, one cell per character, so the label's character position is also
// the index of its first cell. The result is null when the label isn't there or the row has no
// cell at that place.
const Cell* cell_at(const Row& row, std::string_view needle) {
  const auto at = text::char_position(row.text, needle);
  return at && *at < row.cells.size() ? &row.cells[*at] : nullptr;
}

std::optional<std::size_t> first_row(const std::vector<Row>& rows, auto&& test) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (test(rows[i])) return i;
  return std::nullopt;
}

// Callers pass the button row as `end`, so that only the dialog's own list above the buttons is
// collected.
std::vector<std::string> listed(const std::vector<Row>& rows, std::size_t end) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < end; ++i)
    if (auto w = trimmed_words(rows[i]); w.starts_with("- ")) found.emplace_back(w.substr(2));
  return found;
}

// A wide pane shows the session's sidebar right of the dialog, past a gap
// in the page's own background (the colour of the margin before the bar):
// the dialog's row ends at that gap.
Row without_sidebar(Row row) {
  const auto bar = first_visible(row);
  // With the bar in the first column there is no margin to take the page's colour from. The row
  // also stays whole when the margin has no colour or the bar stands on that same colour, as a gap
  // couldn't be told from the dialog then.
  if (!bar || *bar == 0) return row;
  const std::optional<std::string_view> page = row.cells.front().bg;
  if (!page || row.cells[*bar].bg == page) return row;
  for (std::size_t i = *bar + 1; i < row.cells.size(); ++i) {
    if (row.cells[i].bg != page) continue;
    // Both are cut at the same character, because cell_at needs them in step. text is resized in
    // bytes, so the byte length of its first i characters is worked out first.
    row.cells.resize(i);
    row.text.resize(text::first_chars(row.text, i).size());
    break;
  }
  return row;
}

// Whether the button row shows "enter confirm", or a pane too narrow cut its
// hints at the edge (right after the last button, "ctrl+f fullscreen  ⇆
// select  enter con").
bool shows_confirm(const Row& row, std::string_view last_button) {
  if (text::contains(row.text, "enter confirm")) return true;
  constexpr std::string_view kHints = "ctrl+f fullscreen  ⇆ select  enter confirm";
  const std::size_t at = row.text.find(last_button);
  if (at == std::string::npos) return false;
  const std::string_view hints = text::trim(std::string_view(row.text).substr(at + last_button.size()));
  // Any piece of the hint line will do, so "ctrl+f full" after the last button passes. Nothing at
  // all after the button proves nothing and fails.
  return !hints.empty() && kHints.find(hints) != std::string_view::npos;
}

// The button row is the anchor: the lines with text above it are the heading, then the request,
// then its details. Fewer than two of them means there is no request to show yet.
std::optional<Question> permission(const std::vector<Row>& block) {
  const auto at = first_row(
      block, [](const Row& r) { return text::contains(r.text, "Allow once") && text::contains(r.text, "Reject"); });
  if (!at) return std::nullopt;
  const Row& choices = block[*at];
  // Either word order is accepted and the one found is kept, because Row::filled has to find that
  // very label in the row.
  const std::string always = text::contains(choices.text, "Allow always")   ? "Allow always"
                             : text::contains(choices.text, "Always allow") ? "Always allow"
                                                                            : "";
  if (always.empty()) return std::nullopt;

  std::vector<std::string> lines, indented;  // the second keeps each line's indent
  for (std::size_t i = 0; i < *at; ++i)
    if (auto w = trimmed_words(block[i]); !w.empty()) {
      lines.emplace_back(w);
      indented.emplace_back(words(block[i]));
    }
  if (lines.size() < 2) return std::nullopt;

  std::string request;
  std::vector<std::string> rest(lines.begin() + 1, lines.end());
  std::vector<std::string> rest_indented(indented.begin() + 1, indented.end());
  // The request line loses its first word, so "# Shell command" gives "Shell command". A line that
  // is itself a command stays in rest and leaves request empty.
  if (!lines[1].starts_with("$ ")) {
    const std::size_t space = lines[1].find(' ');
    request = std::string(text::trim(space == std::string::npos ? lines[1] : lines[1].substr(space + 1)));
    rest.erase(rest.begin());
    rest_indented.erase(rest_indented.begin());
  }
  constexpr std::string_view kOutside = "Access external directory ";
  const bool command = !rest.empty() && rest.front().starts_with("$ ");
  // The buttons may be drawn a frame before the command they ask about,
  // and a tool's name a second before what it acts on (a web fetch's
  // address): the dialog isn't the question yet.
  if (request == "Shell command" && !command) return std::nullopt;
  if (rest.empty() && request.find(' ') == std::string::npos) return std::nullopt;
  const bool edit = request.starts_with("Edit ");
  const std::string path =
      request.starts_with(kOutside) ? std::string(text::trim(std::string_view(request).substr(kOutside.size()))) : "";

  Question q;
  if (command) {
    q = acting(Agent::opencode, "Run command", "Allow this command?");
    // Line for line, as the shell reads it, but where the dialog wrapped
    // a line too long for it: its rows are padded to the box's edge, and
    // it wraps three columns short of that.
    std::size_t box = 0;
    for (const Row& row : block) box = std::max(box, text::chars(row.text));
    // from_words returns a tail of the row, so the difference in length is the column where the
    // words begin. In a box 80 wide with words from column 5, the width passed to unwrap is 72.
    // The test for a narrow box keeps the unsigned subtraction from wrapping around.
    const std::size_t column = text::chars(block[*at].text) - text::chars(from_words(block[*at]));
    std::vector<std::string_view> rows(rest_indented.begin(), rest_indented.end());
    // Within this branch the name hides the bool `command`; the confidence check after the
    // branches reads the bool again.
    std::vector<std::string> command = unwrap(rows, box < column + 3 ? 0 : box - column - 3);
    std::string_view first = text::trim(command.front());
    while (first.starts_with("$ ")) first.remove_prefix(2);
    // The copy has to be made before the assignment, because `first` points into the string being
    // replaced.
    command.front() = std::string(first);
    q.command = text::join(command, "\n");
  } else if (edit) {
    // The diff of a new file adds every line ("1 + ..."); one of a file
    // that exists keeps or takes some away.
    const bool existing = std::ranges::any_of(rest, [](std::string_view line) {
      // Measures the line number at the start of a diff row. "1 + int a;" fits a new file, while
      // "2 - int b;" shows that the file exists. Rows without a number, or with nothing behind it,
      // decide nothing.
      const std::size_t digits = line.find_first_not_of("0123456789");
      return digits > 0 && digits != std::string_view::npos && !text::trim_start(line.substr(digits)).starts_with("+ ");
    });
    q = acting(Agent::opencode, existing ? "Edit file" : "Write file", "Allow this file change?");
  } else if (!path.empty()) {
    q = acting(Agent::opencode, "Reach outside the folder", "Allow access to " + path + "?");
    q.detail = text::join(listed(block, *at), ", ");
  } else {
    q = acting(Agent::opencode, "Allow a tool", "Allow " + request + "?");
    if (!rest.empty()) q.detail = text::join(rest, " · ");
  }
  if (edit) q.file = std::string(text::trim(std::string_view(request).substr(5)));
  // The order is that of the buttons from left to right, since moves_to counts its steps by index:
  // from "Allow once" to "Reject" is two to the right. If no button is filled, none is selected
  // and moves_to returns no keys.
  q.choices = {{.label = "Allow once", .key = 1, .selected = Row::filled(choices, "Allow once")},
               {.label = always, .key = 2, .selected = Row::filled(choices, always), .lasting = true},
               {.label = "Reject", .key = 3, .selected = Row::filled(choices, "Reject"), .declines = true}};
  // A command with nine or more lines of text above the buttons is unsure even when the hints are
  // complete. A heading, a request line and seven rows of command already reach that number.
  const bool certain = shows_confirm(choices, "Reject") && !(command && lines.size() >= 9);
  q.confidence = certain ? Confidence::certain : Confidence::unsure;
  q.answer_by = AnswerBy::cursor;
  return q;
}

std::optional<Question> always(const std::vector<Row>& block) {
  const auto at = first_row(
      block, [](const Row& r) { return text::contains(r.text, "Confirm") && text::contains(r.text, "Cancel"); });
  if (!at) return std::nullopt;
  const Row& choices = block[*at];
  Question q = acting(Agent::opencode, "Always allow", "Always allow these until OpenCode restarts?");
  // Without listed patterns, detail stays as acting left it.
  if (auto patterns = listed(block, *at); !patterns.empty()) q.detail = text::join(patterns, ", ");
  q.choices = {{.label = "Confirm", .key = 1, .selected = Row::filled(choices, "Confirm"), .lasting = true},
               {.label = "Cancel", .key = 2, .selected = Row::filled(choices, "Cancel"), .declines = true}};
  q.confidence = shows_confirm(choices, "Cancel") ? Confidence::certain : Confidence::unsure;
  q.answer_by = AnswerBy::cursor;
  return q;
}

// One numbered option of a form while it is read.
struct Found {
  // The rows under the label, in order. In a typed option they become its label when there are
  // any.
  std::vector<std::string> description;
  std::string label;
  bool selected = false;
  std::optional<bool> ticked;
  std::uint8_t number = 0;
};

// The two layouts mark the highlight differently. Under a "Questions" heading the option's text
// has the bar's text colour; without one the option has a background that differs from the cell
// right after the bar. An option whose own colour isn't set doesn't count as selected.
bool option_selected(const Row& row, bool heading) {
  const auto bar = first_visible(row);
  const Cell* cell = cell_at(row, text::trim_start(words(row)));
  if (!bar || row.cells[*bar].ch != U'┃' || !cell) return false;
  if (heading) return cell->fg && cell->fg == row.cells[*bar].fg;
  const auto after = *bar + 1 < row.cells.size() ? row.cells[*bar + 1].bg : std::nullopt;
  return cell->bg && after != cell->bg;
}

// "10. Other" matches; "9. Other" and "10 files" don't.
bool two_digit_option(std::string_view words) {
  words = text::trim_start(words);
  std::size_t digits = 0;
  while (digits < words.size() && words[digits] >= '0' && words[digits] <= '9') ++digits;
  return digits >= 2 && words.substr(digits).starts_with(". ");
}

std::optional<Question> question_form(const std::vector<Row>& block) {
  const std::string foot = footer(block);
  // Kept in a variable because, under a heading, this hint also tells whether the selected last
  // option is open for typing.
  const bool closes = text::contains(foot, "esc close");
  if (!closes && !(text::contains(foot, "↑↓ select") && text::contains(foot, "enter"))) return std::nullopt;
  auto start = start_of_words(block);
  if (!start) return std::nullopt;
  std::optional<Tabs> tab_row;
  if (text::contains(foot, "⇆ tab")) {
    tab_row = tabs(block[start->index]);
    // Moves the start of the prompt past the tabs. A row that can't be read as tabs stays part of
    // the prompt.
    if (tab_row) ++start->index;
  }
  const auto first = first_row(block, [](const Row& r) {
    const auto o = vibe::option(trimmed_words(r));
    return o && o->number == 1;
  });
  if (!first || *first < start->index) return std::nullopt;

  std::vector<std::string> lines;
  for (std::size_t i = start->index; i < *first; ++i)
    if (auto w = trimmed_words(block[i]); !w.empty()) lines.emplace_back(w);
  if (lines.empty()) return std::nullopt;
  std::string prompt = text::join(lines, " ");
  if (constexpr std::string_view kAll = "(select all that apply)"; prompt.ends_with(kAll))
    prompt = std::string(text::trim_end(std::string_view(prompt).substr(0, prompt.size() - kAll.size())));

  std::vector<Found> found;
  bool unsure = false;
  for (std::size_t i = *first; i < block.size(); ++i) {
    const std::string_view w = words(block[i]);
    if (w.empty()) break;
    // Such an option isn't added to the list, so the question goes out as unsure.
    if (two_digit_option(w)) {
      unsure = true;
    } else if (auto o = vibe::option(w)) {
      // Numbers have to run on from 1: after two options only a 3 is accepted, and anything else
      // drops the whole form. The test for a typed option below relies on this when it compares a
      // number with the count.
      if (o->number != found.size() + 1) return std::nullopt;
      found.push_back({.label = o->label,
                       .selected = option_selected(block[i], start->heading),
                       .ticked = o->ticked,
                       .number = o->number});
    } else if (!found.empty()) {
      found.back().description.emplace_back(text::trim(w));
    }
  }
  if (found.size() < 2) return std::nullopt;

  Question q;
  q.agent = Agent::opencode;
  q.prompt = std::move(prompt);
  Ask ask;
  if (tab_row) {
    ask.topics = std::move(tab_row->topics);
    ask.at = tab_row->current.value_or(0);
  } else {
    ask.topics = {{"Question", false}};
  }
  ask.several_answers = std::ranges::any_of(found, [](const Found& f) { return f.ticked.has_value(); });
  // The submit row follows the last option. With four options it has index 4, so from the second
  // option, index 1, moves_to_submit goes down three times.
  if (ask.several_answers) ask.submit_at = found.size();
  q.ask = std::move(ask);

  const bool heading = start->heading;
  for (const Found& f : found) {
    const std::string described = text::join(f.description, " ");
    const bool ticked = f.ticked.value_or(false);
    // Only the last option can be the typed one. Its usual label gives it away; under a heading it
    // may show other text, and is then known by being selected while the footer offers "esc
    // close", or by being ticked without a description.
    const bool typed =
        f.number == found.size() && (f.label == "Type your own answer" ||
                                     (heading && ((closes && f.selected) || (ticked && f.description.empty()))));
    Choice choice{.key = f.number, .selected = f.selected, .ticked = f.ticked};
    if (typed) {
      choice.kind = ChoiceKind::typed;
      choice.label = described.empty() ? f.label : described;
      // Under a heading the field is open when the footer offers "esc close"; otherwise when there
      // is text below the label and the box isn't ticked. With this set, keys_for moves the cursor
      // instead of typing the option's digit.
      if (f.selected && (heading ? closes : !described.empty() && !ticked)) q.in_text_field = true;
    } else {
      choice.label = f.label;
      if (!described.empty()) choice.description = described;
      // A "No" turns down what the question offers, as the plan agent's
      // keeps it planning instead of building.
      choice.declines = f.label == "No" || f.label.starts_with("No, ");
    }
    q.choices.push_back(std::move(choice));
  }
  q.answer_by = AnswerBy::digit;
  q.confidence = unsure ? Confidence::unsure : Confidence::certain;
  return q;
}

std::optional<Question> review(const std::vector<Row>& block) {
  const std::string foot = footer(block);
  if (!text::contains(foot, "⇆ tab") || !text::contains(foot, "enter submit")) return std::nullopt;
  const auto start = start_of_words(block);
  auto tab_row = start ? tabs(block[start->index]) : std::nullopt;
  if (!tab_row) return std::nullopt;

  const auto heading = first_row(block, [](const Row& r) { return trimmed_words(r) == "Review"; });
  std::vector<std::string_view> answers;
  // Without a "Review" row the answers start right below the tabs. The hint row is recognised by
  // "⇆ tab" and left out, or it could be taken for an answer.
  for (std::size_t i = heading.value_or(start->index) + 1; i < block.size(); ++i)
    if (auto w = trimmed_words(block[i]); !w.empty() && !text::contains(w, "⇆ tab")) answers.push_back(w);

  Ask ask{.topics = std::move(tab_row->topics)};
  // Answers and topics are matched by position, the first row to the first tab. Surplus rows are
  // ignored, and a tab without a row keeps the state that tabs gave it.
  for (std::size_t i = 0; i < std::min(answers.size(), ask.topics.size()); ++i) {
    Topic& topic = ask.topics[i];
    std::string_view answer = answers[i];
    // For the topic "Tests", the row "Tests: unit" gives the answer "unit".
    if (answer.starts_with(topic.label + ":")) answer = text::trim(answer.substr(topic.label.size() + 1));
    topic.answered = answer != "(not answered)";
    ask.review.emplace_back(answer);
  }
  // One past the last topic: on the review page none of the questions is the current one.
  ask.at = ask.topics.size();

  Question q;
  q.agent = Agent::opencode;
  q.prompt = "Review your answers";
  // The single choice is already selected, so keys_for has no moves to make and sends Enter alone.
  q.choices = {{.label = "Submit answers", .key = 1, .selected = true}};
  q.ask = std::move(ask);
  q.answer_by = AnswerBy::cursor;
  q.confidence = Confidence::certain;
  return q;
}

// The title of an open list dialog among lines without escape sequences.
std::optional<std::string> open_list_title(const std::vector<std::string_view>& lines) {
  // A title row ends in "esc", and the next row with text has to be "Search": "Connect a provider
  // esc" above "Search" gives "Connect a provider". If something else follows, the search goes on
  // with the lines below.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = text::trim(lines[i]);
    if (!line.ends_with("esc")) continue;
    const std::string_view title = text::trim(line.substr(0, line.size() - 3));
    if (title.empty()) continue;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      if (text::is_blank(lines[j])) continue;
      if (text::trim(lines[j]) == "Search") return std::string(title);
      break;
    }
  }
  return std::nullopt;
}

// `plain` holds the lines' characters; only the dialog's rows are read with
// their colours.
std::optional<Question> read(const std::vector<std::string_view>& lines, const std::vector<Row>& plain) {
  // The block is the lowest unbroken run of rows with a bar. Runs higher up, parted from it by a
  // row without one, stay out.
  std::optional<std::size_t> bottom;
  for (std::size_t i = plain.size(); i-- > 0 && !bottom;)
    if (on_bar(plain[i])) bottom = i;
  if (!bottom) return std::nullopt;
  std::size_t top = *bottom;
  while (top > 0 && on_bar(plain[top - 1])) --top;
  std::vector<Row> block;
  for (std::size_t i = top; i <= *bottom; ++i) block.push_back(without_sidebar(Row::from(lines[i])));

  const auto head = first_row(block, [](const Row& r) { return !words(r).empty(); });
  if (!head) return std::nullopt;
  const std::string_view heading = trimmed_words(block[*head]);
  if (heading == "△ Permission required") return permission(block);
  if (heading == "△ Always allow") return always(block);
  // question_form gives nothing unless it finds option 1 and at least one more, so a review page
  // without numbered rows falls through to review.
  if (auto q = question_form(block)) return q;
  return review(block);
}

}  // namespace

std::optional<Question> parse(std::string_view screen) {
  const auto lines = text::lines(screen);
  std::vector<Row> plain;
  // texts holds views into the strings of these rows. The reserve keeps plain from reallocating
  // inside the loop, which would move the rows and leave views of short strings pointing at freed
  // storage.
  plain.reserve(lines.size());
  std::vector<std::string_view> texts;
  texts.reserve(lines.size());
  for (std::string_view line : lines) texts.push_back(plain.emplace_back(plain_row(line)).text);
  std::optional<Question> q;
  if (open_list_title(texts) == "Connect a provider")
    q = acting(Agent::opencode, "OpenCode needs a provider", "Connect a provider in OpenCode's terminal.");
  else
    q = read(lines, plain);
  if (q) tidy(q->choices);
  return q;
}

Row Row::from(std::string_view line) {
  Row row;
  // Both start unset on each line and then carry over from one run of text to the next until a
  // sequence changes them. The cells store them as views into `line`.
  std::optional<std::string_view> fg, bg;
  walk(
      line, [&](std::string_view params) { apply_sgr(params, fg, bg); },
      [&](std::string_view run) {
        row.text.append(run);
        for (auto c = text::first(run); c; c = text::first(run)) {
          row.cells.push_back({fg, bg, c->value});
          run.remove_prefix(c->size);
        }
      });
  return row;
}

// A button or tab is filled when its background equals the bar's text colour. Without a coloured
// bar there is nothing to compare with, and no label counts as filled.
bool Row::filled(const Row& row, std::string_view label) {
  const auto bar = first_visible(row);
  if (!bar || row.cells[*bar].ch != U'┃' || !row.cells[*bar].fg) return false;
  const Cell* cell = cell_at(row, label);
  return cell && cell->bg == row.cells[*bar].fg;
}

// Gives the lowest row with text. For a block without any, the empty result contains none of the
// hints that the form readers look for.
std::string footer(const std::vector<Row>& rows) {
  for (std::size_t i = rows.size(); i-- > 0;)
    if (auto w = words(rows[i]); !w.empty()) return std::string(w);
  return "";
}

std::optional<Start> start_of_words(const std::vector<Row>& rows) {
  const auto first = first_row(rows, [](const Row& r) { return !words(r).empty(); });
  if (!first) return std::nullopt;
  // A "Questions" row is only a heading, so the words start at the next row with text. The flag
  // tells option_selected and question_form which layout's rules apply.
  if (trimmed_words(rows[*first]) != "Questions") return Start{*first, false};
  for (std::size_t i = *first + 1; i < rows.size(); ++i)
    if (!words(rows[i]).empty()) return Start{i, true};
  return std::nullopt;
}

std::optional<Tabs> tabs(const Row& row) {
  std::vector<std::string_view> pieces;
  const std::string_view w = words(row);
  // Two or more spaces part the tabs, so a single space stays inside a label: "Test plan  Scope
  // Submit" gives three pieces. Wider gaps leave empty pieces, which are skipped.
  for (std::size_t start = 0; start <= w.size();) {
    const std::size_t gap = std::min(w.find("  ", start), w.size());
    if (auto piece = text::trim(w.substr(start, gap - start)); !piece.empty()) pieces.push_back(piece);
    start = gap + 2;
  }
  if (pieces.size() < 2 || (pieces.back() != "Submit" && pieces.back() != "Confirm")) return std::nullopt;
  const bool confirm = pieces.back() == "Confirm";
  const Cell* last = cell_at(row, pieces.back());
  if (!last) return std::nullopt;
  // The last tab's text colour is what the others are measured by. In a row ending in "Confirm"
  // the filled tab is current, and another one is answered if its colour differs. In a row ending
  // in "Submit" a differing colour marks the current tab, and none is reported as answered.
  const std::optional<std::string_view> colour = last->fg;

  Tabs found;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const Cell* cell = cell_at(row, pieces[i]);
    const bool same = colour && cell && cell->fg == colour;
    const bool current = confirm ? Row::filled(row, pieces[i]) : colour && !same;
    if (current) found.current = i;
    found.topics.push_back({std::string(pieces[i]), colour && confirm && !current && !same});
  }
  return found;
}

std::optional<std::string> list_open(std::string_view screen) {
  // This copy has to live as long as its lines are being read; the title is returned as a string
  // of its own.
  const std::string plain = text::strip_ansi(screen);
  return open_list_title(text::lines(plain));
}

}  // namespace question::opencode
