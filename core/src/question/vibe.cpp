/*
 * Turns a raw pane screen into the question shown on it, or nothing when no known layout matches.
 * Rows are made first: the escape sequences are stripped, but the place where the highlight began
 * is kept, since that is how the selected option is found later. The layouts are then tried in a
 * fixed order: sign-in texts anywhere on the screen, the folder prompt, and last the lowest drawn
 * box, whose title decides between a tool permission and a question form. Both kinds of box share
 * the helpers at the end that read numbered lines. Nothing is remembered between calls.
 */
#include "question/vibe.h"

#include <algorithm>
#include <array>

#include "question/parse.h"
#include "text/text.h"
#include "text/ansi.h"

namespace question::vibe {

namespace {

// Compared byte for byte: a row counts as highlighted when this exact sequence occurs in it.
constexpr std::string_view kHighlight = "\x1b[48;5;7m";
constexpr std::string_view kBar = "│";

// The last part of a dotted tool name ("mcp.files.write_file").
std::string_view short_tool(std::string_view tool) {
  const std::size_t dot = tool.rfind('.');
  return dot == std::string_view::npos ? tool : tool.substr(dot + 1);
}

// Looks for the words inside the last part of the name, so "mcp.x.run_shell" is a command tool and
// "mcp.shell.run" is not.
bool is_command_tool(std::string_view tool) {
  const std::string_view name = short_tool(tool);
  return text::contains(name, "bash") || text::contains(name, "shell");
}

std::vector<Row> rows_of(std::string_view screen) {
  std::vector<Row> rows;
  for (std::string_view line : text::lines(screen)) {
    Row row{.text = text::strip_ansi(line)};
    // The offset counts visible characters, not bytes or escape sequences, because folder_trust
    // compares it with a character position in the stripped text.
    if (const std::size_t at = line.find(kHighlight); at != std::string_view::npos) {
      row.highlight_at = text::chars(text::strip_ansi(line.substr(0, at)));
      row.highlighted = true;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

bool any_row(const std::vector<Row>& rows, std::string_view needle) {
  return std::ranges::any_of(rows, [&](const Row& r) { return text::contains(r.text, needle); });
}

std::optional<Question> folder_trust(const std::vector<Row>& rows) {
  if (!any_row(rows, "Trust this folder?")) return std::nullopt;
  // Both options sit on one row, so a highlighted row alone doesn't tell which is selected; the
  // column decides below.
  const auto both = std::ranges::find_if(rows, [](const Row& r) {
    return text::contains(r.text, "1. Trust folder") && text::contains(r.text, "2. Don't trust");
  });
  if (both == rows.end()) return std::nullopt;

  Question q = acting(Agent::vibe, "Trust this folder", "Trust this folder?");
  q.confidence = any_row(rows, "Enter select") ? Confidence::certain : Confidence::unsure;
  // Takes the first row that is a lone absolute path once the side bars are off: "│  /home/me/app
  // │" gives "/home/me/app".
  for (const Row& row : rows) {
    std::string_view folder = text::trim(row.text);
    while (folder.starts_with(kBar)) folder.remove_prefix(kBar.size());
    while (folder.ends_with(kBar)) folder.remove_suffix(kBar.size());
    folder = text::trim(folder);
    if (folder.starts_with('/') && !text::contains(folder, " ")) {
      q.detail = std::string(folder);
      break;
    }
  }
  // The row was picked for containing this text, so a position exists. In "  1. Trust folder   2.
  // Don't trust" the split is 20: a highlight at 2 selects trust, one at 20 selects the refusal.
  // With no highlight, trust counts as selected.
  const std::size_t split = *text::char_position(both->text, "2. Don't trust");
  const bool trust = !both->highlight_at || *both->highlight_at < split;
  q.choices = {{.label = "Trust folder", .key = 1, .selected = trust},
               {.label = "Don't trust", .key = 2, .selected = !trust, .declines = true}};
  return q;
}

// The box drawn lowest on the screen: its inner rows and their texts.
struct Box {
  // Shares its indices with inner: inner[i] is the text between the bars of rows[i], while the
  // highlight is known to the row alone.
  std::vector<Row> rows;
  std::vector<std::string> inner;
  std::string title;
  std::string footer;
};

// Searches upward for the lowest bottom corner, then on up for the nearest top corner. Gives none
// when a corner is missing, nothing lies between them or a line in between lacks its bars, so a
// returned box has at least one inner line for its title.
std::optional<Box> find_box(const std::vector<Row>& rows) {
  auto starts = [](const Row& r, std::string_view corner) { return text::trim_start(r.text).starts_with(corner); };
  std::optional<std::size_t> bottom, top;
  for (std::size_t i = rows.size(); i-- > 0 && !bottom;)
    if (starts(rows[i], "└")) bottom = i;
  if (!bottom || *bottom == 0) return std::nullopt;
  for (std::size_t i = *bottom; i-- > 0 && !top;)
    if (starts(rows[i], "┌")) top = i;
  if (!top || *top + 1 == *bottom) return std::nullopt;

  Box box;
  for (std::size_t i = *top + 1; i < *bottom; ++i) {
    auto text = inside(rows[i].text);
    if (!text) return std::nullopt;
    box.rows.push_back(rows[i]);
    box.inner.push_back(std::move(*text));
  }
  box.title = std::string(text::trim(box.inner.front()));
  // Blank padding may follow the key hints, so the footer is the last line that holds text.
  for (std::size_t i = box.inner.size(); i-- > 0;) {
    if (!text::is_blank(box.inner[i])) {
      box.footer = box.inner[i];
      break;
    }
  }
  return box;
}

std::optional<std::size_t> first_option(const Box& box) {
  for (std::size_t i = 0; i < box.inner.size(); ++i)
    if (auto o = option(box.inner[i]); o && o->number == 1) return i;
  return std::nullopt;
}

// The title must start with kTitle, which read checks first; substr would throw on a shorter one.
// "Permission for the bash tool" gives "bash".
std::optional<Question> approval(const Box& box) {
  constexpr std::string_view kTitle = "Permission for the ";
  const std::string_view named = std::string_view(box.title).substr(kTitle.size());
  const std::string tool(text::trim(named.substr(0, named.find(" tool"))));
  const auto first = first_option(box);
  if (!first) return std::nullopt;
  const std::vector<Option> found = options(box.rows, *first);
  if (found.size() < 2) return std::nullopt;

  std::optional<std::string> file;
  std::vector<std::string> lines;
  for (std::size_t i = 1; i < *first; ++i) {
    const std::string_view line = text::trim(box.inner[i]);
    if (line.empty()) continue;
    if (line.starts_with("File: "))
      file = std::string(line.substr(6));
    else
      lines.emplace_back(line);
  }

  Question q;
  if (is_command_tool(tool)) {
    q = acting(Agent::vibe, "Run command", "Allow this command?");
    if (!lines.empty()) q.command = text::join(lines, " ");
  } else if (const auto name = short_tool(tool); name == "edit" || name == "write_file") {
    q = acting(Agent::vibe, "Write file", "Allow this file change?");
  } else {
    q = acting(Agent::vibe, "Allow a tool", "Allow " + tool + "?");
    if (!lines.empty()) q.detail = text::join(lines, " · ");
  }
  q.file = std::move(file);
  q.confidence = text::contains(box.footer, "Enter select") ? Confidence::certain : Confidence::unsure;
  for (const Option& o : found) {
    // Declining needs the exact label "Deny", while a lasting choice is known by a word anywhere
    // in its label.
    q.choices.push_back({.label = o.label,
                         .key = o.number,
                         .selected = o.highlighted,
                         .declines = o.label == "Deny",
                         .lasting = text::contains(o.label, "remainder") || text::contains(o.label, "Always")});
  }
  return q;
}

// A tab line "[Scope]   Name ✓   Tests": the tabs and the current one.
std::optional<std::pair<std::vector<Topic>, std::size_t>> tabs(std::string_view line) {
  std::vector<Topic> topics;
  std::optional<std::size_t> current;
  // Three spaces part the tabs, so a name with single spaces stays whole, and wider gaps give
  // empty pieces that are skipped. In "[Scope]   Name ✓   Tests" the pieces end at bytes 7, 18 and
  // 26; start then moves to 29 and the loop ends.
  for (std::size_t start = 0; start <= line.size();) {
    const std::size_t gap = std::min(line.find("   ", start), line.size());
    std::string_view piece = text::trim(line.substr(start, gap - start));
    start = gap + 3;
    if (piece.empty()) continue;
    Topic topic;
    while (piece.ends_with("✓")) {
      piece = text::trim(piece.substr(0, piece.size() - std::string_view("✓").size()));
      topic.answered = true;
    }
    if (piece.size() > 1 && piece.starts_with('[') && piece.ends_with(']')) {
      piece = piece.substr(1, piece.size() - 2);
      if (!current) current = topics.size();
    }
    topic.label = std::string(text::trim(piece));
    topics.push_back(std::move(topic));
  }
  // Without a bracketed tab, or with just one tab, this is no tab line and question_box keeps it
  // as prompt text.
  if (!current || topics.size() < 2) return std::nullopt;
  return std::pair{std::move(topics), *current};
}

std::optional<Question> question_box(const Box& box) {
  const auto first = first_option(box);
  if (!first) return std::nullopt;
  const std::vector<Option> found = options(box.rows, *first);
  const bool typing = text::contains(box.footer, "Ctrl+J newline");
  if (found.size() < 2 || !text::contains(box.footer, "navigate") ||
      !(text::contains(box.footer, "Enter select") || text::contains(box.footer, "toggle")))
    return std::nullopt;

  std::vector<std::string> lines;
  for (std::size_t i = 0; i < *first; ++i)
    if (auto line = text::trim(box.inner[i]); !line.empty()) lines.emplace_back(line);
  if (lines.empty()) return std::nullopt;

  // A form without tabs counts as one unanswered topic, so ask is filled in either way.
  Ask ask{.topics = {{"Question", false}}};
  const std::string& head = lines.front();
  if (text::contains(head, "[") && text::contains(head, "]") && !option(head)) {
    if (auto found_tabs = tabs(head)) {
      std::tie(ask.topics, ask.at) = std::move(*found_tabs);
      lines.erase(lines.begin());
      if (lines.empty()) return std::nullopt;
    }
  }
  // An empty tick box still gives ticked a value (false), so a form with nothing ticked yet is
  // recognised too.
  ask.several_answers = std::ranges::any_of(found, [](const Option& o) { return o.ticked.has_value(); });
  if (ask.several_answers) ask.submit_at = found.size();
  // The options fill consecutive lines, so the first line after them is at this index.
  for (std::size_t i = *first + found.size(); i < box.inner.size(); ++i) {
    if (text::trim(box.inner[i]).starts_with("Submit")) {
      ask.submit_selected = box.rows[i].highlighted;
      break;
    }
  }

  Question q;
  q.agent = Agent::vibe;
  q.prompt = text::join(lines, " ");
  q.in_text_field = typing;
  q.confidence = Confidence::certain;
  q.ask = std::move(ask);
  for (const Option& o : found) {
    Choice choice{.key = o.number, .selected = o.highlighted, .ticked = o.ticked};
    // Compares addresses, so o must stay a reference into found. While text is being typed the
    // label is the draft, not the placeholder, and the last position marks the typed choice.
    const bool last = &o == &found.back();
    if (last && (text::without_full_stops(o.label) == "Type your answer" || typing)) {
      choice.kind = ChoiceKind::typed;
      // Kept whole: splitting a draft such as "a - b" would turn half of it into a description.
      choice.label = std::string(text::trim(o.label));
    } else {
      std::tie(choice.label, choice.description) = label_and_description(o.label);
    }
    q.choices.push_back(std::move(choice));
  }
  return q;
}

std::optional<Question> read(const std::vector<Row>& rows) {
  static constexpr std::array<std::string_view, 4> kSignIn = {"Welcome to Mistral Vibe - Let's get you started",
                                                              "Select your preferred theme",
                                                              "Choose your sign in method", "Paste API key"};
  // Tested before the other layouts, so a sign-in text wins even when a box is on screen as well.
  if (std::ranges::any_of(kSignIn, [&](std::string_view t) { return any_row(rows, t); }))
    return acting(Agent::vibe, "Mistral Vibe isn't signed in",
                  "Mistral Vibe isn't signed in. Sign in in its terminal.");
  if (auto q = folder_trust(rows)) return q;
  const auto box = find_box(rows);
  if (!box) return std::nullopt;
  if (box->title.starts_with("Permission for the ")) return approval(*box);
  return question_box(*box);
}

}  // namespace

std::optional<Question> parse(std::string_view screen) {
  auto q = read(rows_of(screen));
  if (q) tidy(q->choices);
  return q;
}

std::optional<std::string> inside(std::string_view line) {
  line = text::trim(line);
  // Two bars of three bytes need six. A lone "│" both starts and ends with the bar, and without
  // this check the length below would wrap around.
  if (line.size() <= 5 || !line.starts_with(kBar) || !line.ends_with(kBar)) return std::nullopt;
  std::string_view inner = line.substr(kBar.size(), line.size() - 2 * kBar.size());
  if (inner.starts_with(' ')) inner.remove_prefix(1);
  return std::string(text::trim_end(inner));
}

std::optional<Option> option(std::string_view text) {
  const std::string_view rest = text::trim_start(text);
  // Takes a single digit: "10. Name" fails at its second character. "2. [x] Tests" gives number 2,
  // ticked and "Tests"; with "[ ]" ticked is false, and without brackets it stays empty.
  if (rest.size() < 3 || rest[0] < '0' || rest[0] > '9' || rest.substr(1, 2) != ". ") return std::nullopt;
  Option found{.number = static_cast<std::uint8_t>(rest[0] - '0')};
  std::string_view label = text::trim_start(rest.substr(3));
  if (label.starts_with('[')) {
    const std::size_t close = label.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    found.ticked = !text::is_blank(label.substr(1, close - 1));
    label = text::trim_start(label.substr(close + 1));
  }
  if (label.empty()) return std::nullopt;
  found.label = std::string(label);
  return found;
}

std::vector<Option> options(const std::vector<Row>& rows, std::size_t index) {
  std::vector<Option> found;
  for (std::size_t i = index; i < rows.size(); ++i) {
    const auto inner = inside(rows[i].text);
    auto o = inner ? option(*inner) : std::nullopt;
    // Number n must come at position n - 1, so the run ends at a gap, a repeat or a line that is
    // no option.
    if (!o || o->number != found.size() + 1) break;
    o->highlighted = rows[i].highlighted;
    found.push_back(std::move(*o));
  }
  return found;
}

std::pair<std::string, std::optional<std::string>> label_and_description(std::string_view text) {
  const std::size_t dash = text.find(" - ");
  // A dash with only blanks before it doesn't split, which keeps the label from coming out empty.
  if (dash != std::string_view::npos && !text::is_blank(text.substr(0, dash)))
    return {std::string(text::trim(text.substr(0, dash))), std::string(text::trim(text.substr(dash + 3)))};
  return {std::string(text::trim(text)), std::nullopt};
}

}  // namespace question::vibe
