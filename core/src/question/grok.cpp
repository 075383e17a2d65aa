/*
 * Works out from the characters on a Grok screen which question is open, and describes it as a
 * Question. parse tries the sign-in notice first, then the plan review, then the lowest card, and
 * the first that fits wins. A card is cut into rows without border and block mark; a row starting
 * with "› " sends it to the approval reader, otherwise it goes to the question reader. Both
 * readers collect options through options_from and let whole_list help decide whether the reading
 * is certain or unsure. No state is kept between calls.
 */
#include "question/grok.h"

#include <algorithm>

#include "question/parse.h"
#include "text/text.h"

namespace question::grok {

namespace {

using Lines = std::vector<std::string_view>;

// The heavy bar at a card's edge. Plan rows and code rows use the light "│", a different
// character. These marks take three bytes each in UTF-8, so they are cut off by size() and not as
// one char.
constexpr std::string_view kBorder = "┃";
constexpr std::string_view kBlock = "█";

std::optional<std::size_t> last_non_blank(const Lines& lines) {
  for (std::size_t i = lines.size(); i-- > 0;)
    if (!text::is_blank(lines[i])) return i;
  return std::nullopt;
}

// "│ 12 text │" gives "text"; lines without a line number give nothing.
std::optional<std::string> plan_line(std::string_view line) {
  line = text::trim(line);
  while (line.ends_with(kBlock)) line = text::trim_end(line.substr(0, line.size() - kBlock.size()));
  constexpr std::string_view kBar = "│";
  // The length check keeps a lone "│" from counting as both ends, which would make the unsigned
  // subtraction below wrap around.
  if (line.size() < 2 * kBar.size() || !line.starts_with(kBar) || !line.ends_with(kBar)) return std::nullopt;
  std::string_view inner = text::trim_start(line.substr(kBar.size(), line.size() - 2 * kBar.size()));
  std::size_t digits = 0;
  while (digits < inner.size() && inner[digits] >= '0' && inner[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  inner.remove_prefix(digits);
  // Only one space goes after the number, so the plan's own indentation stays: "│ 7   - item │"
  // gives "  - item".
  if (inner.starts_with(' ')) inner.remove_prefix(1);
  return std::string(text::trim_end(inner));
}

// Searches upward for the lowest footer, then upward from there for the box's title, and reads the
// numbered lines between the two. Without both marks the screen isn't a plan review.
std::optional<Question> plan_review(const Lines& lines) {
  std::optional<std::size_t> footer, header;
  for (std::size_t i = lines.size(); i-- > 0 && !footer;)
    if (text::contains(lines[i], "a approve") && text::contains(lines[i], "q quit plan")) footer = i;
  for (std::size_t i = footer.value_or(0); i-- > 0 && !header;)
    if (text::trim_start(lines[i]).starts_with("╭─ plan.md")) header = i;
  if (!footer || !header) return std::nullopt;

  std::vector<std::string> plan;
  for (std::size_t i = *header + 1; i < *footer; ++i)
    if (auto line = plan_line(lines[i])) plan.push_back(std::move(*line));
  Question q = acting(Agent::grok, "Plan", "Approve this plan?");
  if (std::string detail(text::trim(text::join(plan, "\n"))); !detail.empty()) q.detail = std::move(detail);
  // The footer was found, so at least one line isn't blank and there is a value to dereference.
  const auto last = last_non_blank(lines);
  q.confidence = text::contains(lines[*last], "a:approve") ? Confidence::certain : Confidence::unsure;
  // For Grok's "Plan" subject, keys_for turns 1 into "a" and 2 into "q" instead of typing the
  // digit. The subject and these numbers have to change together with that code.
  q.choices = {{.label = "Approve the plan", .key = 1}, {.label = "Quit plan mode", .key = 2, .declines = true}};
  return q;
}

// Takes off what the card draws around a row: "┃  1 (●) Yes   █" becomes the text "1 (●) Yes" with
// bar set.
Row card_row(std::string_view line) {
  std::string_view rest = text::trim_start(line);
  if (rest.starts_with(kBorder)) rest.remove_prefix(kBorder.size());
  if (rest.starts_with("  ")) rest.remove_prefix(2);
  rest = text::trim_end(rest);
  Row row;
  // The mark counts only when it stands alone or after a space; text that runs straight into a "█"
  // keeps it.
  if (rest == kBlock || rest.ends_with(" " + std::string(kBlock))) {
    rest = text::trim_end(rest.substr(0, rest.size() - kBlock.size()));
    row.bar = true;
  }
  row.text = std::string(rest);
  return row;
}

// The rows of the lowest card and its footer, the one line under it.
struct Card {
  std::vector<Row> rows;
  std::string_view footer;
};

// Finds the lowest border line and climbs while the lines above have a border too, so a card
// higher up, parted by a line without one, stays out.
std::optional<Card> find_card(const Lines& lines) {
  auto is_card = [](std::string_view line) { return text::trim_start(line).starts_with(kBorder); };
  std::optional<std::size_t> bottom;
  for (std::size_t i = lines.size(); i-- > 0 && !bottom;)
    if (is_card(lines[i])) bottom = i;
  if (!bottom) return std::nullopt;
  std::size_t top = *bottom;
  while (top > 0 && is_card(lines[top - 1])) --top;

  Card card;
  std::size_t below = 0;
  for (std::size_t i = *bottom + 1; i < lines.size(); ++i) {
    if (text::is_blank(lines[i])) continue;
    card.footer = lines[i];
    ++below;
  }
  // Exactly one line with text has to follow the card. With none there is no footer to judge by,
  // and with more the card isn't the last thing on the screen.
  if (below != 1) return std::nullopt;
  for (std::size_t i = top; i <= *bottom; ++i) card.rows.push_back(card_row(lines[i]));
  return card;
}

std::optional<std::size_t> first_row(const std::vector<Row>& rows, std::size_t from, auto&& test) {
  for (std::size_t i = from; i < rows.size(); ++i)
    if (test(rows[i])) return i;
  return std::nullopt;
}

bool is_option(const Row& row) { return option_row(row).has_value(); }

// The text after a code bar, less one space.
std::string_view after_bar(std::string_view text, std::string_view bar) {
  text.remove_prefix(bar.size());
  if (text.starts_with(' ')) text.remove_prefix(1);
  return text;
}

// parse calls this only after it has seen a title row, and title_row relies on that.
std::optional<Question> approval_card(const Card& card) {
  const auto title_row = first_row(card.rows, 0, [](const Row& r) { return r.text.starts_with("›"); });
  const auto first = first_row(card.rows, *title_row, is_option);
  if (!first) return std::nullopt;
  std::string_view title = card.rows[*title_row].text;
  while (title.starts_with("›")) title.remove_prefix(std::string_view("›").size());
  title = text::trim(title);

  std::vector<std::string> code;
  bool to_expand = false;
  // Between title and options, "│" begins a line of the command and "┆" carries on the line above.
  // "│ git commit·" followed by "┆ -m x" gives "git commit -m x": the final dot stands for the
  // space at the break.
  for (std::size_t i = *title_row + 1; i < *first; ++i) {
    const std::string_view row = card.rows[i].text;
    if (row.starts_with("│")) {
      code.emplace_back(after_bar(row, "│"));
    } else if (row.starts_with("┆")) {
      // A continuation without a line above it has nothing to join, and code.back() needs at least
      // one entry.
      if (code.empty()) continue;
      std::string& line = code.back();
      if (line.ends_with("·")) line.replace(line.size() - std::string_view("·").size(), std::string::npos, " ");
      line += after_bar(row, "┆");
    } else {
      to_expand = to_expand || text::contains(row, "to expand");
    }
  }
  std::optional<std::string> file;
  constexpr std::string_view kEdit = "Allow Edit to ";
  // "Allow Edit to src/a.cpp?" gives "src/a.cpp"; the extra 1 in the length takes off the question
  // mark.
  if (title.size() > kEdit.size() && title.starts_with(kEdit) && title.ends_with('?'))
    file = std::string(title.substr(kEdit.size(), title.size() - kEdit.size() - 1));

  const std::vector<Found> options = options_from(card.rows, *first);
  const std::string_view footer = text::trim_start(card.footer);
  // Each condition guards against a card that is only partly shown or read. Failing one lowers the
  // confidence, but the question is still returned.
  const bool certain = footer.starts_with("1/") && text::contains(footer, ":select") &&
                       !text::contains(footer, "Tab/Space:permission") && !to_expand && (!code.empty() || file) &&
                       whole_list(options);

  Question q;
  q.agent = Agent::grok;
  // Code rows take precedence: such a card is a command whatever its title says, and the title
  // moves to detail.
  if (!code.empty()) {
    q.subject = "Run command";
    q.prompt = "Allow this command?";
    q.detail = std::string(title);
    q.command = text::join(code, "\n");
  } else if (!file) {
    q.subject = "Allow a tool";
    q.prompt = std::string(title);
  } else {
    q.subject = "Edit file";
    q.prompt = "Allow this file change?";
  }
  q.file = std::move(file);
  for (const Found& option : options) {
    // A Choice key is a number, so options with a letter are left out. Letters from a to f have
    // already failed whole_list, which makes the question unsure.
    if (option.key < '0' || option.key > '9') continue;
    const bool rejects = option.label.starts_with("No, reject");
    q.choices.push_back({.label = rejects ? "No, reject" : option.label,
                         .key = static_cast<std::uint8_t>(option.key - '0'),
                         .selected = option.mark == U'●',
                         .declines = rejects,
                         .lasting = Choice::lasts(option.label) || option.label.starts_with("Never allow")});
  }
  q.confidence = certain ? Confidence::certain : Confidence::unsure;
  q.side_effects = true;
  return q;
}

// The "N/M" a form shows in a row "[2/3] ...", when there is one.
std::optional<std::pair<std::size_t, std::size_t>> form_counts(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    const std::size_t close = row.text.find(']');
    if (!row.text.starts_with('[') || close == std::string::npos) continue;
    const std::string_view inside = std::string_view(row.text).substr(1, close - 1);
    const std::size_t slash = inside.find('/');
    if (slash == std::string_view::npos) continue;
    // Widens from the slash over the digits on both sides, so "[Question 2/3]" gives 2 and 3 as
    // well. A slash without a digit on each side doesn't count.
    std::size_t begin = slash, end = slash + 1;
    while (begin > 0 && inside[begin - 1] >= '0' && inside[begin - 1] <= '9') --begin;
    while (end < inside.size() && inside[end] >= '0' && inside[end] <= '9') ++end;
    if (begin == slash || end == slash + 1) continue;
    return std::pair{std::stoul(std::string(inside.substr(begin, slash - begin))),
                     std::stoul(std::string(inside.substr(slash + 1, end - slash - 1)))};
  }
  return std::nullopt;
}

// A card is a question only if one of its rows mentions "navigate". The text above the first
// option, or above that help row when there are no options, becomes the prompt; without such text
// there is no question.
std::optional<Question> question_card(const Card& card) {
  auto navigate = [](const Row& r) { return text::contains(r.text, "navigate"); };
  const auto help = first_row(card.rows, 0, navigate);
  if (!help) return std::nullopt;
  const auto first = first_row(card.rows, 0, is_option);
  std::vector<std::string> asked;
  for (std::size_t i = 0; i < first.value_or(*help); ++i)
    if (!text::is_blank(card.rows[i].text)) asked.emplace_back(text::trim(card.rows[i].text));
  if (asked.empty()) return std::nullopt;

  const std::vector<Found> options = first ? options_from(card.rows, *first) : std::vector<Found>{};
  Question q;
  q.agent = Agent::grok;
  q.prompt = text::join(asked, " ");
  q.in_text_field = text::contains(card.footer, "Esc:back") && text::contains(card.footer, "Enter:submit");
  bool lettered = false;
  for (const Found& option : options) {
    // The free-text row is lettered on screen but needs a numeric key here, so it takes the number
    // after the last choice: behind options 1 to 3 it becomes 4, and on its own it becomes 1.
    if (option.key == 'z') {
      std::string_view label = option.label;
      while (label.starts_with("❯")) label.remove_prefix(std::string_view("❯").size());
      label = text::trim(label);
      q.choices.push_back({.label = label.empty() ? "Type your answer here" : std::string(label),
                           .key = static_cast<std::uint8_t>(q.choices.empty() ? 1 : q.choices.back().key + 1),
                           .selected = q.in_text_field,
                           .kind = ChoiceKind::typed,
                           .ticked = option.ticked});
    } else if (option.key >= '0' && option.key <= '9') {
      Choice choice{
          .key = static_cast<std::uint8_t>(option.key - '0'), .selected = option.mark == U'●', .ticked = option.ticked};
      // Two spaces part a label from its description: "Unit  fast checks" gives "Unit" and "fast
      // checks". options_from joins wrapped lines with a single space, so a wrap doesn't look like
      // such a gap.
      const std::size_t gap = option.label.find("  ");
      const std::string_view before = std::string_view(option.label).substr(0, gap);
      if (gap != std::string::npos && !text::is_blank(before)) {
        choice.label = std::string(text::trim(before));
        choice.description = std::string(text::trim(std::string_view(option.label).substr(gap)));
      } else {
        choice.label = std::string(text::trim(option.label));
      }
      q.choices.push_back(std::move(choice));
    } else {
      lettered = true;
    }
  }

  const auto [at, of] = form_counts(card.rows).value_or(std::pair{1, 1});
  // The form counts from 1 and Ask from 0: "[2/3]" gives at = 1 and three topics, the first of
  // them marked answered. A form without a counter is treated as question 1 of 1.
  Ask ask{.at = at == 0 ? 0 : at - 1};
  for (std::size_t i = 1; i <= of; ++i) ask.topics.push_back({"Question " + std::to_string(i), i < at});
  if (std::ranges::any_of(options, [](const Found& o) { return o.ticked.has_value(); })) {
    ask.several_answers = true;
    // With tick boxes there is a submit step, placed after the last option. Since it is marked as
    // selected, moves_to_submit returns an empty list of moves.
    ask.submit_at = options.size();
    ask.submit_selected = true;
  }
  q.ask = std::move(ask);

  const bool certain = !text::contains(card.footer, "Tab/Space:question") &&
                       (text::contains(card.footer, "Shift+x:dismiss") || q.in_text_field) && whole_list(options) &&
                       !lettered;
  q.confidence = certain ? Confidence::certain : Confidence::unsure;
  return q;
}

}  // namespace

std::optional<Question> parse(std::string_view screen) {
  const Lines lines = text::lines(screen);
  // A sign-in notice wins over a plan or card that is still on the screen.
  if (std::ranges::any_of(lines, [](std::string_view l) {
        return text::contains(l, "A browser window will open for authentication") ||
               text::contains(l, "Paste your token here");
      }))
    return acting(Agent::grok, "Grok isn't signed in", "Grok isn't signed in. Sign in in its terminal.");
  if (auto q = plan_review(lines)) return q;
  const auto card = find_card(lines);
  if (!card) return std::nullopt;
  if (std::ranges::any_of(card->rows, [](const Row& r) { return r.text.starts_with("› "); }))
    return approval_card(*card);
  return question_card(*card);
}

// "1 (●) Yes" gives the key '1', the mark '●' and the label "Yes". The second character has to be
// a space, so "10 (○) Other" is no option.
std::optional<Found> option_row(const Row& row) {
  const std::string_view text = row.text;
  if (text.size() < 2 || text[1] != ' ') return std::nullopt;
  const char key = text[0];
  if (!((key >= '1' && key <= '9') || (key >= 'a' && key <= 'f') || key == 'z')) return std::nullopt;
  static constexpr struct {
    std::string_view marker;
    char32_t mark;
    std::optional<bool> ticked;
  } kMarkers[] = {{"(○)", U'○', std::nullopt}, {"(●)", U'●', std::nullopt}, {"[ ]", U' ', false}, {"[x]", U'x', true}};
  const std::string_view rest = text.substr(2);
  for (const auto& m : kMarkers)
    if (rest.starts_with(m.marker))
      return Found{std::string(text::trim(rest.substr(m.marker.size()))), key, m.mark, row.bar, m.ticked};
  return std::nullopt;
}

// A row that isn't an option is taken as the wrapped rest of the one above: "1 (○) Yes, and" over
// "don't ask again" gives the label "Yes, and don't ask again". If the row at `start` is no
// option, the result is empty.
std::vector<Found> options_from(const std::vector<Row>& rows, std::size_t start) {
  std::vector<Found> found;
  for (std::size_t i = start; i < rows.size(); ++i) {
    const std::string_view text = rows[i].text;
    if (text::is_blank(text) || text::contains(text, "navigate")) break;
    if (auto option = option_row(rows[i])) {
      found.push_back(std::move(*option));
    } else if (!found.empty()) {
      found.back().label += " " + std::string(text::trim(text));
    } else {
      break;
    }
  }
  return found;
}

// Catches lists with rows out of view: 1, 2, z passes, 2, 3 fails on its first entry, 1, 3 fails
// on its second, and z alone fails for want of two numbered options.
bool whole_list(const std::vector<Found>& options) {
  std::size_t numbered = 0, barred = 0;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i].key == 'z') {
      if (i + 1 != options.size()) return false;
      continue;
    }
    if (options[i].key != static_cast<char>('1' + numbered)) return false;
    ++numbered;
    if (options[i].bar) ++barred;
  }
  return numbered >= 2 && (barred == 0 || barred == numbered);
}

Keys leave_field(const Question& question) {
  if (question.in_text_field) return {"escape", "up"};
  return {"up"};
}

}  // namespace question::grok
