#include "question/codex.h"

#include <algorithm>
#include <charconv>

#include "question/parse.h"
#include "text/text.h"

namespace question::codex {

namespace {

using Lines = std::vector<std::string_view>;

bool starts(std::string_view line, std::string_view prefix) { return text::trim_start(line).starts_with(prefix); }

bool any_line(const Lines& lines, auto&& test) { return std::ranges::any_of(lines, test); }

std::optional<std::size_t> lowest(const Lines& lines, auto&& test) {
  for (std::size_t i = lines.size(); i-- > 0;)
    if (test(lines[i])) return i;
  return std::nullopt;
}

std::optional<std::size_t> first_option(const Lines& lines, std::size_t from) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (option(lines[i])) return i;
  return std::nullopt;
}

// Whether one of the `count` lines after `end` holds one of the texts.
bool hint_after(const Lines& lines, std::size_t end, std::size_t count, std::initializer_list<std::string_view> texts) {
  for (std::size_t i = end; i < std::min(lines.size(), end + count); ++i)
    for (std::string_view t : texts)
      if (text::contains(lines[i], t)) return true;
  return false;
}

bool usable(const Options& found) {
  return found.rows.size() >= 2 && std::ranges::any_of(found.rows, [](const Numbered& o) { return o.selected; });
}

// A label cut at its first double space into label and description.
Choice split_choice(const Numbered& row) {
  Choice choice{.key = row.number, .selected = row.selected};
  const std::size_t gap = row.label.find("  ");
  choice.label = std::string(text::trim(std::string_view(row.label).substr(0, gap)));
  if (gap != std::string::npos) choice.description = std::string(text::trim(std::string_view(row.label).substr(gap)));
  return choice;
}

// The text after `name` on the first line between `from` and `to` that starts with it.
std::optional<std::string> field(const Lines& lines, std::size_t from, std::size_t to, std::string_view name) {
  for (std::size_t i = from; i < to; ++i)
    if (const std::string_view line = text::trim(lines[i]); line.starts_with(name))
      return std::string(text::trim(line.substr(name.size())));
  return std::nullopt;
}

// The file a patch changes as the transcript above names it, relative to
// the folder ("• Edited src/app.py (+1 -1)", "• Added NOTES.md (+3 -0)"),
// when it is the dialog's destination.
struct Patched {
  std::string path;
  bool edited = false;
};
std::optional<Patched> patched_file(const Lines& lines, std::size_t asked,
                                    const std::optional<std::string>& destination) {
  if (!destination) return std::nullopt;
  for (std::size_t i = asked; i-- > 0;) {
    const std::string_view line = text::trim(lines[i]);
    for (const auto& [mark, edited] : {std::pair{std::string_view("• Edited "), true}, {"• Added ", false}}) {
      if (!line.starts_with(mark)) continue;
      std::string_view path = line.substr(mark.size());
      path = text::trim(path.substr(0, path.rfind(" (")));
      const bool same = *destination == path || destination->ends_with("/" + std::string(path));
      if (!same || path.empty()) return std::nullopt;
      return Patched{std::string(path), edited};
    }
  }
  return std::nullopt;
}

// The command under "$ ", line for line, and the rows it takes: the rows
// below it go on up to a blank one or one left of the "$". Codex draws
// its lines from the "$" column on, each with its own indent past it,
// and wraps one too long for the pane under it there too, two columns
// short of the pane's edge, which its transcript's lines cut at the edge
// show; a row wider than that stands at the edge itself.
struct Command {
  std::vector<std::string> lines;
  std::size_t rows = 0;
};
Command command_lines(const Lines& lines, std::size_t dollar, std::size_t end) {
  auto spaces = [](std::string_view line) { return std::min(line.find_first_not_of(' '), line.size()); };
  const std::size_t column = spaces(lines[dollar]);
  std::vector<std::string_view> rows{text::trim_end(lines[dollar])};
  for (std::size_t i = dollar + 1; i < end; ++i) {
    const std::string_view line = text::trim_end(lines[i]);
    if (text::is_blank(line) || spaces(line) < column) break;
    rows.push_back(line);
  }
  std::size_t widest = 0;
  for (std::string_view line : lines) widest = std::max(widest, text::chars(text::trim_end(line)));
  const std::size_t edge = widest < 2 ? 0 : widest - 2;

  Command command{unwrap(rows, edge), rows.size()};
  std::size_t shared = std::string::npos;
  for (std::size_t i = 1; i < command.lines.size(); ++i) shared = std::min(shared, spaces(command.lines[i]));
  command.lines.front() = std::string(text::trim(command.lines.front()).substr(2));
  for (std::size_t i = 1; i < command.lines.size(); ++i) command.lines[i].erase(0, shared);
  return command;
}

std::optional<Question> command_approval(const Lines& lines) {
  const auto asked = lowest(lines, [](std::string_view l) { return starts(l, "Would you like to"); });
  if (!asked) return std::nullopt;
  const auto first = first_option(lines, *asked + 1);
  if (!first) return std::nullopt;

  std::optional<std::string> reason;
  std::vector<std::string> command;
  for (std::size_t i = *asked + 1; i < *first; ++i) {
    const std::string_view line = text::trim(lines[i]);
    if (line.starts_with("Reason:")) {
      reason = std::string(text::trim(line.substr(7)));
    } else if (line.starts_with("$ ") && command.empty()) {
      Command found = command_lines(lines, i, *first);
      command = std::move(found.lines);
      i += found.rows - 1;
    }
  }
  const Options found = options(lines, *first);
  if (!usable(found)) return std::nullopt;

  Question q;
  q.agent = Agent::codex;
  q.prompt = std::string(text::trim(lines[*asked]));
  if (q.prompt == "Would you like to make the following edits?") {
    // A patch: the dialog names the file; the diff stands in the transcript above.
    q.detail = field(lines, *asked + 1, *first, "Description:");
    q.file = field(lines, *asked + 1, *first, "Destination:");
    const auto patched = patched_file(lines, *asked, q.file);
    q.subject = patched && patched->edited ? "Edit file" : "Write file";
    if (patched) q.file = patched->path;
  } else {
    q.subject = "Run command";
    q.detail = reason;
    if (!command.empty()) q.command = text::join(command, "\n");
    if (auto rule = field(lines, *asked + 1, *first, "Permission rule:")) {
      for (std::string_view rest = *rule; !rest.empty();) {
        const std::size_t end = rest.find("; ");
        if (auto one = text::trim(rest.substr(0, end)); !one.empty()) q.permissions.emplace_back(one);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
      }
      q.detail = (q.detail ? *q.detail + "\n" : std::string()) + "Permission rule: " + *rule;
    }
  }
  for (const Numbered& row : found.rows) {
    q.choices.push_back({.label = without_shortcut(row.label),
                         .key = row.number,
                         .selected = row.selected,
                         .declines = row.label.starts_with("No"),
                         .lasting = Choice::lasts(row.label)});
  }
  const bool certain = found.end < lines.size() && hint_after(lines, found.end, 4, {"Press enter to confirm"});
  q.confidence = certain ? Confidence::certain : Confidence::unsure;
  q.side_effects = true;
  return q;
}

// The line of an MCP tool call's approval. Only its own reader reads it:
// without its "Field " line close above, it is no question.
bool asks_tool(std::string_view line) {
  return starts(line, "Allow the ") && text::contains(line, "MCP server to run tool");
}

std::optional<Question> tool_approval(const Lines& lines) {
  const auto asked = lowest(lines, asks_tool);
  if (!asked || *asked == 0) return std::nullopt;
  const bool field = starts(lines[*asked - 1], "Field ") || (*asked >= 2 && starts(lines[*asked - 2], "Field "));
  const auto first = first_option(lines, *asked + 1);
  if (!field || !first) return std::nullopt;
  const Options found = options(lines, *first);
  if (!usable(found)) return std::nullopt;

  std::vector<std::string> tool;
  for (std::size_t i = *asked + 1; i < *first; ++i)
    if (!text::is_blank(lines[i])) tool.emplace_back(text::trim(lines[i]));

  Question q;
  q.agent = Agent::codex;
  q.subject = "Allow a tool";
  q.prompt = std::string(text::trim(lines[*asked]));
  if (!tool.empty()) q.detail = text::join(tool, " · ");
  for (const Numbered& row : found.rows) {
    Choice choice = split_choice(row);
    choice.declines = choice.label.starts_with("Cancel");
    choice.lasting = Choice::lasts(row.label);
    q.choices.push_back(std::move(choice));
  }
  const bool certain = hint_after(lines, found.end, 3, {"enter to submit"});
  q.confidence = certain ? Confidence::certain : Confidence::unsure;
  q.side_effects = true;
  return q;
}

std::optional<unsigned> number(std::string_view word) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || error != std::errc{} || end != word.data() + word.size() || word.front() == '+')
    return std::nullopt;
  return value;
}

