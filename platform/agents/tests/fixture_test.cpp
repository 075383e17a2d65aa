/*
 * Checks how input bytes become recorded keys, how script text becomes steps or an error, and
 * which marks the drawn screens carry. Most tests run a table of cases and name the failing one.
 * The question tests draw the kind's default question through drawn, so changing a text in
 * default_ask or in a drawing function can fail them as well.
 */
#include <gtest/gtest.h>

#include "input.h"
#include "screens.h"
#include "script.h"

namespace fixture {
namespace {

// A single character is recorded as a key, also when it takes two bytes as "é" does, and a longer
// run as one text. A control byte or sequence ends the run: "ab", delete, "cd" gives three lines
// in that order. Arrows are covered in both the "[" and the "O" form.
TEST(FixtureInput, BytesBecomeKeysAndText) {
  struct Case {
    const char* bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"1", {"key 1"}},
      {"1\r", {"key 1", "key enter"}},
      {"please clean up\r", {"text please clean up", "key enter"}},
      {"\x1b[A\x1b[B\x1bOC\x1b[D", {"key up", "key down", "key right", "key left"}},
      {"\x03\x15\t\x7f", {"key ctrl+c", "key ctrl+u", "key tab", "key backspace"}},
      {"\x1b", {"key escape"}},
      {"é", {"key é"}},
      {"ab\x1b[3~cd", {"text ab", "key delete", "text cd"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    for (const auto& token : decode(c.bytes)) lines.push_back(record_line(token));
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
}

TEST(FixtureScript, StepsAndTheirEnds) {
  auto script = parse_script(R"({"loop": true, "steps": [
      {"screen": "idle", "until": "prompt"},
      {"screen": "working", "until": "250ms", "every_ms": 5},
      {"screen": "question", "until": "answer",
       "ask": {"command": "git push --force", "choices": ["Yes", "No"], "selected": 2}},
      {"screen": "text", "lines": ["anything"], "state": "blocked", "until": "exit"}]})",
                             "claude");
  // Has to stop the test on failure, since the lines below read the script through the result.
  ASSERT_TRUE(script.has_value()) << script.error();
  EXPECT_TRUE(script->loop);
  ASSERT_EQ(script->steps.size(), 4u);
  EXPECT_EQ(script->steps[1].until, Until::Time);
  EXPECT_EQ(script->steps[1].ms, 250);
  EXPECT_EQ(script->steps[2].ask.command, "git push --force");
  EXPECT_EQ(script->steps[2].ask.header, "Bash command") << "unnamed fields keep the kind's usual question";
  // The script's 2 counts from 1, so index 1, "No", is expected.
  EXPECT_EQ(script->steps[2].ask.selected, 1);
  EXPECT_EQ(reported_state(script->steps[0]), "idle");
  EXPECT_EQ(reported_state(script->steps[1]), "working");
  EXPECT_EQ(reported_state(script->steps[2]), "blocked");
  // The screen "text" alone would report "unknown"; "blocked" comes from the step's own state.
  EXPECT_EQ(reported_state(script->steps[3]), "blocked");
}

// Each text trips a different check: no steps, an empty list, an unknown screen, an unknown end, a
// negative time, choice 4 of three, and broken JSON. Only the refusal is tested, not its wording.
TEST(FixtureScript, BadScriptsSayWhy) {
  for (const char* text :
       {"{}", R"({"steps": []})", R"({"steps": [{"screen": "dance"}]})", R"({"steps": [{"until": "soon"}]})",
        R"({"steps": [{"until": "-5ms"}]})", R"({"steps": [{"ask": {"selected": 4}}]})", "not json"}) {
    auto script = parse_script(text, "claude");
    EXPECT_FALSE(script.has_value()) << text;
  }
}

std::vector<std::string> drawn(const std::string& kind, const std::string& screen, int selected = 0) {
  // One Step serves all calls. The View merely points at it, but draw returns its lines by value,
  // so earlier results stay valid when the next call changes it. Only screen and ask are ever set;
  // the other fields keep their defaults.
  static Step step;
  step.screen = screen;
  step.ask = default_ask(kind);
  // Filled by position: the empty text is the typed input, and "please clean up" is the prompt the
  // agent works on.
  return draw(View{kind, &step, "", "please clean up", selected, 0, 120});
}

// The question screens carry the marks the service's readers look for.
TEST(FixtureScreens, QuestionsShowTheirKindsMarks) {
  struct Case {
    const char* kind;
    int selected;
    std::vector<std::string> lines;  // in this order, not necessarily adjacent
  } cases[] = {
      {"claude",
       0,
       {"❯ please clean up", " Bash command", "   Remove the build folder", "   rm -rf build",
        " Do you want to proceed?", " ❯ 1. Yes", "   2. Yes, and don't ask again for rm commands in this folder",
        " Esc to cancel · Tab to amend"}},
      {"codex",
       1,
       {"Would you like to run the following command?", "Reason: Remove the build folder", "$ rm -rf build",
        "  1. Yes, proceed (y)", "› 2. Yes, and don't ask again for this command (a)",
        "Press enter to confirm or esc to cancel"}},
      {"grok",
       2,
       {"┃  › Do you want to proceed?", "┃  │ rm -rf build", "┃  1 (○) Yes, allow once", "┃  3 (●) No, reject",
        "1/1  ↑↓:select  Enter:confirm  Esc:cancel"}},
  };
  for (const auto& c : cases) {
    auto lines = drawn(c.kind, "question", c.selected);
    // The search goes on from the last match, which is what checks the order. Once a line is
    // missing, at stays at the end and the lines after it fail too.
    auto at = lines.begin();
    for (const auto& want : c.lines) {
      at = std::find(at, lines.end(), want);
      EXPECT_NE(at, lines.end()) << c.kind << ": " << want;
    }
  }
  // The search above would accept the footer at any place, so its position as the last line is
  // checked separately.
  EXPECT_EQ(drawn("grok", "question").back(), "1/1  ↑↓:select  Enter:confirm  Esc:cancel");
}

// Selected 1 is the second choice. Its row must begin its colour directly before the number, and
// the row above it must hold no escape at all, which shows that the highlight doesn't spread.
TEST(FixtureScreens, VibeHighlightsTheRowUnderItsCursor) {
  auto lines = drawn("vibe", "question", 1);
  auto row =
      std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.find("2. Always") != std::string::npos; });
  ASSERT_NE(row, lines.end());
  EXPECT_TRUE(row->starts_with("│ \x1b[48;5;7m2. Always allow for this session")) << *row;
  auto plain =
      std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("│ 1. Allow once "); });
  ASSERT_NE(plain, lines.end());
  EXPECT_TRUE(plain->ends_with(" │"));
  EXPECT_EQ(plain->find('\x1b'), std::string::npos);
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const auto& l) { return l.starts_with("│ Permission for the bash tool"); }),
            lines.end());
}

