/*
 * Checks that the five listed words convert to their kinds and back, and that other words give no
 * kind, or claude where a fallback is asked for.
 */
#include "vornshared/models/agent_kinds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using VornShared::KnownKind;

TEST(KnownKinds, EachWordReadsAsItsKindAndBack) {
  struct Case {
    std::string_view word;
    KnownKind kind;
    std::string_view name;
  };
  const Case cases[] = {{"claude", KnownKind::claude, "Claude Code"},
                        {"codex", KnownKind::codex, "Codex"},
                        {"vibe", KnownKind::vibe, "Mistral Vibe"},
                        {"opencode", KnownKind::opencode, "OpenCode"},
                        {"grok", KnownKind::grok, "Grok"}};
  for (const auto& c : cases) {
    EXPECT_EQ(VornShared::fromRawValue<KnownKind>(c.word), c.kind) << c.word;
    // The claude row can't tell a match from the fallback; the other four rows can.
    EXPECT_EQ(VornShared::kindOrClaude(c.word), c.kind) << c.word;
    EXPECT_EQ(VornShared::rawValue(c.kind), c.word);
    EXPECT_EQ(VornShared::kindFacts(c.kind).name, c.name);
  }
}

TEST(KnownKinds, OtherWordsNameNoKind) {
  // Near misses in case, spacing and punctuation: a word has to match exactly, without trimming or
  // folding.
  for (std::string_view word : {"", "Codex", "codex ", "open_code", "claude-code", "copilot"}) {
    EXPECT_EQ(VornShared::fromRawValue<KnownKind>(word), std::nullopt) << word;
    EXPECT_EQ(VornShared::kindOrClaude(word), KnownKind::claude) << word;
  }
}

}  // namespace