std::optional<Question> form_question(const Lines& lines) {
  const auto header = lowest(lines, [](std::string_view l) { return starts(l, "Question "); });
  if (!header) return std::nullopt;
  std::string_view rest = text::trim(lines[*header]);
  if (!rest.starts_with("Question ")) return std::nullopt;
  rest.remove_prefix(std::string_view("Question ").size());
  const std::size_t space = rest.find(' ');
  const std::string_view counts = rest.substr(0, space);
  const std::size_t slash = counts.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto at = number(counts.substr(0, slash));
  const auto of = number(counts.substr(slash + 1));
  // One topic is kept per question counted: no form asks more questions
  // than its screen has characters.
  std::size_t shown = 0;
  for (std::string_view line : lines) shown += line.size();
  if (!at || !of || *at < 1 || *at > *of || *of > shown) return std::nullopt;
  unsigned answered = 0;
  if (space != std::string_view::npos) {
    rest = rest.substr(space + 1);
    while (rest.starts_with('(')) rest.remove_prefix(1);
    if (const auto open = number(rest.substr(0, rest.find(' ')))) answered = *open < *of ? *of - *open : 0;
  }

  const auto first = first_option(lines, *header + 1);
  if (!first) return std::nullopt;
  std::vector<std::string> asked;
  for (std::size_t i = *header + 1; i < *first; ++i)
    if (!text::is_blank(lines[i])) asked.emplace_back(text::trim(lines[i]));
  const Options found = options(lines, *first);
  if (asked.empty() || !usable(found)) return std::nullopt;

  std::optional<std::string> typed;
  for (std::size_t i = found.end; i < std::min(lines.size(), found.end + 6); ++i) {
    const std::string_view line = text::trim(lines[i]);
    if (line.starts_with("›")) {
      typed = std::string(text::trim(line.substr(std::string_view("›").size())));
      break;
    }
  }

  Question q;
  q.agent = Agent::codex;
  q.prompt = text::join(asked, " ");
  for (const Numbered& row : found.rows) {
    Choice choice = split_choice(row);
    if (choice.label == "None of the above") {
      choice.kind = ChoiceKind::typed;
      if (typed && !typed->empty() && *typed != "Add notes") choice.label = *typed;
    }
    q.choices.push_back(std::move(choice));
  }
  q.in_text_field = typed.has_value();
  const bool certain = hint_after(lines, found.end, 6, {"enter to submit answer", "enter to submit all"});
  q.confidence = certain ? Confidence::certain : Confidence::unsure;

  // The topics before and after the current one count as answered up to the
  // number of answered questions (the current one is never counted).
  Ask ask{.at = *at - 1};
  for (unsigned i = 1; i <= *of; ++i)
    ask.topics.push_back({"Question " + std::to_string(i), i != *at && i <= answered});
  q.ask = std::move(ask);
  return q;
}

