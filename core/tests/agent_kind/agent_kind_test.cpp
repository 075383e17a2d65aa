/*
 * Checks the fixed words for agent kinds in both directions, and how the strict and the lenient
 * reading differ on a word they don't know.
 */
#include "agent_kind/agent_kind.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using agent_kind::Kind;

TEST(AgentKind, EachWordReadsAsItsKindAndBack) {
  struct Case {
    std::string_view word;
    Kind kind;
    std::string_view name;
  };
  const Case cases[] = {{"claude", Kind::claude, "Claude Code"},
                        {"codex", Kind::codex, "Codex"},
                        {"vibe", Kind::vibe, "Mistral Vibe"},
                        {"opencode", Kind::opencode, "OpenCode"},
                        {"grok", Kind::grok, "Grok"}};
  for (const auto& c : cases) {
    EXPECT_EQ(agent_kind::parse(c.word), c.kind) << c.word;
    EXPECT_EQ(agent_kind::parse_or_claude(c.word), c.kind) << c.word;
    EXPECT_EQ(agent_kind::word(c.kind), c.word);
    EXPECT_EQ(agent_kind::name(c.kind), c.name);
  }
}

TEST(AgentKind, OtherWordsNameNoKind) {
  // Matching is exact: a capital, a trailing space or a longer form is no match. The lenient
  // reading then falls back to Claude, so its caller can't tell an unknown word from `claude`.
  for (std::string_view word : {"", "Claude", "claude ", "open_code", "claude-code", "mistral", "copilot"}) {
    EXPECT_EQ(agent_kind::parse(word), std::nullopt) << word;
    EXPECT_EQ(agent_kind::parse_or_claude(word), Kind::claude) << word;
  }
}

}  // namespace
