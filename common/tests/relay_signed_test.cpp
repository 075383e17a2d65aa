/*
 * Checks the exact text that relay_signed builds for signing tasks, ways back and answers. Each
 * row calls one builder and sets its result beside a layout written with visible separators, which
 * nul turns into the real zero bytes.
 */
#include "common/relay_signed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The signed bytes as shown with "|" between the pieces.
std::string nul(std::string shown) {
  // Every bar is replaced, so an expected value can't itself contain one.
  for (char& c : shown)
    if (c == '|') c = '\0';
  return shown;
}

TEST(RelaySigned, Layouts) {
  // An answer with neither a list of choices nor typed text keeps the short v1 layout; either one
  // switches it to v2, where "-" marks the missing one. An empty list is an empty piece, so it
  // differs from no list. Typed text is "=" and then its base64: "hé" is the bytes 68 C3 A9, which
  // gives "=aMOp".
  struct Case {
    std::string got;
    std::string want;
  } cases[] = {
      {relay_signed::task({"r1", "d1", "q7", "demo", "claude", "add a dark mode", 9, 1700000000}),
       nul("v1-task|r1|d1|q7|demo|claude|YWRkIGEgZGFyayBtb2Rl|9|1700000000")},
      // Base64 keeps its padding; a negative time has its sign.
      {relay_signed::task({"r1", "d1", "q7", "", "codex", "hé!", 18446744073709551615u, -3}),
       nul("v1-task|r1|d1|q7||codex|aMOpIQ==|18446744073709551615|-3")},
      {relay_signed::task({"r", "d", "q", "p", "k", "", 0, 0}), nul("v1-task|r|d|q|p|k||0|0")},
      {relay_signed::back({"r1", "d1", "b2", "demo", "t-4", 3, 1700000000}),
       nul("v1-back|r1|d1|b2|demo|t-4|3|1700000000")},
      {relay_signed::back({"r1", "d1", "b2", "demo", std::nullopt, 3, 1700000000}),
       nul("v1-back|r1|d1|b2|demo|-|3|1700000000")},
      {relay_signed::answer({"r1", "d1", "q1", 2, std::nullopt, std::nullopt, 5, 100}), nul("v1|r1|d1|q1|2|5|100")},
      {relay_signed::answer({"r1", "d1", "q1", -1, std::nullopt, std::nullopt, 5, -100}), nul("v1|r1|d1|q1|-1|5|-100")},
      {relay_signed::answer({"r1", "d1", "q1", 2, std::vector<int64_t>{2, 3}, std::nullopt, 5, 100}),
       nul("v2|r1|d1|q1|2|2,3|-|5|100")},
      {relay_signed::answer({"r1", "d1", "q1", 2, std::vector<int64_t>{}, std::nullopt, 5, 100}),
       nul("v2|r1|d1|q1|2||-|5|100")},
      {relay_signed::answer({"r1", "d1", "q1", 4, std::nullopt, "hé", 5, 100}), nul("v2|r1|d1|q1|4|-|=aMOp|5|100")},
      // An empty typed text still differs from none.
      {relay_signed::answer({"r1", "d1", "q1", 4, std::vector<int64_t>{-7}, "", 5, 100}),
       nul("v2|r1|d1|q1|4|-7|=|5|100")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