// A dialog Codex draws at the foot of the screen: the lowest line that
// starts with `prompt`, then its numbered rows, with no numbered row below
// them (a prompt quoted in the transcript above is no dialog).
struct Dialog {
  std::size_t asked = 0;
  std::size_t first = 0;  // its first numbered row
  Options found;
};

std::optional<Dialog> foot_dialog(const Lines& lines, std::string_view prompt) {
  const auto asked = lowest(lines, [&](std::string_view l) { return starts(l, prompt); });
  if (!asked) return std::nullopt;
  const auto first = first_option(lines, *asked + 1);
  if (!first) return std::nullopt;
  Options found = options(lines, *first);
  if (!usable(found) || first_option(lines, found.end)) return std::nullopt;
  return Dialog{*asked, *first, std::move(found)};
}

// The folder-trust dialog at start: Enter confirms the row under the cursor
// (a digit there only moves the cursor, or goes back).
std::optional<Question> folder_trust(const Lines& lines) {
  const auto dialog = foot_dialog(lines, "Trust this folder?");
  if (!dialog) return std::nullopt;

  Question q = acting(Agent::codex, "Trust this folder", "Trust this folder?");
  for (std::size_t i = dialog->asked; i-- > 0;) {
    if (text::is_blank(lines[i])) continue;
    if (starts(lines[i], "/")) q.detail = std::string(text::trim(lines[i]));  // the folder
    break;
  }
  for (const Numbered& row : dialog->found.rows)
    q.choices.push_back({.label = row.label,
                         .key = row.number,
                         .selected = row.selected,
                         .declines = row.label.starts_with("Back to")});
  q.answer_by = AnswerBy::cursor;
  q.confidence = hint_after(lines, dialog->found.end, 3, {"enter continue"}) ? Confidence::certain : Confidence::unsure;
  return q;
}

