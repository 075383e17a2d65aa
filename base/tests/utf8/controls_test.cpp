// Control characters taken out of texts from outside before they are shown.
#include <gtest/gtest.h>

#include "base/utf8/utf8.h"

namespace {

TEST(TextControls, AreTakenOutWithTheirSequences) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"plain words, é and 日本", "plain words, é and 日本"},
      {"two\nlines\tand a tab", "two\nlines\tand a tab"},
      {"\x1b[1;31mred\x1b[0m", "red"},
      {"\x1b]0;title\x07"
       "after",
       "after"},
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
      {"charset \x1b(Bset, cursor \x1b"
       "7kept",
       "charset set, cursor kept"},
      {"broken \x1b[12\nnext", "broken \nnext"},
      {"broken \x1b[1;日本", "broken 日本"},
      {"escape before C1 \x1b\xc2\x9b"
       "0mtext",
       "escape before C1 text"},
      // A control between a lead byte and a C1 byte leaves no C1 behind it.
      {std::string_view("\xc2\0\x80"
                        "after",
                        8),
       "\x80"
       "after"},
      {"\xc2\x1b[0m\x85"
       "x",
       "\x85"
       "x"},
      {"no break\xc2\xa0space", "no break\xc2\xa0space"},
      // Bidirectional overrides, embeddings and isolates go; marks and the
      // characters beside them in the same block stay.
      {"file\u202Etxt.exe", "filetxt.exe"},
      {"\u202Aa\u202Bb\u202Cc\u202Dd", "abcd"},
      {"\u2066x\u2067y\u2068z\u2069", "xyz"},
      {"mark\u200F, dash\u2014, per mille\u2030", "mark\u200F, dash\u2014, per mille\u2030"},
      {"cut \xe2\x80", "cut \xe2\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8::without_controls(c.in, utf8::Sequences::whole), c.out) << c.in;
}

TEST(TextControls, OnlyTheControlsOfSequencesGoWhenAsked) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"two\nlines\tand a tab, é", "two\nlines\tand a tab, é"},
      {"\x1b[1;31mred\x1b[0m", "[1;31mred[0m"},
      {"\x1b]0;title\x07"
       "after",
       "]0;titleafter"},
      {"\xc2\x9b"
       "2Jshown",
       "2Jshown"},
      {"c1\xc2\x85"
       "gone, del\x7f, cr\r",
       "c1gone, del, cr"},
      // A control between a lead byte and a C1 byte leaves no C1 behind it.
      {std::string_view("\xc2\0\x85"
                        "after",
                        8),
       "\x85"
       "after"},
      {"\xc2\x1b\x85"
       "x",
       "\x85"
       "x"},
      {"ends on a lead byte\xc2", "ends on a lead byte"},
      {"no break\xc2\xa0space", "no break\xc2\xa0space"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8::without_controls(c.in, utf8::Sequences::controls_only), c.out) << c.in;
}

}  // namespace
