// Agent colours and the rules of an agent's page.
#include "vornkit/agents/agent_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "model_world.h"

namespace {

namespace Hue = VornKit::AgentHue;
namespace Frame = VornKit::AgentFrame;
using VornKit::Activity;
using VornKit::ChatItem;

TEST(AgentHue, PreferredSlotIsFnv1aModuloFive) {
  EXPECT_EQ(Hue::preferredSlot(""), 1);  // 2166136261 % 5
  // FNV-1a("a") = 0xE40C292C.
  EXPECT_EQ(Hue::preferredSlot("a"), static_cast<int>(0xE40C292Cu % 5));
}

// Identifiers grouped by preferred slot, found by search so the test
// states the rule rather than fixed hashes.
std::vector<std::string> withSlot(int slot, std::size_t count) {
  std::vector<std::string> out;
  // Ends only when enough identifiers are found, so the slot must be one that preferredSlot can
  // return, 0 to 4. They come in counting order, not string order ("agent10" sorts before
  // "agent9"), which is why the tests below sort them or take min and max.
  for (int i = 0; out.size() < count; ++i)
    if (auto id = "agent" + std::to_string(i); Hue::preferredSlot(id) == slot) out.push_back(id);
  return out;
}

TEST(AgentHue, FiveDistinctAgentsGetFiveColoursWhateverTheOrder) {
  std::vector<std::string> ids{"w1", "w2", "claude-a", "fix tests", "cloud:x"};
  auto first = Hue::assign(ids);
  std::set<int> used;
  for (const auto& [id, index] : first) used.insert(index);
  EXPECT_EQ(used.size(), 5u);
  std::reverse(ids.begin(), ids.end());
  // A repeated identifier must not take a second colour or shift the others, so the reversed list
  // with "w1" twice has to give the same map.
  ids.push_back("w1");
  EXPECT_EQ(Hue::assign(ids), first);
  EXPECT_EQ(Hue::assign({"solo"}).at("solo"), Hue::preferredSlot("solo"));
}

TEST(AgentHue, ClashesMoveUpwardsAndWrap) {
  auto four = withSlot(4, 2);
  // Passed in the opposite order to show that the identifiers' string order decides: the smaller
  // keeps slot 4, and the larger moves on to (4 + 1) % 5 = 0.
  auto got = Hue::assign({four[1], four[0]});
  EXPECT_EQ(got.at(std::min(four[0], four[1])), 4);
  EXPECT_EQ(got.at(std::max(four[0], four[1])), 0);
  // Six in one slot: five spread, the sixth keeps its own although taken.
  auto six = withSlot(2, 6);
  auto all = Hue::assign(six);
  // Colours are handed out in sorted order, so only after sorting is six[5] the one that finds all
  // five taken and falls back to slot 2.
  std::sort(six.begin(), six.end());
  EXPECT_EQ(all.at(six[5]), 2);
  std::set<int> firstFive;
  for (int i = 0; i < 5; ++i) firstFive.insert(all.at(six[i]));
  EXPECT_EQ(firstFive.size(), 5u);
}

TEST(AgentHue, ModelColoursAnAgentAmongTheInbox) {
  VornKitTest::ModelWorld world;
  auto two = withSlot(3, 2);
  // The listed agent must be the smaller string. It then keeps slot 3 when both are coloured
  // together, and the unlisted one is the one that moves to 4.
  std::sort(two.begin(), two.end());
  world.list(nlohmann::json::array({VornKitTest::entry(two[0])}));
  EXPECT_EQ(world.model->agentsModel().hue(two[0]), 3);
  EXPECT_EQ(world.model->agentsModel().hue(two[1]), 4);  // not listed: one more agent
}

// An entry "p1" with the given fields laid over the defaults. The update replaces whole top-level
// values, so a nested object such as "mark" must be given complete.
VornShared::Entry entry(nlohmann::json changes) {
  auto e = VornKitTest::entry("p1");
  if (changes.is_object()) e.update(changes);
  return VornKitTest::decoded(e);
}

TEST(AgentFrame, HomeAbbreviation) {
  struct Case {
    const char *path, *home, *shown;
  };
  // The home folder matches only at a folder boundary, so "/Users/xy" stays as it is. A home with
  // a trailing slash still shortens the paths below it but not the bare folder, and an empty home
  // shortens nothing.
  const Case cases[] = {
      {"/Users/x", "/Users/x", "~"},
      {"/Users/x/code", "/Users/x", "~/code"},
      {"/Users/xy/code", "/Users/x", "/Users/xy/code"},
      {"/Users/x/code", "/Users/x/", "~/code"},
      {"/Users/x", "/Users/x/", "/Users/x"},
      {"/Users/x/code", "", "/Users/x/code"},
  };
  for (const auto& c : cases) EXPECT_EQ(Frame::abbreviated(c.path, c.home), c.shown) << c.path << " " << c.home;
}

TEST(AgentFrame, FoldersAndTrails) {
  const std::string home = "/Users/x";
  EXPECT_EQ(Frame::folder(entry({{"cwd", "/Users/x/shop"}, {"branch", "main"}}), home), "~/shop · main");
  EXPECT_EQ(Frame::folder(entry({{"root", "/Users/x/repo"}}), home), "~/repo");
  EXPECT_EQ(Frame::folder(entry({{"project", "shop"}}), home), "shop");
  // A branch alone makes no folder, and the trail then leaves the branch out too.
  EXPECT_EQ(Frame::folder(entry({{"branch", "main"}}), home), std::nullopt);
  EXPECT_EQ(Frame::trail(entry({{"branch", "main"}}), home), "This Mac");
  // In the cloud the folder is the first name below "/workspace": "/workspace/shop/src" gives
  // "shop", and the bare workspace gives none.
  EXPECT_EQ(Frame::folder(entry({{"target", "cloud:a"}, {"cwd", "/workspace/"}}), home), std::nullopt);
  EXPECT_EQ(Frame::folder(entry({{"target", "cloud:a"}, {"cwd", "/workspace/shop/src"}}), home), "shop");
  EXPECT_EQ(Frame::trail(entry({{"target", "cloud:a"}, {"project", "p"}, {"branch", "b"}}), home), "Di duver · p · b");
  EXPECT_EQ(Frame::statusLine(entry({{"cwd", "/Users/x"}}), home), "Idle · This Mac · ~");
}

TEST(AgentFrame, CloudButtons) {
  using B = Frame::CloudButton;
  struct Case {
    nlohmann::json entry;
    std::optional<B> button;
  };
  // The mark's state picks the button for the marked entries; the others go by origin or target. A
  // cloud entry needs a move's mark, a project or a folder below the workspace to be brought back,
  // so the bare "/workspace/" has no button.
  const Case cases[] = {
      {{{"mark", {{"mark_id", "m"}, {"state", "moving"}}}}, std::nullopt},
      {{{"mark", {{"mark_id", "m"}, {"state", "failed"}}}}, B::send},
      {{{"mark", {{"mark_id", "m"}, {"state", "sending"}}}, {"origin", "elsewhere"}}, std::nullopt},
      {{{"mark", {{"mark_id", "m"}, {"state", "ready"}}}}, B::moveOne},
      {{{"mark", {{"mark_id", "m"}, {"state", "moved"}}}}, B::bringBackMoved},
      {{{"origin", "elsewhere"}}, std::nullopt},
      {{{"origin", "vorn"}}, B::send},
      {{{"target", "cloud:a"}, {"moved", {{"mark_id", "m"}}}}, B::bringBackMoved},
      {{{"target", "cloud:a"}, {"project", "shop"}}, B::bringBack},
      {{{"target", "cloud:a"}, {"cwd", "/workspace/shop"}}, B::bringBack},
      {{{"target", "cloud:a"}, {"cwd", "/workspace/"}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Frame::cloudButton(entry(c.entry)), c.button) << c.entry.dump();
  // A mark passed separately wins over the entry's own: "moving" alone gives no button, but with
  // the ready mark the result is moveOne.
  VornShared::EntryMark ready;
  ready.state = VornShared::EntryMark::State::ready;
  EXPECT_EQ(Frame::cloudButton(entry({{"mark", {{"mark_id", "m"}, {"state", "moving"}}}}), ready), B::moveOne);
}

TEST(AgentFrame, Hints) {
  using H = Frame::Hint;
  // The vectors are compared whole, so the order of the hints counts as well as their words.
  EXPECT_EQ(Frame::hints(Frame::Tab::chat, false, false),
            (std::vector<H>{{"\u23CE", "send"}, {"T", "terminal"}, {"esc", "back"}}));
  EXPECT_EQ(Frame::hints(Frame::Tab::chat, true, true),
            (std::vector<H>{{"1\u20139", "answer"}, {"\u23CE", "send anyway"}, {"T", "terminal"}, {"esc", "back"}}));
  // The third flag alone adds the interrupt hint in the terminal, and no digit hint appears.
  EXPECT_EQ(Frame::hints(Frame::Tab::terminal, false, true),
            (std::vector<H>{{"\u23CE", "send line"}, {"^C", "interrupt"}, {"T", "chat"}, {"esc", "back"}}));
}

TEST(AgentFrame, BlocksGroupRunsOfActivities) {
  Activity ran{Activity::Kind::ran, 1, std::nullopt, false, {}};
  Activity read{Activity::Kind::read, 2, std::nullopt, false, {}};
  ChatItem said{ChatItem::agent{"done"}};
  // The message breaks the run: the first two activities share one tools block, and the last
  // starts a new one although it equals the first.
  auto blocks = Frame::blocks({{ran}, {read}, said, {ran}});
  std::vector<Frame::Block> expected{
      {Frame::Block::tools{{ran, read}}}, {Frame::Block::item{said}}, {Frame::Block::tools{{ran}}}};
  EXPECT_EQ(blocks, expected);
  // No items give no blocks at all, rather than one empty tools block.
  EXPECT_TRUE(Frame::blocks({}).empty());
}

}  // namespace
