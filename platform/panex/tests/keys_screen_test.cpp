/*
 * Checks key names and the terminal screen with no process involved: bytes are fed straight into a
 * Screen and read back as text, with or without their styling. The key tests that expect bytes go
 * through bytes_of, which parses a name and lets a Screen press it, because the result can depend
 * on a mode the fed output has set. Tests that need a Screen build their own, so no mode or colour
 * carries over from one to the next.
 */
#include <gtest/gtest.h>

#include "keys.h"
#include "screen.h"

namespace panex {
namespace {

std::string bytes_of(Screen& screen, const std::string& name) {
  auto key = parse_key(name);
  EXPECT_TRUE(key.has_value()) << name;
  return key ? screen.press(*key) : "";
}

// Ctrl keeps a letter's low five bits, in either case: c is 0x63 and gives 0x03, U is 0x55 and
// gives 0x15. The alt+b literal is split because "\x1bb" would be read as one longer hex escape.
TEST(PanexKeys, NamesBecomeTheBytesATerminalSends) {
  struct Case {
    const char* name;
    const char* bytes;
  } cases[] = {
      {"enter", "\r"},
      {"Enter", "\r"},
      {"tab", "\t"},
      {"escape", "\x1b"},
      {"esc", "\x1b"},
      {"up", "\x1b[A"},
      {"down", "\x1b[B"},
      {"right", "\x1b[C"},
      {"left", "\x1b[D"},
      {"backspace", "\x7f"},
      {"ctrl+c", "\x03"},
      {"ctrl+U", "\x15"},
      {"alt+b",
       "\x1b"
       "b"},
      {"1", "1"},
      {"a", "a"},
      {"A", "A"},
      {"space", " "},
      {"+", "+"},
      {"é", "é"},
      {"delete", "\x1b[3~"},
  };
  Screen screen(24, 80);
  for (const auto& c : cases) EXPECT_EQ(bytes_of(screen, c.name), c.bytes) << c.name;
}

TEST(PanexKeys, CursorKeysFollowTheApplicationsMode) {
  Screen screen(24, 80);
  screen.feed("\x1b[?1h");  // application cursor keys, as full-screen programs ask
  EXPECT_EQ(bytes_of(screen, "up"), "\x1bOA");
}

TEST(PanexKeys, UnknownNamesAreRefused) {
  for (const char* name : {"", "bogus", "ctrl+", "hyper+a", "ctrl+bogus", "ab", "f13"}) {
    auto key = parse_key(name);
    ASSERT_FALSE(key.has_value()) << name;
    EXPECT_EQ(key.error().code, "invalid_key");
  }
}

// The blank row between two texts stays, while blank rows below the last text go. A limit of 1
// counts from the bottom after that, so it gives "  third" and not an empty row.
TEST(PanexScreen, VisibleTextDropsTrailingBlanks) {
  Screen screen(5, 20);
  screen.feed("first   \r\n\r\n  third\r\n");
  EXPECT_EQ(screen.read(Source::Visible, std::nullopt, false), "first\n\n  third\n");
  EXPECT_EQ(screen.read(Source::Detection, std::nullopt, false), "first\n\n  third\n");
  EXPECT_EQ(screen.read(Source::Visible, 1, false), "  third\n");
}

TEST(PanexScreen, RecentHoldsWhatScrolledOff) {
  Screen screen(3, 20);
  for (int i = 1; i <= 6; ++i) screen.feed("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(screen.read(Source::Visible, std::nullopt, false), "line 5\nline 6\n");
  EXPECT_EQ(screen.read(Source::Recent, std::nullopt, false), "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\n");
  EXPECT_EQ(screen.read(Source::Recent, 2, false), "line 5\nline 6\n");
}

// Fifteen characters on ten columns take two rows, the first one full; that full row is what marks
// the break as a wrap.
TEST(PanexScreen, UnwrappedJoinsRowsThatReachTheEdge) {
  Screen screen(4, 10);
  screen.feed("0123456789abcde\r\nshort\r\n");
  EXPECT_EQ(screen.read(Source::Recent, std::nullopt, false), "0123456789\nabcde\nshort\n");
  EXPECT_EQ(screen.read(Source::RecentUnwrapped, std::nullopt, false), "0123456789abcde\nshort\n");
}

TEST(PanexScreen, AnsiKeepsColoursInExtendedForms) {
  Screen screen(4, 40);
  // The short colour code 31 comes back as 38;5;1, and bold with a colour comes back as two
  // sequences.
  screen.feed("\x1b[48;5;7mpick\x1b[0m plain \x1b[31mred\x1b[0m \x1b[1;38;2;250;178;131mbar\x1b[0m");
  EXPECT_EQ(screen.read(Source::Visible, std::nullopt, true),
            "\x1b[48;5;7mpick\x1b[0m plain \x1b[38;5;1mred\x1b[0m \x1b[1m\x1b[38;2;250;178;131mbar\x1b[0m\n");
  EXPECT_EQ(screen.read(Source::Visible, std::nullopt, false), "pick plain red bar\n");
}

// Cells that differ in one colour component or one attribute only, and a
// pen that comes back after another, each get their pen written.
TEST(PanexScreen, EveryChangeOfPenIsWritten) {
  Screen screen(2, 40);
  // From a to b only blue changes, 3 to 4; c adds italics, d is plain, e returns to b's colour and
  // f uses a palette colour.
  screen.feed("\x1b[38;2;1;2;3ma\x1b[38;2;1;2;4mb\x1b[3mc\x1b[0md\x1b[38;2;1;2;4me\x1b[38;5;4mf\x1b[0m");
  EXPECT_EQ(screen.read(Source::Visible, std::nullopt, true),
            "\x1b[38;2;1;2;3ma\x1b[0m\x1b[38;2;1;2;4mb\x1b[0m\x1b[3m\x1b[38;2;1;2;4mc\x1b[0md"
            "\x1b[38;2;1;2;4me\x1b[0m\x1b[38;5;4mf\x1b[0m\n");
}

TEST(PanexScreen, ColouredBlanksAtTheEndOfARowStay) {
  Screen screen(2, 20);
  screen.feed("x\x1b[48;5;4m   \x1b[0m");
  EXPECT_EQ(screen.read(Source::Visible, std::nullopt, true), "x\x1b[48;5;4m   \x1b[0m\n");
  EXPECT_EQ(screen.read(Source::Visible, std::nullopt, false), "x\n");
}

TEST(PanexScreen, TitleComesFromTheProgram) {
  Screen screen(2, 20);
  screen.feed("\x1b]0;>> Vibe working\x07");
  EXPECT_EQ(screen.title(), ">> Vibe working");
}

// A wide character fills two cells; the second must not add a blank to the text.
TEST(PanexScreen, WideCharactersAreReadOnce) {
  Screen screen(2, 10);
  screen.feed("日本 ok");
  EXPECT_EQ(screen.read(Source::Visible, std::nullopt, false), "日本 ok\n");
}

}  // namespace
}  // namespace panex
