/*
 * Turns the raw text of an agent's screen into a question, or into nothing when it can't be read.
 * parse_with is the path the rest hangs on: it picks the parser for the agent, tidies two of the
 * readings, strips control characters and turns a thrown standard exception into "no question".
 * The remaining functions are steps for recognising rows and shortening labels, and they keep no
 * state between calls. Label work runs in a fixed order: key hints come off first, then " · "
 * tails are split, then long labels are shortened.
 */
#include "question/parse.h"

#include <algorithm>
#include <array>
#include <string>

#include "question/claude.h"
#include "question/codex.h"
#include "question/grok.h"
#include "question/opencode.h"
#include "text/text.h"
#include "question/vibe.h"
#include "base/utf8/utf8.h"

namespace question {

namespace {

// Expects lower-case input. A single character of any sort counts as a key, so "y" and "?" pass,
// while an empty piece fails.
bool is_key_name(std::string_view piece) {
  static constexpr std::array<std::string_view, 9> kKeys = {"up",    "esc",   "tab",   "down",  "left",
                                                            "enter", "space", "right", "return"};
  return text::chars(piece) == 1 || std::ranges::find(kKeys, piece) != kKeys.end();
}

bool is_modifier(std::string_view piece) {
  static constexpr std::array<std::string_view, 9> kModifiers = {"alt",   "opt",    "cmd",     "ctrl",   "meta",
                                                                 "shift", "option", "control", "command"};
  return std::ranges::find(kModifiers, piece) != kModifiers.end();
}

// Splits at "+" and wants a key last with nothing but modifiers before it: "shift+tab" and "esc"
// pass, "tab+shift" and "recommended" don't. The pieces are views into `lower`, so that string has
// to outlive them.
bool is_key_hint(std::string_view inside) {
  const std::string lower = text::ascii_lower(inside);
  std::vector<std::string_view> pieces;
  std::string_view rest = lower;
  for (std::size_t plus; (plus = rest.find('+')) != std::string_view::npos; rest.remove_prefix(plus + 1))
    pieces.push_back(text::trim(rest.substr(0, plus)));
  pieces.push_back(text::trim(rest));
  if (!is_key_name(pieces.back())) return false;
  return std::all_of(pieces.begin(), pieces.end() - 1, is_modifier);
}

// "…/src/app/" keeps only "app".
std::string_view last_piece(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  // With the trailing slashes gone, the last slash left stands before the final name. A path of
  // slashes alone gives an empty piece.
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Claude Code's and Codex's long labels, shortened.
void shorten(Choice& choice, std::string_view label) {
  // A description already read from the screen wins over one made from the label.
  auto describe = [&](std::string text) {
    if (!choice.description) choice.description = std::move(text);
  };
  if (label.starts_with("Yes, allow all edits during this session") ||
      label.starts_with("Yes, and switch to accept edits")) {
    choice.label = "Yes, and allow edits this session";
  } else if (label.starts_with("No, and tell Claude what to do differently") ||
             label.starts_with("No, and tell Codex what to do differently")) {
    choice.label = "No, tell it what to do instead";
  } else if (constexpr std::string_view kFor = "Yes, and don't ask again for "; label.starts_with(kFor)) {
    // "Yes, and don't ask again for npm test" becomes the label "Yes, and don't ask again" with
    // the description "for npm test", so the scope of the approval stays visible.
    describe("for " + std::string(text::trim(label.substr(kFor.size()))));
    choice.label = "Yes, and don't ask again";
  } else if (constexpr std::string_view kAccess = "Yes, and always allow access to "; label.starts_with(kAccess)) {
    const std::string_view rest = label.substr(kAccess.size());
    const std::size_t from = rest.find(" from ");
    // Without a " from " `from` is npos, and substr then takes the whole rest as the path.
    // "src/app/ from this project" gives the place "app" and the description "to app from this
    // project".
    const std::string place(last_piece(rest.substr(0, from)));
    const std::string_view source = from == std::string_view::npos ? "" : rest.substr(from + 6);
    describe(source.empty() ? "to " + place : "to " + place + " from " + std::string(source));
    choice.label = "Yes, and always allow access";
  } else {
    choice.label = std::string(label);
  }
}

}  // namespace

std::optional<Question> parse_for(std::string_view kind, std::string_view screen) {
  return parse_with(agent_kind::parse_or_claude(kind), screen);
}

namespace {

// Codex and Grok readings leave the switch with break so that they reach tidy below; the other
// three are returned just as their parsers give them.
std::optional<Question> parse_read(Agent parser, std::string_view screen) {
  std::optional<Question> found;
  switch (parser) {
    case Agent::claude:
      return parse(screen);
    case Agent::vibe:
      return vibe::parse(screen);
    case Agent::opencode:
      return opencode::parse(screen);
    case Agent::codex:
      found = codex::parse(screen);
      break;
    case Agent::grok:
      found = grok::parse(screen);
      break;
  }
  if (found) tidy(found->choices);
  return found;
}

void clean(std::string& text) { text = utf8::without_controls(text); }

void clean(std::optional<std::string>& text) {
  if (text) clean(*text);
}

// Every text read off the screen, without the codes an agent may draw:
// they must not reach the person's terminal or the app.
void clean(Question& q) {
  // The list holds pointers, so the question's own fields are cleaned and not copies of them.
  for (auto* field : {&q.subject, &q.prompt, &q.detail, &q.command, &q.file, &q.said}) clean(*field);
  for (Choice& choice : q.choices) {
    clean(choice.label);
    clean(choice.description);
  }
  if (!q.ask) return;
  for (Topic& topic : q.ask->topics) clean(topic.label);
  for (std::string& line : q.ask->review) clean(line);
}

}  // namespace

std::optional<Question> parse_with(Agent parser, std::string_view screen) {
  // A screen is outside input: a reading that fails in any way is no question.
  try {
    // Cleaning stands inside the try as well, so a failure there also ends as no question.
    auto found = parse_read(parser, screen);
    if (found) clean(*found);
    return found;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Question acting(Agent agent, std::string subject, std::string prompt) {
  return {.subject = std::move(subject), .prompt = std::move(prompt), .side_effects = true, .agent = agent};
}

bool is_separator(std::string_view line) {
  std::string_view rest = text::trim(line);
  std::size_t count = 0;
  // Counts characters, not bytes: "─" takes three bytes in UTF-8, so four of them don't pass for
  // ten. The four dashes may be mixed, and a blank line counts zero and fails.
  for (; !rest.empty(); ++count) {
    const auto c = text::first(rest);
    if (c->value != U'-' && c->value != U'─' && c->value != U'━' && c->value != U'—') return false;
    rest.remove_prefix(c->size);
  }
  return count >= 10;
}

bool has_footer(const std::vector<std::string_view>& lines, std::size_t index) {
  int looked = 0;
  for (std::size_t i = index + 1; i < lines.size() && looked < 3; ++i) {
    const std::string_view line = text::trim(lines[i]);
    // Blank lines don't use up the three looks, so spacing above the footer doesn't hide it.
    if (line.empty()) continue;
    // Older Claude Code capitalises its footers ("Esc to cancel"), today's does not.
    const std::string lower = text::ascii_lower(line);
    if (text::contains(lower, "esc to") || text::contains(lower, "enter to confirm")) return true;
    ++looked;
  }
  return false;
}

std::optional<Bare> parse_bare(std::string_view line, std::size_t column) {
  std::string_view rest = text::trim_start(line);
  const bool selected = rest.starts_with("❯");
  if (selected) rest = text::trim_start(rest.substr(std::string_view("❯").size()));
  // The column is what was taken off the front, cursor included, so "❯ Yes" and "  Yes" both start
  // at column 2. The letter test turns away numbered rows such as "1. Yes" and rows with nothing
  // after the cursor.
  if (text::chars(line) - text::chars(rest) != column || !text::starts_with_letter(rest)) return std::nullopt;
  return Bare{std::string(rest), selected};
}

std::vector<std::string> unwrap(const std::vector<std::string_view>& rows, std::size_t edge) {
  std::vector<std::string> lines;
  std::string_view before;
  for (std::string_view row : rows) {
    row = text::trim_end(row);
    const std::string_view next = text::trim_start(row);
    // The width is that of the previous screen row with its indent, not of the joined line,
    // because the wrap was decided row by row.
    const std::size_t width = text::chars(before);
    const bool wraps =
        !lines.empty() && !next.empty() && width + 1 + text::chars(next.substr(0, next.find(' '))) > edge;
    // With edge 20 and a previous row 17 wide, "file" would need 17 + 1 + 4 = 22 columns, so the
    // row is joined; "a" would need 19 and starts a new line. A blank row stays a line of its own.
    if (!wraps) {
      lines.emplace_back(row);
    } else {
      const std::string_view last = text::trim_start(before);
      // "well-" and "known" join without a space, but a row ending in " -" holds a dash between
      // words and gets one. A row without inner spaces that reaches the edge is taken for one long
      // word cut in two, such as a path.
      const bool in_word = (before.ends_with('-') && !before.ends_with(" -")) ||
                           (width >= edge && last.find(' ') == std::string_view::npos);
      if (!in_word) lines.back() += ' ';
      lines.back() += next;
    }
    before = row;
  }
  return lines;
}

std::string without_key_hint(std::string_view text) {
  const std::string_view trimmed = text::trim_end(text);
  const std::size_t open = trimmed.rfind(" (");
  if (open == std::string_view::npos || !trimmed.ends_with(')')) return std::string(trimmed);
  // The 3 stands for " (" and ")". In "Yes (esc)" `open` is 3 and the size 9, so three characters
  // from 5 on are taken: "esc".
  const std::string_view inside = trimmed.substr(open + 2, trimmed.size() - open - 3);
  if (!is_key_hint(inside)) return std::string(trimmed);
  return std::string(text::trim_end(trimmed.substr(0, open)));
}

void tidy(std::vector<Choice>& choices) {
  for (Choice& choice : choices) {
    if (choice.description) {
      choice.description = without_key_hint(*choice.description);
      if (choice.description->empty()) choice.description.reset();
    }
    // Typed and chat labels stay as read; a typed one may hold the person's own draft, which must
    // not be cut or reworded.
    if (choice.kind != ChoiceKind::answer) continue;
    const std::string label = without_key_hint(choice.label);
    // "Allow once · this file" splits into the label "Allow once" and the description "this file".
    // The tail is dropped when there is a description already, and a label split here isn't
    // shortened.
    if (const std::size_t dot = label.find(" · "); dot != std::string::npos) {
      const std::string_view tail = text::trim(std::string_view(label).substr(dot + std::string_view(" · ").size()));
      if (!choice.description) choice.description = std::string(tail);
      choice.label = std::string(text::trim(std::string_view(label).substr(0, dot)));
    } else {
      shorten(choice, label);
    }
  }
}

void mark_claude(std::vector<Choice>& choices) {
  for (Choice& choice : choices) {
    const std::string_view label = text::trim(choice.label);
    // In plan mode the refusal reads "Tell Claude what to change"; a folder
    // not trusted is refused with "No, exit".
    choice.declines = label == "No" || label.starts_with("No, ") || label.starts_with("No (") ||
                      label.starts_with("Tell Claude what to change");
    // Both marks are read from the full label, before tidy rewrites it. "Yes, allow all edits
    // during this session" lasts by its "during this session", but its short form "Yes, and allow
    // edits this session" holds none of the phrases that lasts looks for.
    choice.lasting = Choice::lasts(label);
  }
  tidy(choices);
}

}  // namespace question
