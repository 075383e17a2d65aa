#include "common/relay_signed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(RelaySigned, Layouts) {
  struct Case {
    std::string got;
    std::string want;
  } cases[] = {
      {relay_signed::task({"r1", "d1", "q7", "demo", "claude", "add a dark mode", 9, 1700000000}),
       "v1-task\0r1\0d1\0q7\0demo\0claude\0YWRkIGEgZGFyayBtb2Rl\0" "9\0" "1700000000"s},
      // Base64 keeps its padding; a negative time has its sign.
      {relay_signed::task({"r1", "d1", "q7", "", "codex", "hé!", 18446744073709551615u, -3}),
       "v1-task\0r1\0d1\0q7\0\0codex\0aMOpIQ==\0" "18446744073709551615\0-3"s},
      {relay_signed::task({"r", "d", "q", "p", "k", "", 0, 0}), "v1-task\0r\0d\0q\0p\0k\0\0" "0\0" "0"s},
      {relay_signed::back({"r1", "d1", "b2", "demo", "t-4", 3, 1700000000}),
       "v1-back\0r1\0d1\0b2\0demo\0t-4\0" "3\0" "1700000000"s},
      {relay_signed::back({"r1", "d1", "b2", "demo", std::nullopt, 3, 1700000000}),
       "v1-back\0r1\0d1\0b2\0demo\0-\0" "3\0" "1700000000"s},
      {relay_signed::answer({"r1", "d1", "q1", 2, std::nullopt, std::nullopt, 5, 100}),
       "v1\0r1\0d1\0q1\0" "2\0" "5\0" "100"s},
      {relay_signed::answer({"r1", "d1", "q1", -1, std::nullopt, std::nullopt, 5, -100}),
       "v1\0r1\0d1\0q1\0-1\0" "5\0-100"s},
      {relay_signed::answer({"r1", "d1", "q1", 2, std::vector<int64_t>{2, 3}, std::nullopt, 5, 100}),
       "v2\0r1\0d1\0q1\0" "2\0" "2,3\0-\0" "5\0" "100"s},
      {relay_signed::answer({"r1", "d1", "q1", 2, std::vector<int64_t>{}, std::nullopt, 5, 100}),
       "v2\0r1\0d1\0q1\0" "2\0\0-\0" "5\0" "100"s},
      {relay_signed::answer({"r1", "d1", "q1", 4, std::nullopt, "hé", 5, 100}),
       "v2\0r1\0d1\0q1\0" "4\0-\0=aMOp\0" "5\0" "100"s},
      // An empty typed text still differs from none.
      {relay_signed::answer({"r1", "d1", "q1", 4, std::vector<int64_t>{-7}, "", 5, 100}),
       "v2\0r1\0d1\0q1\0" "4\0-7\0=\0" "5\0" "100"s},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
