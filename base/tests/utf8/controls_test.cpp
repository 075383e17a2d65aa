// Control characters taken out of texts from outside before they are shown.
#include <gtest/gtest.h>

#include "text/ansi.h"

namespace {

TEST(TextControls, AreTakenOutWithTheirSequences) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"plain words, é and 日本", "plain words, é and 日本"},
      {"two\nlines\tand a tab", "two\nlines\tand a tab"},
      {"\x1b[1;31mred\x1b[0m", "red"},
      {"\x1b]0;title\x07" "after", "after"},
      {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"\x1bPdevice\x1b\\done", "done"},
      {"\xc2\x9b"
       "2Jcleared",
       "cleared"},
      {"c1\xc2\x85"
       "gone",
       "c1gone"},
      {"bell\x07 nul", "bell nul"},
      {std::string_view("nul\0byte", 8), "nulbyte"},
      {"del\x7f", "del"},
      {"carriage\rreturn", "carriagereturn"},
      {"unended \x1b[12", "unended "},
      {"unended \x1b]0;title", "unended "},
      {"lone escape \x1b", "lone escape "},
      // A control between a lead byte and a C1 byte leaves no C1 behind it.
      {std::string_view("\xc2\0\x80" "after", 8), "\x80" "after"},
      {"no break\xc2\xa0space", "no break\xc2\xa0space"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::without_controls(c.in), c.out) << c.in;
}

}  // namespace
