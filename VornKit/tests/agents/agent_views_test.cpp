// Agent kinds, activity lines, the conversation rows, header words and a
// provider's sign-in line.
#include "vornkit/agents/agent_kind.h"

#include <gtest/gtest.h>

#include "model_world.h"

namespace {

using VornKit::Activity;
using VornKit::AgentKind;
using VornKit::ChatItem;
using VornKit::ChatMessage;
using K = VornShared::KnownKind;

// An identifier is cleaned before it is matched: outer spaces and tabs go, case is ignored, and
// "-" and "_" count alike, so " Claude_Code " and a tab before "claude-code" both give the known
// claude.
TEST(AgentKind, NamesAndDotsOfIdentifiers) {
  struct Case {
    const char* id;
    std::optional<K> known;
    const char* name;
    std::uint32_t dot;
  };
  // Unknown identifiers share the dot 0x8A8A8E and get a name from a list or from their own words:
  // "antigravity_cli" becomes "Antigravity", while "my_tool" becomes "My Tool". Blank ones become
  // "Agent". A newline isn't trimmed, so "claude\n" is not the known claude and keeps the newline
  // in its name.
  const Case cases[] = {
      {" Claude_Code ", K::claude, "Claude Code", 0xD97757},
      {"\tclaude-code", K::claude, "Claude Code", 0xD97757},
      {"Codex", K::codex, "Codex", 0xE6E6E6},
      {"VIBE", K::vibe, "Mistral Vibe", 0xFF8204},
      {"opencode", K::opencode, "OpenCode", 0x5C9CF5},
      {"grok", K::grok, "Grok", 0xBB9AF7},
      {"copilot", std::nullopt, "Copilot", 0x8A8A8E},
      {"antigravity_cli", std::nullopt, "Antigravity", 0x8A8A8E},
      {"", std::nullopt, "Agent", 0x8A8A8E},
      {"  ", std::nullopt, "Agent", 0x8A8A8E},
      {"my_tool", std::nullopt, "My Tool", 0x8A8A8E},
      {"MY_TOOL", std::nullopt, "My Tool", 0x8A8A8E},
      {"claude\n", std::nullopt, "Claude\n", 0x8A8A8E},
  };
  for (const auto& c : cases) {
    auto kind = AgentKind::init(c.id);
    EXPECT_EQ(kind.known, c.known) << c.id;
    EXPECT_EQ(kind.name(), c.name) << c.id;
    EXPECT_EQ(kind.dot(), c.dot) << c.id;
  }
  // Pins the size of the name list; adding or removing a name means changing this number too.
  EXPECT_EQ(AgentKind::names().size(), 26u);
  // An unknown kind is told apart by its display name, so two agents that are both unknown don't
  // compare equal.
  EXPECT_EQ(AgentKind::init("copilot"), (AgentKind{std::nullopt, "Copilot"}));
  EXPECT_NE(AgentKind::init("copilot"), AgentKind::init("cursor"));
}

// Agents name the same sort of tool differently, so several spellings lead to one kind: "Bash" and
// "local_shell" both ran something, "WebFetch" and "web_search" both searched. A name that isn't
// recognised, or is empty, falls to other.
TEST(Activity, KindsOfToolNames) {
  const std::pair<const char*, Activity::Kind> cases[] = {
      {"AskUserQuestion", Activity::Kind::asked},
      {"Bash", Activity::Kind::ran},
      {"local_shell", Activity::Kind::ran},
      {"apply_patch", Activity::Kind::edited},
      {"NotebookEdit", Activity::Kind::edited},
      {"Glob", Activity::Kind::read},
      {"WebFetch", Activity::Kind::searched},
      {"web_search", Activity::Kind::searched},
      {"Task", Activity::Kind::other},
      {"", Activity::Kind::other},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(Activity::kindOf(name), kind) << name;
}

// Times are cut down to whole seconds, not rounded up: 999 ms shows nothing, 1000 shows "1s",
// 12,400 shows "12s" and 125,400 shows "2m 5s". A count of one takes an article and zero takes the
// plural. A single search has no number, and a question's time is worded as the wait for an
// answer.
TEST(Activity, Lines) {
  using AK = Activity::Kind;
  struct Case {
    AK kind;
    std::int64_t count;
    std::optional<std::uint64_t> took;
    const char* line;
  };
  const Case cases[] = {
      {AK::ran, 1, std::nullopt, "Ran a command"},
      {AK::ran, 1, 999, "Ran a command"},
      {AK::ran, 1, 1000, "Ran a command · 1s"},
      {AK::ran, 3, 12'400, "Ran 3 commands · 12s"},
      {AK::asked, 1, 61'000, "Asked you a question · answered in 1m 1s"},
      {AK::asked, 2, std::nullopt, "Asked you 2 questions"},
      {AK::edited, 0, std::nullopt, "Edited 0 files"},
      {AK::read, 1, 125'400, "Read a file · 2m 5s"},
      {AK::searched, 1, std::nullopt, "Searched"},
      {AK::searched, 4, std::nullopt, "Searched 4 times"},
      {AK::other, 1, std::nullopt, "Used a tool"},
      {AK::other, 5, 0, "Used 5 tools"},
  };
  for (const auto& c : cases) EXPECT_EQ((Activity{c.kind, c.count, c.took, false, {}}.line()), c.line) << c.line;
}

// The detail is made from the name, so a merged row shows which uses went into it and in what
// order.
ChatMessage tool(const std::string& name, const std::string& at, std::optional<std::uint64_t> took = std::nullopt,
                 ChatMessage::ToolStatus status = ChatMessage::ToolStatus::done) {
  return {ChatMessage::tool{name, name + " detail", status, at, took}};
}
ChatMessage you(const std::string& text, const std::string& at) { return {ChatMessage::you{text, at}}; }
ChatMessage agent(const std::string& text, const std::string& at) { return {ChatMessage::agent{text, at}}; }
ChatItem divider(const std::string& text) { return {ChatItem::divider{text}}; }

// The result is dereferenced without a check, so the text must be a valid time.
VornShared::Date at(const char* text) { return *VornShared::dateFromText(text); }

// A run is made of neighbouring tool uses of one kind, not of one tool name, and a blank agent
// message doesn't break it. The time "x" can't be read, which keeps separators out of the result.
TEST(ChatLayout, MergesRunsOfOneToolKind) {
  VornKit::Calendar utc("UTC");
  auto now = at("2026-03-12T12:00:00Z");
  auto items = VornKit::ChatLayout::items(
      {tool("Bash", "x", 1000), tool("bash", "x", std::nullopt, ChatMessage::ToolStatus::failed), agent(" \n\t", "x"),
       tool("Bash", "x", 500), tool("Read", "x"), tool("Bash", "x"), you("go on", "x"), tool("Grep", "x"),
       tool("Glob", "x")},
      now, utc);
  ASSERT_EQ(items.size(), 5u);
  // The three uses before Read add up to one row: 1000 ms, no time and 500 ms make 1500, and the
  // one failure marks the whole row as failed.
  EXPECT_EQ(items[0],
            (ChatItem{Activity{Activity::Kind::ran, 3, 1500, true, {"Bash detail", "bash detail", "Bash detail"}}}));
  // A use that isn't merged keeps its missing time as missing, and doesn't turn it into zero.
  EXPECT_EQ(items[1], (ChatItem{Activity{Activity::Kind::read, 1, std::nullopt, false, {"Read detail"}}}));
  EXPECT_EQ(items[2], (ChatItem{Activity{Activity::Kind::ran, 1, std::nullopt, false, {"Bash detail"}}}));
  EXPECT_EQ(items[3], (ChatItem{ChatItem::you{"go on"}}));
  // Two uses without times merge into a present zero, which shows no time.
  const auto& reads = std::get<Activity>(items[4].value);
  EXPECT_EQ(reads.tookMs, std::optional<std::uint64_t>(0));
  EXPECT_EQ(reads.line(), "Read 2 files");
}

// From a to b is 9 min 58.75 s, so no separator; from b to c is exactly 10 min, which is enough.
// The unreadable time of d adds none, and neither does e, which is earlier than c. The first
// separator names the day, the one at 09:24 leaves it out because the day hasn't changed, and f
// falls on a new day and names it again.
TEST(ChatLayout, SeparatorsEveryTenMinutes) {
  VornKit::Calendar utc("UTC");
  auto now = at("2026-03-12T12:00:00Z");
  auto items = VornKit::ChatLayout::items(
      {you("a", "2026-03-12T09:05:00.250Z"), agent("b", "2026-03-12T09:14:59Z"), agent("c", "2026-03-12T09:24:59Z"),
       agent("d", "not a time"), agent("e", "2026-03-12T09:20:00Z"), agent("f", "2026-03-13T09:20:00Z")},
      now, utc);
  std::vector<ChatItem> expected{divider("Today 09:05"), {ChatItem::you{"a"}},    {ChatItem::agent{"b"}},
                                 divider("09:24"),       {ChatItem::agent{"c"}},  {ChatItem::agent{"d"}},
                                 {ChatItem::agent{"e"}}, divider("Mar 13 09:20"), {ChatItem::agent{"f"}}};
  EXPECT_EQ(items, expected);
}

// The calendar's zone decides both the hour and the day. Paris is one hour ahead of UTC on these
// dates, so 08:05Z reads 09:05 and 17:30Z reads 18:30.
TEST(ChatLayout, DayTexts) {
  VornKit::Calendar paris("Europe/Paris");
  auto now = at("2026-03-12T08:00:00Z");
  EXPECT_EQ(VornKit::ChatLayout::dayText(at("2026-03-12T08:05:00Z"), now, paris), "Today 09:05");
  EXPECT_EQ(VornKit::ChatLayout::dayText(at("2026-03-11T17:30:00Z"), now, paris), "Yesterday 18:30");
  EXPECT_EQ(VornKit::ChatLayout::dayText(at("2026-03-01T08:05:00Z"), now, paris), "Mar 1 09:05");
}

// Lays the changes over a plain entry and decodes the result. Calling it with {} passes a JSON
// null, which update() would throw on, hence the check.
VornShared::Entry entry(nlohmann::json changes) {
  auto e = VornKitTest::entry("p1");
  if (changes.is_object()) e.update(changes);
  return VornKitTest::decoded(e);
}

// The order of precedence matters. A mark that is moving or moved beats needs_you, but a "ready"
// mark doesn't, and on the target "cloud:a" the moved mark is passed over in favour of the
// reported state.
TEST(AgentHeader, StatusWords) {
  struct Case {
    nlohmann::json entry;
    const char* status;
  };
  // Minutes are whole ones: 59,999 ms shows no time, 60,000 shows "1 min" and 185,000 shows "3 min
  // ago". Blocked without needs_you contradicts itself, so it reads the same as unknown.
  const Case cases[] = {
      {{{"mark", {{"mark_id", "m"}, {"state", "moving"}}}, {"needs_you", true}}, "Moved to Di duver"},
      {{{"mark", {{"mark_id", "m"}, {"state", "moved"}}}}, "Moved to Di duver"},
      {{{"target", "cloud:a"}, {"mark", {{"mark_id", "m"}, {"state", "moved"}}}, {"reported", "idle"}}, "Idle"},
      {{{"mark", {{"mark_id", "m"}, {"state", "ready"}}}, {"needs_you", true}}, "Needs you"},
      {{{"reported", "working"}, {"waited_ms", 59'999}}, "Working"},
      {{{"reported", "working"}, {"waited_ms", 60'000}}, "Working · 1 min"},
      {{{"reported", "done"}, {"waited_ms", 1'000}}, "Finished just now"},
      {{{"reported", "done"}, {"waited_ms", 185'000}}, "Finished 3 min ago"},
      {{{"reported", "blocked"}, {"needs_you", false}}, "Can't tell"},
      {{{"reported", "unknown"}}, "Can't tell"},
  };
  for (const auto& c : cases) EXPECT_EQ(VornKit::AgentHeader::status(entry(c.entry)), c.status) << c.entry.dump();
}

// The project wins over the last part of the root, and that over the last part of the working
// folder. The branch is added when there is one, and with none of these the text is empty.
TEST(AgentHeader, Place) {
  EXPECT_EQ(VornKit::AgentHeader::place(entry({{"cwd", "/u/x/app"}, {"branch", "main"}})), "app · main");
  EXPECT_EQ(VornKit::AgentHeader::place(entry({{"cwd", "/u/x/app"}, {"root", "/u/x/repo"}})), "repo");
  EXPECT_EQ(VornKit::AgentHeader::place(entry({{"project", "shop"}, {"root", "/u/x/repo"}})), "shop");
  EXPECT_EQ(VornKit::AgentHeader::place(entry({})), "");
}

// Whether the provider is signed in has three states, and an unset one reads "can't tell". The
// plan is shown only beside a sign-in: "pro" is dropped for a signed-out Codex, while "MAX plan"
// is tidied to "Max Plan".
TEST(ProviderStatus, Lines) {
  EXPECT_EQ(VornKit::line({"claude", "Claude", std::nullopt, std::nullopt}), "Claude · can't tell");
  EXPECT_EQ(VornKit::line({"codex", "Codex", false, "pro"}), "Codex · signed out");
  EXPECT_EQ(VornKit::line({"claude", "Claude", true, std::nullopt}), "Claude · signed in");
  EXPECT_EQ(VornKit::line({"claude", "Claude", true, "MAX plan"}), "Claude · signed in · Max Plan");
}

}  // namespace
