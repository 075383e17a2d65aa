// The first sentence of an agent's reply, as task lines and the away log show it.
#include <gtest/gtest.h>

#include "task/task.h"

namespace {

TEST(TaskFirstSentence, OneLineWithoutMarks) {
  struct Case {
    std::string text;
    std::optional<std::string> want;
  } cases[] = {
      {"## **Fix** `build`. Second sentence.", "Fix build."},
      {"- item one", "item one"},
      {"\n  \n* Done! And more", "Done!"},
      {"Version 1.2 is out", "Version 1.2 is out"},
      {"Ends here.\nNext line.", "Ends here."},
      {std::string(200, 'a'), std::string(139, 'a') + "\u2026"},
      {"#  \n---\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(task::first_sentence(c.text), c.want) << c.text;
}

}  // namespace
