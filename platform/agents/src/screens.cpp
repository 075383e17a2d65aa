/*
 * Turns a View into the lines of a terminal screen, and cuts one such line to a width. draw hands
 * back a "text" step's own lines and otherwise picks one drawing function by the view's kind. Each
 * of those begins with a title and the conversation so far; a question then ends the screen early,
 * while other steps go on to an optional spinner line and the input line. Nothing is remembered
 * between calls: cursor, typed input and spinner frame come from the View. Its step pointer must
 * be set, since it is read without a null test.
 */
#include "screens.h"

#include <fmt/format.h>

#include <algorithm>

namespace fixture {
namespace {

// A count of zero or less gives an empty text, so callers may subtract a margin from a narrow
// width: with 4 columns, min(4 - 6, 60) is -2 and the rule is simply empty.
std::string repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// Counts the bytes that don't have the form 10xxxxxx, which in UTF-8 only continue a character:
// "é" is two bytes and counts as one. Colour sequences would be counted too, so measure text
// before colouring it.
size_t length(const std::string& text) {  // in characters
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The width is in characters, so "é" padded to 3 gains two spaces although it already has two
// bytes. Text that is wider comes back whole, never cut.
std::string pad(const std::string& text, size_t width) {
  size_t len = length(text);
  return len >= width ? text : text + std::string(width - len, ' ');
}

// The frame may grow without limit, as the remainder picks the mark: claude has six, so frame 7
// shows the second one. Kinds other than claude share the ten dots.
std::string spinner(const std::string& kind, int frame) {
  static const std::vector<std::string> claude = {"·", "✢", "✳", "✶", "✻", "✽"};
  static const std::vector<std::string> dots = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
  const auto& frames = kind == "claude" ? claude : dots;
  return frames[static_cast<size_t>(frame) % frames.size()];
}

// What was said so far: the prompt the agent took and its reply.
void conversation(const View& v, const std::string& you, const std::string& agent, std::vector<std::string>& out) {
  if (!v.last_prompt.empty()) out.push_back(you + v.last_prompt);
  if (!v.step->said.empty()) out.push_back(agent + v.step->said);
  out.push_back("");
}

std::vector<std::string> claude(const View& v) {
  const Step& s = *v.step;
  std::string sep = repeat("─", std::min(v.cols, 80));
  std::vector<std::string> out = {"✻ Claude Code (fixture)", ""};
  conversation(v, "❯ ", "● ", out);
  if (s.screen == "question") {
    const Ask& a = s.ask;
    out.push_back(sep);
    out.push_back(" " + a.header);
    out.push_back("");
    if (!a.file.empty()) {
      out.push_back(" " + a.file);
      out.push_back("");
    }
    // The detail is drawn only together with a command; a question about a file alone shows
    // neither the detail nor the rules.
    if (!a.command.empty()) {
      std::string rule = "   " + repeat("╌", std::min(v.cols - 6, 60));
      if (!a.detail.empty()) out.push_back("   " + a.detail);
      out.push_back(rule);
      out.push_back("   " + a.command);
      out.push_back(rule);
      out.push_back("");
    }
    out.push_back(" " + a.prompt);
    // Choices are numbered from 1 but selected counts from 0: selected 1 marks the row "2.". Both
    // prefixes are three characters wide, which keeps the rows aligned.
    for (size_t i = 0; i < a.choices.size(); ++i)
      out.push_back(fmt::format("{}{}. {}", static_cast<int>(i) == v.selected ? " ❯ " : "   ", i + 1, a.choices[i]));
    out.push_back("");
    out.push_back(" Esc to cancel · Tab to amend");
    return out;
  }
  if (s.screen == "working") {
    out.push_back(spinner(v.kind, v.frame) + " Working… (esc to interrupt)");
    out.push_back("");
  }
  out.push_back(sep);
  out.push_back("❯ " + v.input);
  out.push_back(sep);
  out.push_back("  ? for shortcuts");
  return out;
}

std::vector<std::string> codex(const View& v) {
  const Step& s = *v.step;
  std::vector<std::string> out = {"╭──────────────────────────────╮", "│ >_ OpenAI Codex (fixture)    │",
                                  "╰──────────────────────────────╯", ""};
  conversation(v, "▌ ", "• ", out);
  if (s.screen == "question") {
    const Ask& a = s.ask;
    // A file decides the wording even if a command is set as well. The ask's header and prompt
    // aren't drawn for this kind.
    out.push_back(a.file.empty() ? "Would you like to run the following command?"
                                 : "Would you like to make the following edits?");
    out.push_back("");
    if (!a.detail.empty()) out.push_back("Reason: " + a.detail), out.push_back("");
    if (!a.command.empty()) out.push_back("$ " + a.command), out.push_back("");
    if (!a.file.empty()) out.push_back(a.file), out.push_back("");
    for (size_t i = 0; i < a.choices.size(); ++i)
      out.push_back(fmt::format("{}{}. {}", static_cast<int>(i) == v.selected ? "› " : "  ", i + 1, a.choices[i]));
    out.push_back("");
    out.push_back("Press enter to confirm or esc to cancel");
    return out;
  }
  if (s.screen == "working") out.push_back(spinner(v.kind, v.frame) + " Working (esc to interrupt)"), out.push_back("");
  out.push_back("› " + v.input);
  out.push_back("");
  out.push_back("  ⏎ send   ? for shortcuts");
  return out;
}

std::vector<std::string> vibe(const View& v) {
  const Step& s = *v.step;
  std::vector<std::string> out = {" Mistral Vibe (fixture)", ""};
  conversation(v, "> ", "  ", out);
  if (s.screen == "question") {
    const Ask& a = s.ask;
    // A command wins over a file, and the header serves as the tool's name only when both are
    // empty.
    std::string tool = !a.command.empty() ? "bash" : !a.file.empty() ? "write_file" : a.header;
    std::vector<std::string> inner = {"Permission for the " + tool + " tool", ""};
    if (!a.command.empty()) inner.push_back(a.command);
    if (!a.file.empty()) inner.push_back("File: " + a.file);
    inner.push_back("");
    // Remembers where the choices begin, as the rows above them vary. With the default question
    // the title, a blank, the command and a blank come first, so this is 4 and selected 1
    // highlights row 5.
    size_t first_choice = inner.size();
    for (size_t i = 0; i < a.choices.size(); ++i) inner.push_back(fmt::format("{}. {}", i + 1, a.choices[i]));
    inner.push_back("");
    inner.push_back("↑↓ navigate  Enter select  Esc reject");
    // The box is as wide as its longest row, so the rows are collected before the top border can
    // be drawn. The borders add 2 for the space on each side of a row.
    size_t width = 0;
    for (const auto& line : inner) width = std::max(width, length(line));
    out.push_back("┌" + repeat("─", static_cast<int>(width) + 2) + "┐");
    for (size_t i = 0; i < inner.size(); ++i) {
      // The first test must come first: both values are unsigned, and for a row above the choices
      // the subtraction would wrap round. The row is padded before the colour goes around it, so
      // the highlight fills the box and its codes don't count towards the width.
      bool highlighted = i >= first_choice && static_cast<int>(i - first_choice) == v.selected;
      // Vibe paints the row under its cursor with palette colour 7.
      out.push_back(highlighted ? "│ \x1b[48;5;7m" + pad(inner[i], width) + "\x1b[0m │"
                                : "│ " + pad(inner[i], width) + " │");
    }
    out.push_back("└" + repeat("─", static_cast<int>(width) + 2) + "┘");
    return out;
  }
  if (s.screen == "working")
    out.push_back(spinner(v.kind, v.frame) + " Thinking… (esc to interrupt)"), out.push_back("");
  std::string rule = repeat("─", std::min(v.cols, 80));
  out.push_back(rule);
  out.push_back("> " + v.input);
  out.push_back(rule);
  return out;
}

std::vector<std::string> opencode(const View& v) {
  const Step& s = *v.step;
  std::vector<std::string> out = {"  OpenCode (fixture)", ""};
  conversation(v, "> ", "  ", out);
  if (s.screen == "question") {
    // OpenCode draws its dialogs behind a coloured bar and fills the button
    // under the cursor with the bar's colour.
    const std::string colour = "250;178;131";
    // The reset directly after the bar keeps its colour off the text that follows.
    const std::string bar = "\x1b[38;2;" + colour + "m┃\x1b[0m  ";
    const Ask& a = s.ask;
    out.push_back(bar + "△ Permission required");
    if (!a.command.empty())
      out.push_back(bar + "$ " + a.command);
    else
      out.push_back(bar + "→ Edit " + a.file);
    out.push_back(bar);
    std::string row = bar;
    for (size_t i = 0; i < a.choices.size(); ++i) {
      bool on = static_cast<int>(i) == v.selected;
      // Either form is four columns wider than the choice: one space before it, then one space, a
      // reset and two more, or three plain ones. The buttons therefore stay in place as the cursor
      // moves.
      row +=
          on ? "\x1b[48;2;" + colour + "m\x1b[38;2;0;0;0m " + a.choices[i] + " \x1b[0m  " : " " + a.choices[i] + "   ";
    }
    out.push_back(row + "   ⇆ select  enter confirm");
    return out;
  }
  if (s.screen == "working")
    out.push_back("  " + spinner(v.kind, v.frame) + " working   esc interrupt"), out.push_back("");
  out.push_back("> " + v.input);
  out.push_back("");
  out.push_back("  enter send   ctrl+p commands");
  return out;
}

std::vector<std::string> grok(const View& v) {
  const Step& s = *v.step;
  std::vector<std::string> out = {" Grok (fixture)", ""};
  conversation(v, "❯ ", "  ", out);
  if (s.screen == "question") {
    const Ask& a = s.ask;
    // A file replaces the ask's prompt in the title; a command gets its own line below in either
    // case.
    out.push_back(a.file.empty() ? "┃  › " + a.prompt : "┃  › Allow Edit to " + a.file + "?");
    if (!a.command.empty()) out.push_back("┃  │ " + a.command);
    out.push_back("┃");
    for (size_t i = 0; i < a.choices.size(); ++i)
      out.push_back(fmt::format("┃  {} {} {}", i + 1, static_cast<int>(i) == v.selected ? "(●)" : "(○)", a.choices[i]));
    // The footer must be the screen's last line.
    out.push_back("1/1  ↑↓:select  Enter:confirm  Esc:cancel");
    return out;
  }
  if (s.screen == "working") out.push_back(spinner(v.kind, v.frame) + " Thinking… esc to interrupt"), out.push_back("");
  out.push_back("❯ " + v.input);
  out.push_back("");
  out.push_back("  enter send   ctrl+c quit");
  return out;
}

}  // namespace

std::vector<std::string> draw(const View& view) {
  // Tested before the kind, so lines given by a script are shown unchanged for all kinds. A kind
  // not named below is drawn as claude.
  if (view.step->screen == "text") return view.step->lines;
  if (view.kind == "codex") return codex(view);
  if (view.kind == "vibe") return vibe(view);
  if (view.kind == "opencode") return opencode(view);
  if (view.kind == "grok") return grok(view);
  return claude(view);
}

// Copies colour sequences whole and drops characters once cols are shown. It still walks to the
// end of the line, so a reset after the cut is kept and the colour doesn't run on. With cols 0
// only the sequences remain.
std::string fit(const std::string& line, int cols) {
  std::string out;
  int shown = 0;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      // Finds the letter that closes the sequence: in "\x1b[0m" that is the m at 3, so end becomes
      // 4. Without such a letter the rest of the line is taken as part of the sequence.
      size_t end = line.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
      end = end == std::string::npos ? line.size() : end + 1;
      out += line.substr(i, end - i);
      i = end;
      continue;
    }
    // Gathers a character with its continuation bytes, so a cut never splits one: "❯" has three
    // bytes, is copied whole and counts as one.
    size_t len = 1;
    while (i + len < line.size() && (line[i + len] & 0xC0) == 0x80) ++len;
    if (shown < cols) out += line.substr(i, len);
    shown += 1;
    i += len;
  }
  return out;
}

}  // namespace fixture