TEST(FixtureScreens, IdleAndWorkingScreensSayWhatTheyAre) {
  struct Case {
    const char* kind;
    const char* screen;
    const char* mark;
  } cases[] = {
      {"claude", "working", "(esc to interrupt)"},
      {"vibe", "working", "to interrupt"},
      {"opencode", "idle", "ctrl+p commands"},
      {"vibe", "idle", "> "},
  };
  for (const auto& c : cases) {
    auto lines = drawn(c.kind, c.screen);
    bool found =
        std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.find(c.mark) != std::string::npos; });
    EXPECT_TRUE(found) << c.kind << " " << c.screen;
  }
  // Vibe's input box: a rule directly above the prompt line.
  auto vibe = drawn("vibe", "idle");
  // Compares whole lines, so the conversation's "> please clean up" isn't taken for the empty
  // input line.
  auto prompt = std::find(vibe.begin(), vibe.end(), "> ");
  // std::prev below needs a line before the prompt.
  ASSERT_NE(prompt, vibe.begin());
  EXPECT_TRUE(std::prev(prompt)->starts_with("─"));
}

// The first case keeps three letters and both sequences, so the reset survives the cut. In the
// second, "❯" has three bytes but counts as one of the four characters.
TEST(FixtureScreens, FitCountsCharactersNotColourCodes) {
  EXPECT_EQ(fit("\x1b[48;5;7mabcdef\x1b[0m", 3), "\x1b[48;5;7mabc\x1b[0m");
  EXPECT_EQ(fit("❯ 1. Yes", 4), "❯ 1.");
}

}  // namespace
}  // namespace fixture
