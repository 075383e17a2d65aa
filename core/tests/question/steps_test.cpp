// The steps the screen parsers share, the dispatch by agent kind and the
// removal of terminal control codes.
#include <gtest/gtest.h>

#include "question/parse.h"
#include "text/text.h"
#include "base/utf8/utf8.h"
#include "support/question_support.h"
#include "text/ansi.h"

namespace {

using question::Choice;
using question::ChoiceKind;

// The agent stored in the reading shows which parser ran. An empty word and a word with no parser
// of its own, such as "gemini", go to the claude parser instead of failing.
TEST(QuestionSteps, ParseForPicksTheParserByKindWord) {
  const std::string claude = question_test::screen("claude/numbered_bash.txt");
  const std::string codex = question_test::screen("codex/command.txt");
  struct Case {
    const char* kind;
    // A reference, so both screens must be declared before the table and outlive it.
    const std::string& screen;
    question::Agent agent;
  } cases[] = {
      {"claude", claude, question::Agent::claude},
      {"", claude, question::Agent::claude},
      {"gemini", claude, question::Agent::claude},
      {"codex", codex, question::Agent::codex},
  };
  for (const auto& c : cases) {
    auto q = question::parse_for(c.kind, c.screen);
    // Stops here on an empty result, because the next line dereferences q.
    ASSERT_TRUE(q) << c.kind;
    EXPECT_EQ(q->agent, c.agent) << c.kind;
  }
  // Words are compared exactly: "Codex" reads as Claude Code, which finds nothing here.
  EXPECT_EQ(question::parse_for("Codex", codex), question::parse_with(question::Agent::claude, codex));
  for (const char* kind : {"vibe", "opencode", "grok"}) EXPECT_EQ(question::parse_for(kind, codex), std::nullopt);
}

// A line end closes a line and does not open another: "a\r\nb\n" gives two entries, and empty text
// gives none. The carriage return goes with the newline.
TEST(QuestionSteps, Lines) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(text::lines("a\r\nb\n"), (V{"a", "b"}));
  // An inner blank line keeps its place as an empty entry, so indexes into the list still match
  // the rows on the screen.
  EXPECT_EQ(text::lines("a\n\nb"), (V{"a", "", "b"}));
  EXPECT_EQ(text::lines(""), V{});
  EXPECT_EQ(text::trim("\u00a0 x \u3000"), "x");  // Unicode white space
}

// Ten dashes are the minimum, counted as characters: nine "─" fail although they take 27 bytes.
// Blanks around the line don't matter and different dashes add up, but one other character spoils
// a line that has ten dashes.
TEST(QuestionSteps, IsSeparator) {
  struct Case {
    std::string line;
    bool separator;
  } cases[] = {
      {"─────────", false},  {"──────────", true},   {"  ----------  ", true},
      {"━━━━━————--", true}, {"─────x─────", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(question::is_separator(c.line), c.separator) << c.line;
}

// The search starts after the given index and covers three non-blank lines. From 0 those are "a",
// "b" and "c", so the footer comes too late; from 2 they are "b", "c" and the footer. From 6
// nothing follows, as the starting line itself doesn't count.
TEST(QuestionSteps, HasFooter) {
  const std::vector<std::string_view> lines = {"❯ 1. Yes", "", "a", "", "b", "c", "Esc to cancel"};
  EXPECT_FALSE(question::has_footer(lines, 0));  // fourth non-blank line
  EXPECT_TRUE(question::has_footer(lines, 2));
  EXPECT_FALSE(question::has_footer(lines, 6));
  // The two blank lines don't use up the three, and this wording is a footer too.
  const std::vector<std::string_view> confirm = {"x", "", "", "Enter to confirm"};
  EXPECT_TRUE(question::has_footer(confirm, 0));
}

// The second argument is the column where the label has to start, counted in characters: the
// cursor mark takes three bytes but one column. A label one column further in is refused, and so
// is a numbered row. Trailing blanks stay in the label.
TEST(QuestionSteps, ParseBare) {
  EXPECT_EQ(question::parse_bare(" ❯ Yes", 3)->selected, true);
  EXPECT_EQ(question::parse_bare("   No ", 3)->label, "No ");
  EXPECT_FALSE(question::parse_bare("    No", 3));
  EXPECT_FALSE(question::parse_bare("   1. No", 3));
  EXPECT_EQ(question::parse_bare("   Élan", 3)->label, "Élan");
}

// A bracket goes only when it ends the text, has a blank before it and names a key or a
// combination with known modifiers. Case and blanks around the plus sign don't matter. "current"
// and "hyper+x" are no such keys, so those labels stay whole.
TEST(QuestionSteps, WithoutKeyHint) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {"Yes, allow all edits (shift+tab)", "Yes, allow all edits"},
      {"No (ESC)", "No"},
      {"Yes (y)  ", "Yes"},
      {"Run (Ctrl + Enter)", "Run"},
      {"Run (meta+shift+x)", "Run"},
      {"Keep (current)", "Keep (current)"},
      {"Keep (hyper+x)", "Keep (hyper+x)"},
      {"Keep(x)", "Keep(x)"},
      {"Keep (x) now", "Keep (x) now"},
  };
  for (const auto& c : cases) EXPECT_EQ(question::without_key_hint(c.text), c.result) << c.text;
}

