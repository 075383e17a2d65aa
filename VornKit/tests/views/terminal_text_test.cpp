/*
 * Checks that terminal output becomes the right lines, runs and styles. TT::lines turns raw text
 * into lines of styled runs, TT::apply works a list of SGR parameters into the style it is handed,
 * and TT::plain gives the text without styles. Whole values are compared, so a stray attribute or
 * an extra run fails a row.
 */
#include "vornkit/views/terminal_text.h"

#include <gtest/gtest.h>

namespace {

using VornKit::TerminalColor;
using VornKit::TerminalRun;
using VornKit::TerminalStyle;
namespace TT = VornKit::TerminalText;
using Lines = std::vector<TT::Line>;

TerminalColor named(int i) { return {TerminalColor::named{i}}; }
TerminalColor palette(std::int64_t i) { return {TerminalColor::palette{i}}; }
TerminalColor rgb(int r, int g, int b) {
  return {TerminalColor::rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)}};
}

TerminalStyle fg(TerminalColor c) {
  TerminalStyle s;
  s.foreground = c;
  return s;
}

TEST(TerminalText, LinesAndRuns) {
  TerminalStyle plain;
  TerminalStyle bold;
  bold.bold = true;
  struct Case {
    std::string text;
    Lines lines;
  };
  // A style sequence ends the run even if the style stays the same: a, reset, b gives two plain
  // runs, while cursor and screen sequences leave abcd whole. A single final newline adds no line,
  // but a second one adds an empty line.
  const Case cases[] = {
      {"", {{}}},
      {"abc\n", {{{"abc", plain}}}},
      {"abc\n\n", {{{"abc", plain}}, {}}},
      {"\x1b[31mred\x1b[0mplain", {{{"red", fg(named(1))}, {"plain", plain}}}},
      {"a\x1b[mb", {{{"a", plain}, {"b", plain}}}},
      {"a\x1b[2Jb\x1b[10;5Hc\x1b[?25ld", {{{"abcd", plain}}}},
      {"x\x1b]0;title\x07y", {{{"xy", plain}}}},
      {"x\x1b]0;title\x1b\\y", {{{"xy", plain}}}},
      {"x\x1b]0;never ended", {{{"x", plain}}}},
      {"keep\x1b", {{{"keep", plain}}}},
      {"keep\x1b[", {{{"keep", plain}}}},
      {"keep\x1b[12;3", {{{"keep", plain}}}},
      {"a\x1b(Bz", {{{"aBz", plain}}}},
      {"line\r\n\tnext\x01\x7f", {{{"line", plain}}, {{"\tnext\x7f", plain}}}},
      {"\x1b[1mon\nnext", {{{"on", bold}}, {{"next", bold}}}},
      {"\u00e9\u2603", {{{"\u00e9\u2603", plain}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(TT::lines(c.text), c.lines) << c.text;
}

TerminalStyle applied(std::string_view parameters) {
  TerminalStyle style;
  TT::apply(parameters, style);
  return style;
}

TEST(TerminalText, SelectGraphicRendition) {
  TerminalStyle underline;
  underline.underline = true;
  // An empty parameter counts as 0, a reset, so the bold set by 1 is gone before 4 adds the
  // underline.
  EXPECT_EQ(applied("1;;4"), underline);
  EXPECT_EQ(applied("38;5;208"), fg(palette(208)));
  EXPECT_EQ(applied("38;5;999"), fg(palette(999)));
  EXPECT_EQ(applied("38;5"), TerminalStyle{});
  TerminalStyle back;
  back.background = rgb(255, 0, 128);
  // Components are clamped to 0 to 255: 300 gives 255 and -5 gives 0.
  EXPECT_EQ(applied("48;2;300;-5;128"), back);
  EXPECT_EQ(applied("38;2;10"), fg(rgb(10, 0, 0)));
  EXPECT_EQ(applied("31;38"), TerminalStyle{});
  TerminalStyle bold;
  bold.bold = true;
  // 38 takes the 7 as its colour mode, so no inverse is set; the red is lost, and 1 is still read.
  EXPECT_EQ(applied("31;38;7;1"), bold);
  EXPECT_EQ(applied("1;38:5:1"), TerminalStyle{});
  EXPECT_EQ(applied("+1"), bold);
  EXPECT_EQ(applied("99999999999999999999;1"), bold);
  // Bright colours start at 8: 94 gives 4 + 8 = 12 and 103 gives 3 + 8 = 11.
  EXPECT_EQ(applied("94;103"), ([] {
              auto s = fg(named(12));
              s.background = named(11);
              return s;
            }()));
  TerminalStyle all;
  all.bold = all.dim = all.italic = all.underline = all.inverse = true;
  EXPECT_EQ(applied("1;2;3;4;7"), all);
  TerminalStyle some = all;
  TT::apply("22;23;24;27;39;49", some);
  EXPECT_EQ(some, TerminalStyle{});
  auto reset = fg(named(2));
  TT::apply("", reset);
  EXPECT_EQ(reset, TerminalStyle{});
}

TEST(TerminalText, Plain) {
  EXPECT_EQ(TT::plain(""), "");
  EXPECT_EQ(TT::plain("\x1b[1mbold\x1b[0m\r\nnext\n"), "bold\nnext");
}

}  // namespace