// The plan the transcript shows under "• Proposed Plan", up to the turn's
// closing "Worked for" line.
std::optional<std::string> proposed_plan(const Lines& lines, std::size_t asked) {
  std::optional<std::size_t> header;
  for (std::size_t i = asked; i-- > 0 && !header;)
    if (text::trim(lines[i]) == "• Proposed Plan") header = i;
  if (!header) return std::nullopt;
  std::vector<std::string> plan;
  for (std::size_t i = *header + 1; i < asked && !starts(lines[i], "Worked for"); ++i)
    plan.emplace_back(text::trim(lines[i]));
  std::string detail(text::trim(text::join(plan, "\n")));
  if (detail.empty()) return std::nullopt;
  return detail;
}

// After a plan is proposed in plan mode: implement it (in this thread or a
// fresh one), or stay in plan mode. A digit picks its row at once.
std::optional<Question> plan_prompt(const Lines& lines) {
  const auto dialog = foot_dialog(lines, "Implement this plan?");
  if (!dialog) return std::nullopt;

  Question q = acting(Agent::codex, "Plan", "Implement this plan?");
  q.detail = proposed_plan(lines, dialog->asked);
  for (const Numbered& row : dialog->found.rows) {
    Choice choice = split_choice(row);
    choice.declines = choice.label.starts_with("No");
    q.choices.push_back(std::move(choice));
  }
  q.confidence = hint_after(lines, dialog->found.end, 3, {"enter select"}) ? Confidence::certain : Confidence::unsure;
  return q;
}

// The form's check when it is submitted with questions left unanswered:
// proceed, or go back to the first of them. A digit there only moves the
// cursor, so the answer is typed with the cursor.
std::optional<Question> unanswered_check(const Lines& lines) {
  const auto dialog = foot_dialog(lines, "Submit with unanswered questions?");
  if (!dialog) return std::nullopt;

  Question q{.subject = "Submit with unanswered questions",
             .prompt = "Submit with unanswered questions?",
             .answer_by = AnswerBy::cursor,
             .agent = Agent::codex};
  std::vector<std::string> count;  // "1 unanswered question"
  for (std::size_t i = dialog->asked + 1; i < dialog->first; ++i)
    if (!text::is_blank(lines[i])) count.emplace_back(text::trim(lines[i]));
  if (!count.empty()) q.detail = text::join(count, " ");
  for (const Numbered& row : dialog->found.rows) {
    Choice choice = split_choice(row);
    choice.declines = choice.label == "Go back";
    q.choices.push_back(std::move(choice));
  }
  q.confidence =
      hint_after(lines, dialog->found.end, 3, {"Press enter to confirm"}) ? Confidence::certain : Confidence::unsure;
  return q;
}

// A line of Codex's dialog hints, parted by "·", that names Enter first
// ("enter confirm · esc skip", "enter/esc confirm · ^c quit"); its forms
// and tool fields part theirs by "|".
bool hint_line(std::string_view line) {
  const std::string_view hint = text::trim(line);
  return hint.starts_with("enter") && text::contains(hint, " · ");
}

// A row that refuses what the dialog offers, by its first words.
bool declining(std::string_view label) {
  for (std::string_view start : {"No", "Back to", "Cancel", "Continue without", "Use existing", "Skip", "Don't"})
    if (label.starts_with(start)) return true;
  return false;
}

// The subject a dialog's title gives; a known title says it better.
std::string subject_of(std::string_view title) {
  if (title.starts_with("Meet ")) return "Model change";  // "Meet GPT-6 Sol"
  if (title == "Hooks need review") return "Review hooks";
  while (title.ends_with('?') || title.ends_with(':')) title.remove_suffix(1);
  return std::string(title);
}

// The title of the dialog above its rows, then the lines that say more:
// the block of text up to a wider gap, a line of the transcript or the top.
std::optional<std::vector<std::string>> dialog_text(const Lines& lines, std::size_t first) {
  constexpr std::size_t kGap = 3;   // blank lines that part a dialog from the transcript
  constexpr std::size_t kMost = 8;  // lines a dialog says before its rows
  std::vector<std::string> said;
  std::size_t blanks = 0;
  for (std::size_t i = first; i-- > 0;) {
    const std::string_view line = text::trim(lines[i]);
    if (line.empty()) {
      if (++blanks >= kGap && !said.empty()) break;
      continue;
    }
    if (line.starts_with("•") || line.starts_with("›") || line.starts_with("■") || is_separator(line)) break;
    blanks = 0;
    said.insert(said.begin(), std::string(line));
    if (said.size() > kMost) return std::nullopt;
  }
  if (said.empty()) return std::nullopt;
  return said;
}