// The key hint goes first, then the label is split and its tail becomes the description.
// "/home/me/app/src/" shrinks to "src" in the access rows, while the path after a command keeps
// its full form. A description already there wins over the tail, and one holding just a hint
// becomes absent. A typed choice is left alone, since its label is the user's own text.
TEST(QuestionSteps, Tidy) {
  struct Case {
    Choice in;
    Choice out;
  } cases[] = {
      {{.label = "Yes, and don't ask again for git status commands in /home/me/app (shift+tab)"},
       {.label = "Yes, and don't ask again", .description = "for git status commands in /home/me/app"}},
      {{.label = "Yes, and always allow access to /home/me/app/src/ from this project"},
       {.label = "Yes, and always allow access", .description = "to src from this project"}},
      {{.label = "Yes, and always allow access to docs/"},
       {.label = "Yes, and always allow access", .description = "to docs"}},
      {{.label = "Yes, and switch to accept edits"}, {.label = "Yes, and allow edits this session"}},
      {{.label = "Allow · runs the tool (a)"}, {.label = "Allow", .description = "runs the tool"}},
      {{.label = "Allow · runs the tool", .description = "kept"}, {.label = "Allow", .description = "kept"}},
      {{.label = "Yes", .description = " (esc)"}, {.label = "Yes"}},
      {{.label = "draft · (esc)", .kind = ChoiceKind::typed}, {.label = "draft · (esc)", .kind = ChoiceKind::typed}},
  };
  for (const auto& c : cases) {
    std::vector<Choice> choices = {c.in};
    question::tidy(choices);
    // Compares whole choices, so a flag changed by accident fails as well.
    EXPECT_EQ(choices[0], c.out) << c.in.label;
  }
}

// Marking also rewrites the label, so both are checked after one call. "No" has to stand as a
// word, which is why "Nope" is no refusal, while the "Tell Claude" row refuses without containing
// it.
TEST(QuestionSteps, MarkClaude) {
  struct Case {
    const char* label;
    bool declines;
    bool lasting;
    const char* tidied;
  } cases[] = {
      {"No", true, false, "No"},
      {"No, and tell Claude what to do differently (esc)", true, false, "No, tell it what to do instead"},
      {"No (esc)", true, false, "No"},
      {"No, exit", true, false, "No, exit"},
      {"Tell Claude what to change", true, false, "Tell Claude what to change"},
      {"Nope", false, false, "Nope"},
      {"Yes, during this session", false, true, "Yes, during this session"},
  };
  for (const auto& c : cases) {
    std::vector<Choice> choices = {{.label = c.label}};
    question::mark_claude(choices);
    EXPECT_EQ(choices[0].declines, c.declines) << c.label;
    EXPECT_EQ(choices[0].lasting, c.lasting) << c.label;
    EXPECT_EQ(choices[0].label, c.tidied) << c.label;
  }
}

// A bracket sequence goes as a whole, even when the text ends inside it. After another escape just
// the escape byte goes, so "(B" stays readable.
TEST(TalkAnsi, StripAnsi) {
  struct Case {
    const char* text;
    const char* plain;
  } cases[] = {
      {"\x1b[1;38;5;7mbold\x1b[0m", "bold"},
      {"a\r\nb", "a\nb"},
      {"\x1b(Bx", "(Bx"},
      {"end\x1b", "end"},
      {"\x1b[12", ""},
      {"é\x1b[?25hx", "éx"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::strip_ansi(c.text), c.plain) << c.text;
}

}  // namespace

// Codes an agent draws (a screen clear, a window title, C1 controls) never
// reach a question's texts: only their control bytes go, the rest reads on.
TEST(QuestionSteps, ControlCharactersNeverReachTheTexts) {
  // The choice is made by code point, not by byte: c2 85 and c2 9b are C1 controls and go, while
  // c2 a0 starts with the same byte and stays. Tab and newline are kept, carriage return is not.
  EXPECT_EQ(utf8::without_controls("a\tb\nc\x1b[2J\x07\x01\x7f\r\xc2\x85\xc2\x9b\xc2\xa0\xc3\xa9"),
            "a\tb\nc[2J\xc2\xa0\xc3\xa9");

  const std::string plain = question_test::screen("claude/numbered_bash.txt");
  auto want = question::parse_for("claude", plain);
  // The literal is split before "build" because a hex escape takes in as many hex digits as
  // follow, and "b" is one.
  auto got = question::parse_for("claude", question_test::replaced(plain, "rm -rf build",
                                                                   "rm -rf \x1b\xc2\x9b"
                                                                   "build"));
  // Without this, two empty results would compare equal and the test would prove nothing.
  ASSERT_TRUE(want);
  EXPECT_EQ(got, want);
}
