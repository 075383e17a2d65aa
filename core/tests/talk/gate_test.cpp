// Whether a pane may be typed into: real screens of Claude Code, Codex and
// OpenCode at rest, the same with a draft typed or a placeholder shown,
// the dim-text rule, the other kinds' input fields and the talk tools on a
// command line.
#include <gtest/gtest.h>

#include "question/parse.h"
#include "support/question_support.h"
#include "talk/deliver.h"
#include "text/ansi.h"

namespace {

using question_test::fixture;
using question_test::replaced;
using talk::Gate;

// The two forms show the same moment: the plain text serves to find questions and fields, and the
// codes tell a dim hint from typed text.
struct Screen {
  std::string plain, ansi;
};
Screen real(const std::string& name) { return {fixture("talk/" + name + ".txt"), fixture("talk/" + name + ".ansi")}; }
// The same change made to both forms of a screen.
Screen edited(Screen s, std::string_view plain_from, std::string_view plain_to, std::string_view ansi_from,
              std::string_view ansi_to) {
  // The pieces to replace are given separately for each form, because codes may stand inside or
  // before the text in the coloured one.
  return {replaced(s.plain, plain_from, plain_to), replaced(s.ansi, ansi_from, ansi_to)};
}

const std::string kClaudeField = "\u276F\u00A0";  // ❯ and the no-break space the cursor follows
// In the coloured capture the code for faint text stands right before this hint. Cases that
// replace the code along with the hint leave plain typed text behind; those that keep it leave a
// dim hint.
const std::string kCodexHint = "Ask Codex to do anything";

TEST(TalkGate, RealScreensAtRestQuestionsAndDrafts) {
  const Screen claude = real("claude-main_prompt");
  const Screen codex = real("codex-busy.after-wait");
  const Screen opencode = real("opencode-idle");
  // What follows the prompt sign is a draft unless it is dim. "Try" is a hint when it is faint,
  // bright black, grey 244 or an even 120;120;120, and the field is then free. Undimmed text is a
  // draft even when it is the beginning of the codex hint. A kind the gate doesn't know, such as
  // "aider", is judged by claude's field.
  struct Case {
    const char* name;
    std::string kind;
    Screen screen;
    Gate gate;
  } cases[] = {
      {"claude at rest", "claude", claude, Gate::free},
      {"claude asking", "claude", real("claude-bash_rm"), Gate::question},
      {"claude draft", "claude", edited(claude, kClaudeField, "\u276F fix it", kClaudeField, "\u276F fix it"),
       Gate::draft},
      {"claude faint hint", "claude", edited(claude, kClaudeField, "\u276F Try", kClaudeField, "\u276F \x1b[2mTry"),
       Gate::free},
      {"claude grey hint", "claude", edited(claude, kClaudeField, "\u276F Try", kClaudeField, "\u276F \x1b[90mTry"),
       Gate::free},
      {"claude 256 grey", "claude",
       edited(claude, kClaudeField, "\u276F Try", kClaudeField, "\u276F \x1b[38;5;244mTry"), Gate::free},
      {"claude truecolour grey", "claude",
       edited(claude, kClaudeField, "\u276F Try", kClaudeField, "\u276F \x1b[38;2;120;120;120mTry"), Gate::free},
      {"unknown kinds read as claude", "aider", edited(claude, kClaudeField, "\u276F x", kClaudeField, "\u276F x"),
       Gate::draft},
      {"codex at rest", "codex", codex, Gate::free},
      {"codex draft", "codex", edited(codex, kCodexHint, "fix it", "\x1b[2m" + kCodexHint, "fix it"), Gate::draft},
      {"codex part of the hint", "codex", edited(codex, kCodexHint, "Ask Codex", "\x1b[2m" + kCodexHint, "Ask Codex"),
       Gate::draft},
      {"codex dim text", "codex", edited(codex, kCodexHint, "Try this", kCodexHint, "Try this"), Gate::free},
      {"opencode at rest", "opencode", opencode, Gate::free},
      {"opencode draft", "opencode",
       edited(opencode, "Ask anything\u2026 \"Fix a TODO in the codebase\"", "fix it",
              "Ask anything\u2026 \"Fix a TODO in the codebase\"", "fix it"),
       Gate::draft},
  };
  for (const auto& c : cases) EXPECT_EQ(talk::can_deliver_to(c.kind, c.screen.plain, c.screen.ansi), c.gate) << c.name;
}

TEST(TalkGate, ClaudesFieldIsTheLineBetweenTwoRules) {
  // Twelve signs are long enough for a rule and the three heavy ones below are not.
  std::string ruled;
  for (int i = 0; i < 12; ++i) ruled += "\u2500";
  const std::string short_rule = "\u2501\u2501\u2501";
  // Text counts only in a line with a rule directly above and below it, so a prompt sign quoted in
  // the conversation isn't taken for the field. Of two boxes the lower one decides: "hello" in the
  // upper one doesn't matter when the lower is blank. Bold text is typed text, and a faint code
  // that is cancelled by 22 before the text no longer makes it a hint.
  struct Case {
    std::string screen;
    bool draft;
  } cases[] = {
      {ruled + "\n\u276F hello\n" + ruled + "\n", true},
      {ruled + "\n\u276F\n" + ruled, false},
      {"\u276F hello\n" + ruled + "\n", false},                                               // no rule above
      {short_rule + "\n\u276F hello\n" + short_rule, false},                                  // rules too short
      {ruled + "\n\u276F hello\n" + ruled + "\n" + ruled + "\n  \u276F  \n" + ruled, false},  // the lower box decides
      {ruled + "\n  \u276F \x1b[1mbold\n" + ruled, true},
      {ruled + "\n\u276F \x1b[2m\x1b[22mundimmed\n" + ruled, true},
  };
  for (const auto& c : cases) EXPECT_EQ(talk::has_draft(c.screen), c.draft) << c.screen;
}

TEST(TalkGate, TheOtherKindsFields) {
  // Each kind has its own shape of field. opencode's is the block of barred lines without the
  // bottom one, which shows "Build", and its placeholder is known by its opening words. vibe's is
  // a ">" line under a rule, for which three signs are enough, and the first such pair decides,
  // not the last as with claude. grok's is a prompt sign between upright bars. A line without its
  // rule or bars is no field, so there is no draft in it.
  struct Case {
    std::string kind, screen;
    bool draft;
  } cases[] = {
      {"opencode", "\u2503\n\u2503  Build", false},  // only the bottom line
      {"opencode", "\u2503  Build", false},
      {"opencode", "\u2503  Ask anything\u2026 more\n\u2503  Build", false},
      {"opencode", "\u2503\u2503  typed\n\u2503  Build", true},
      {"vibe", "\u2500\u2500\u2500\n>\n", false},
      {"vibe", "\u2500\u2500\u2500\n> \x1b[0m \n", false},
      {"vibe", "\u2500\u2500\u2500\n> fix it\n", true},
      {"vibe", "> fix it", false},
      {"vibe", "\u2500\u2500\u2500\n>\n\u2500\u2500\u2500\n> later\n", false},  // the first pair decides
      {"grok", "\u2502 \u276F                 \u2502", false},
      {"grok", "  \u2502 \u276F \u00A0\u2502\u2502", false},
      {"grok", "\u2502 \u276F fix it \u2502", true},
      {"grok", "\u2502 \u276F \x1b[38;5;8mhint \u2502", false},
      {"grok", "\u276F fix it", false},
  };
  // The plain form is made from the coloured one, so the two can't disagree.
  for (const auto& c : cases)
    EXPECT_EQ(talk::can_deliver_to(c.kind, text::strip_ansi(c.screen), c.screen), c.draft ? Gate::draft : Gate::free)
        << c.kind << ": " << c.screen;
}

TEST(TalkGate, DimAfterReadsTheCodesInForceBeforeTheText) {
  // The codes between the marker and the text are applied in order, and the last one to set the
  // colour or faintness wins. Greys 8, 232 and 250 are dim and 251 is not. A full colour is dim
  // only with three equal parts below 200, so 199 passes while 200 and 10;10;11 fail. The
  // arguments of a colour must be skipped as a group: in 48;5;2 the 2 names a background and
  // doesn't mean faint. A colour with missing arguments changes nothing.
  struct Case {
    std::string line;
    bool dim;
  } cases[] = {
      {"> \x1b[2mhint", true},
      {"> \x1b[90mhint", true},
      {"\x1b[2m> hint", false},  // codes before the marker don't count
      {"> hint", false},
      {"none here", false},
      {"> \x1b[38;5;8mhint", true},
      {"> \x1b[38;5;232mhint", true},
      {"> \x1b[38;5;250mhint", true},
      {"> \x1b[38;5;251mhint", false},
      {"> \x1b[38;5mhint", false},
      {"> \x1b[38;2;199;199;199mhint", true},
      {"> \x1b[38;2;200;200;200mhint", false},
      {"> \x1b[38;2;10;10;11mhint", false},
      {"> \x1b[38;2;10;10mhint", false},
      {"> \x1b[2;38;9mhint", true},  // 38 then anything else changes nothing
      {"> \x1b[2m \x1b[0mhint", false},
      {"> \x1b[2m \x1b[22mhint", false},
      {"> \x1b[90;39mhint", false},
      {"> \x1b[48;5;2mhint", false},  // a background's arguments are not codes
      {"> \x1b[48;2;2;2;2mhint", false},
      {"> \x1b[2;48;5;0mhint", true},
      {"> \x1b[2;97mhint", false},
      {"> \x1b[2;99999mhint", true},
      {"> \x1b[2", true},  // a sequence to the end of the line
  };
  for (const auto& c : cases) EXPECT_EQ(talk::dim_after(c.line, ">"), c.dim) << c.line;
}

TEST(TalkGate, TalkToolsOnACommandLine) {
  using Args = std::vector<std::string>;
  // For claude the list after --allowedTools is split at commas, and an entry must start with the
  // full "mcp__vorn__". A space after the comma or a missing underscore is enough to fail. The
  // same name without the flag doesn't count, and a flag at the end has no value to look at. For
  // codex the setting must begin with the server's command key up to and including the equals
  // sign, and what follows may be empty.
  struct Case {
    Args args;
    bool tools;
  } cases[] = {
      {{"claude", "--allowedTools", "Bash,mcp__vorn__reply"}, true},
      {{"claude", "--allowedTools", "Bash, mcp__vorn__reply"}, false},
      {{"claude", "--allowedTools", "mcp__vorn__"}, true},
      {{"claude", "--allowedTools", "mcp__vorn_"}, false},
      {{"claude", "--allowedTools"}, false},
      {{"claude", "mcp__vorn__reply"}, false},
      {{"codex", "-c", "mcp_servers.vorn.command=/x/wendle"}, true},
      {{"codex", "-c", "mcp_servers.vorn.command="}, true},  // 25 bytes
      {{"codex", "-c", "mcp_servers.vorn.command"}, false},
      {{"codex", "-c", "mcp_servers.vorn.args=[]"}, false},
  };
  // The arguments are printed with a failure because the cases have no names.
  for (const auto& c : cases) EXPECT_EQ(talk::has_tools(c.args), c.tools) << testing::PrintToString(c.args);
}

TEST(TalkGate, StrippingCodes) {
  // The carriage return at the end goes along with the colour codes.
  EXPECT_EQ(text::strip_ansi("\x1b[38;5;2mgreen\x1b[0m\r"), "green");
  // Only sequences opened by a bracket are taken out whole. Here just the escape byte goes, and
  // the title's text stays.
  EXPECT_EQ(text::strip_ansi("a\x1b]0;title"), "a]0;title");
  // A sequence cut off by the end of the text is dropped up to that end, so no stray digits are
  // left to be read as typed text.
  EXPECT_EQ(text::strip_ansi("a\x1b[12"), "a");
  EXPECT_EQ(text::strip_ansi("a\x1b"), "a");
}

}  // namespace