// Any other dialog at the foot of the screen, read by its shape: a title,
// a few lines saying more, numbered rows with the selection mark, and the
// hints naming Enter. A digit acts at once in some of them and only moves
// the cursor in others, so the rows are picked with the cursor.
std::optional<Question> shaped_dialog(const Lines& lines) {
  const auto mark = lowest(lines, [](std::string_view l) {
    const auto row = option(l);
    return row && row->selected;
  });
  if (!mark) return std::nullopt;
  std::optional<std::size_t> first;
  for (std::size_t i = *mark + 1; i-- > 0 && !first;)
    if (const auto row = option(lines[i]); row && row->number == 1) first = i;
  if (!first) return std::nullopt;
  const Options found = options(lines, *first);
  if (!usable(found) || found.end <= *mark || first_option(lines, found.end)) return std::nullopt;
  bool hinted = false;
  for (std::size_t i = found.end; i < std::min(lines.size(), found.end + 3) && !hinted; ++i)
    hinted = hint_line(lines[i]);
  if (!hinted) return std::nullopt;
  const auto said = dialog_text(lines, *first);
  if (!said || std::ranges::any_of(*said, asks_tool)) return std::nullopt;

  Question q = acting(Agent::codex, subject_of(said->front()), said->front());
  if (said->size() > 1) q.detail = text::join(std::vector(said->begin() + 1, said->end()), " ");
  for (const Numbered& row : found.rows) {
    Choice choice = split_choice(row);
    choice.declines = declining(choice.label);
    q.choices.push_back(std::move(choice));
  }
  q.answer_by = AnswerBy::cursor;
  q.confidence = Confidence::certain;
  return q;
}

}  // namespace

std::optional<Question> parse(std::string_view screen) {
  const Lines lines = text::lines(screen);
  auto has = [&](std::string_view t) {
    return any_line(lines, [&](std::string_view l) { return text::contains(l, t); });
  };
  if (has("Welcome to Codex") && has("Sign in with ChatGPT"))
    return acting(Agent::codex, "Codex isn't signed in", "Codex isn't signed in. Sign in in its terminal.");
  if (any_line(lines, [](std::string_view l) { return starts(l, "Update available"); }) && has("Update now"))
    return acting(Agent::codex, "Codex wants to update", "Codex offers to update itself. Choose in its terminal.");
  if (auto q = plan_prompt(lines)) return q;
  if (auto q = unanswered_check(lines)) return q;
  if (auto q = command_approval(lines)) return q;
  if (auto q = tool_approval(lines)) return q;
  if (auto q = form_question(lines)) return q;
  if (auto q = folder_trust(lines)) return q;
  return shaped_dialog(lines);
}

std::optional<Numbered> option(std::string_view line) {
  std::string_view rest = text::trim_start(line);
  const bool selected = rest.starts_with("›");
  if (selected) rest = text::trim_start(rest.substr(std::string_view("›").size()));
  if (rest.size() < 3 || rest[0] < '0' || rest[0] > '9' || rest.substr(1, 2) != ". ") return std::nullopt;
  return Numbered{std::string(text::trim_end(rest.substr(3))), static_cast<std::uint8_t>(rest[0] - '0'), selected};
}

Options options(const Lines& lines, std::size_t start) {
  Options found{.end = start};
  std::size_t label_column = 0;
  for (; found.end < lines.size(); ++found.end) {
    const std::string_view line = lines[found.end];
    auto row = option(line);
    if (!row && !found.rows.empty() && !text::is_blank(line) && text::indent(line) >= label_column) {
      // A label too long for the pane goes on below, under its first word.
      found.rows.back().label += " " + std::string(text::trim(line));
      continue;
    }
    if (!row || row->number != found.rows.size() + 1) break;
    label_column = text::chars(line) - text::chars(line.substr(line.find(". ") + 2));
    found.rows.push_back(std::move(*row));
  }
  return found;
}

std::string without_shortcut(std::string_view label) {
  const std::size_t open = label.rfind(" (");
  if (!label.ends_with(')') || open == std::string_view::npos) return std::string(label);
  if (text::chars(label.substr(open + 2, label.size() - open - 3)) > 3) return std::string(label);
  return std::string(text::trim_end(label.substr(0, open)));
}

}  // namespace question::codex
