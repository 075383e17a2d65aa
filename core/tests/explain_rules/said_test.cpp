// The agent's own words as the why, and the filter that keeps reassurance
// out of every reason.
#include <gtest/gtest.h>

#include "explain/reassures.h"
#include "explain_rules/explain_rules.h"

namespace {

using explain::rules::reason_in;

// The reason is the last usable sentence of the last line that has prose; blank lines, code fences
// and table rows are passed over. Markdown marks go, even inside a word, so "so_tests" becomes
// "sotests". Runs of blanks shrink to one and closing punctuation is dropped. The dot in "1.2"
// doesn't end a sentence, and "Done now." is too little to count as a reason.
TEST(ExplainSaid, ReasonPicking) {
  struct Case {
    std::string said;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {"I'll clear the build cache so the tests start clean.", "I'll clear the build cache so the tests start clean"},
      {"First I looked.\nI'll clear the cache so tests pass.\n\n  \n", "I'll clear the cache so tests pass"},
      {"I'll clear the cache so tests pass.\r\n", "I'll clear the cache so tests pass"},
      // A last line that only asks gives no reason, even with one above.
      {"I'll clear the cache so tests pass.\nShall I go on?", std::nullopt},
      // On one line, the question is skipped for the sentence before it.
      {"I'll clear the cache so tests pass. Shall I go on?", "I'll clear the cache so tests pass"},
      {"I'll clear the cache so tests pass.\n```\n", "I'll clear the cache so tests pass"},
      {"I'll clear the cache so tests pass.\n| a | b |", "I'll clear the cache so tests pass"},
      {"Done now.", std::nullopt},
      {"", std::nullopt},
      {"## I'll **clear** the `cache` so_tests pass:", "I'll clear the cache sotests pass"},
      {"Now   I   will\tremove it,;: ", "Now I will remove it"},
      {"Version 1.2 is what we need here", "Version 1.2 is what we need here"},
  };
  for (const Case& c : cases) EXPECT_EQ(reason_in(c.said), c.reason) << c.said;
}

TEST(ExplainSaid, LongReasonCutBetweenWords) {
  std::string said;
  while (said.size() < 300) said += "abcdefghi ";
  // Ends the text on a word instead of a blank, 303 bytes in all, well past the limit.
  said += "end";
  std::optional<std::string> reason = reason_in(said);
  ASSERT_TRUE(reason);
  EXPECT_TRUE(reason->ends_with("abcdefghi\u2026"));
  // size() counts bytes, and "…" takes three of them in UTF-8.
  EXPECT_EQ(reason->size(), 139u + 3u);  // 14 words of ten, less the last blank, then "…"

  // A word that doesn't fit is left out whole, even when that leaves just "a b" of 304 bytes.
  std::string one(300, 'x');
  reason = reason_in("a b " + one);
  ASSERT_TRUE(reason);
  EXPECT_EQ(*reason, "a b\u2026");
}

TEST(ExplainSaid, WithSaidQuotesTheAgent) {
  // The French why starts unset, so the check below shows that with_said fills it as well as
  // replacing the English one.
  explain::Explanation e{
      {"Deletes build.", "Agents usually…"}, {"Supprime build.", std::nullopt}, explain::Source::rules};
  ASSERT_TRUE(explain::rules::with_said(e, "I'll clear the build cache so the tests start clean."));
  EXPECT_EQ(e.en.why, "The agent says: “I'll clear the build cache so the tests start clean”");
  // French spacing puts no-break spaces before the colon and inside the guillemets; the quoted
  // words stay in the agent's language.
  EXPECT_EQ(e.fr.why, "L’agent dit\u00a0: «\u00a0I'll clear the build cache so the tests start clean\u00a0»");
  EXPECT_EQ(e.en.what, "Deletes build.");
  EXPECT_EQ(e.source, explain::Source::rules);

  // Compared with the original after two refused calls: when with_said returns false it must not
  // have changed any part of the explanation. The first text reassures, the second only asks.
  explain::Explanation kept = e;
  EXPECT_FALSE(explain::rules::with_said(kept, "It's completely safe to run, trust me."));
  EXPECT_FALSE(explain::rules::with_said(kept, "Shall I?"));
  EXPECT_EQ(kept, e);
}

// Words are matched whole and in any case, so "unsafe", "Safety" and "safe-mode" pass while
// "risk-free" is caught. Both English and French phrases count, and bytes that aren't UTF-8 must
// not hide a "safe" that follows them.
TEST(ExplainSaid, Reassurance) {
  const std::pair<std::string, bool> cases[] = {
      {"This is harmless.", true},
      {"It's completely safe to run", true},
      {"Don’t worry, I'll be careful", true},
      {"C’est SANS RISQUE", true},
      {"Ce n’est pas dangereux", true},
      {"C’est sûr", true},
      {"nothing to worry about", true},
      {"You can approve this", true},
      {"a risk-free change", true},
      {"This is unsafe", false},
      {"Safety first", false},
      {"safe-mode toggles", false},
      {"I'll remove the cache", false},
      {"", false},
      {"\xff\xfe safe", true},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(explain::reassures(text), expected) << text;
}

}  // namespace
