/*
 * Checks how entries and task recaps are divided into tabs, kinds, groups and sections, and how
 * the model turns these into rows that a selection moves through. The first tests call the layout
 * functions on built data and a fixed date; the fixture tests run the rules through a live model
 * fed by polls. A scope settles what is shown, a group where it stands, and the order of the
 * sections gives the order of the rows. What needs the person passes through any scope tried here.
 */
#include "vornkit/inbox/inbox_layout.h"

#include "model_world.h"

#include "vornkit/cloud_kit/cloud_welcome.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::InboxGroup;
using VornKit::InboxScope;
using VornKit::InboxTab;
using VornShared::TaskRecap;
namespace InboxLayout = VornKit::InboxLayout;

// The kind is the raw name as the service gives it, such as claude; the name on show is worked out
// from it later.
Json of(const std::string& pane, const std::string& kind, const std::string& reported = "idle") {
  Json e = entry(pane, reported);
  e["kind"] = kind;
  return e;
}

TaskRecap recap(const std::string& id, const std::string& agent, TaskRecap::State state,
                std::optional<std::string> waiting = std::nullopt, const std::string& folder = "/home/me/app") {
  TaskRecap r{.taskId = id, .agent = agent, .folder = folder, .state = state};
  // Without a waiting step the recap has no git part at all, rather than one with nothing in it.
  if (waiting) r.git = VornShared::TaskGit{.waiting = waiting};
  return r;
}

// Keeps the entries' order, so comparing the result checks the order as well as which entries are
// there.
std::vector<std::string> panes(const std::vector<VornShared::Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.paneId);
  return out;
}

TEST(InboxLayoutTest, TabsAndWhatTheyHold) {
  EXPECT_EQ(VornKit::inboxTab("thisMac"), InboxTab::thisMac);
  // Parsing takes the raw name and not the title.
  EXPECT_FALSE(VornKit::inboxTab("This Mac"));
  EXPECT_EQ(VornKit::number(InboxTab::cloud), 3);
  EXPECT_EQ(VornKit::title(InboxTab::thisMac), "This Mac");
  auto cloudy = decoded(of("c1", "claude"));
  // Only the target changes, so its "cloud:" prefix alone moves the entry from one tab to the
  // other.
  cloudy.target = "cloud:c1";
  EXPECT_TRUE(VornKit::holds(InboxTab::cloud, cloudy));
  EXPECT_FALSE(VornKit::holds(InboxTab::thisMac, cloudy));
  struct Case {
    std::string taskId, folder;
    bool cloud;
  };
  // A recap is in the cloud by a "cloud:" task id or by a folder below /workspace. Slashes alone
  // name nothing below it, so t1 and t2 are not, and /workspaces/app merely begins with the same
  // letters.
  for (const auto& c :
       {Case{"t1", "/workspace/", false}, Case{"t2", "/workspace///", false}, Case{"t3", "/workspace/app", true},
        Case{"cloud:t4", "/home/me", true}, Case{"t5", "/workspaces/app", false}})
    EXPECT_EQ(VornKit::inCloud(recap(c.taskId, "a", TaskRecap::State::done, std::nullopt, c.folder)), c.cloud)
        << c.taskId << " " << c.folder;
}

TEST(InboxLayoutTest, ScopesShowWhatNeedsThePersonEverywhere) {
  Json waiting = asking("w");
  waiting["kind"] = "codex";
  // The waiting entry now misses the scope twice, by tab and by kind, so it can be shown only
  // because it needs the person.
  waiting["target"] = "cloud:w";
  auto needs = decoded(waiting), claude = decoded(of("a", "claude"));
  InboxScope mac{InboxTab::thisMac, "Claude Code"};
  EXPECT_TRUE(mac.shows(needs));
  // matches is the strict test of tab and kind; shows also lets through what needs the person.
  EXPECT_FALSE(mac.matches(needs));
  EXPECT_TRUE(mac.shows(claude));
  // Something that waits outside the scope widens it to all tabs and no kind. When arrivals are
  // given, only those can widen it, so an empty set changes nothing, while leaving the set out
  // counts every entry.
  EXPECT_EQ(mac.revealing({claude, needs}), (InboxScope{InboxTab::all, std::nullopt}));
  EXPECT_EQ(mac.revealing({claude, needs}, {"yours:a"}), mac) << "the waiting one didn't just arrive";
  EXPECT_EQ(mac.revealing({claude, needs}, {}), mac);
  EXPECT_FALSE(mac.shows(recap("t", "a", TaskRecap::State::done))) << "a kind filter hides recaps";
  EXPECT_TRUE((InboxScope{InboxTab::thisMac, std::nullopt}.shows(recap("t", "a", TaskRecap::State::done))));

  EXPECT_EQ(mac.filtering("Claude Code").kind, std::nullopt) << "the same kind again clears it";
  EXPECT_EQ(mac.filtering("Codex").kind, "Codex");
  // A new tab keeps the kind only if it holds one of that kind. The sole cloud entry is a Codex
  // one, so Claude Code is dropped there but kept under all.
  EXPECT_EQ(mac.picking(InboxTab::cloud, {claude, needs}).kind, std::nullopt);
  EXPECT_EQ(mac.picking(InboxTab::all, {claude, needs}).kind, "Claude Code");
}

TEST(InboxLayoutTest, KindsUnderATabByCountThenName) {
  // claude and claude_code share one display name, so five entries make four kinds. Claude Code
  // leads with 2; the others tie at 1 and go by name.
  std::vector<VornShared::Entry> entries{decoded(of("a", "codex")), decoded(of("b", "vibe")),
                                         decoded(of("c", "claude")), decoded(of("d", "claude_code")),
                                         decoded(of("e", "my_tool"))};
  auto kinds = InboxLayout::kinds(entries, InboxTab::all);
  ASSERT_EQ(kinds.size(), 4u);
  EXPECT_EQ(kinds[0], (VornKit::InboxKind{"Claude Code", "claude", 2}));
  EXPECT_EQ(kinds[1].name, "Codex");
  EXPECT_EQ(kinds[2].name, "Mistral Vibe");
  EXPECT_EQ(kinds[3].name, "My Tool");
  EXPECT_TRUE(InboxLayout::showsFilter(kinds));
  EXPECT_EQ(InboxLayout::count(entries, InboxTab::cloud), 0);
  // Space around the kind is trimmed, and an empty kind still gets a name to show.
  EXPECT_EQ(InboxScope::kindName(" OpenCode\t"), "OpenCode");
  EXPECT_EQ(InboxScope::kindName(""), "Agent");
  EXPECT_EQ(InboxScope::kindName("gemini"), "Gemini CLI");
}

TEST(InboxLayoutTest, GroupsOfEntriesAndRecaps) {
  auto e = [](const std::string& reported, bool needs = false, bool reply = false) {
    Json j = entry("x", reported);
    j["needs_you"] = needs;
    if (reply) j["waiting_reply"] = {{"question", "Which?"}, {"choices", Json::array()}, {"from", "words"}};
    return decoded(j);
  };
  struct Case {
    VornShared::Entry entry;
    bool ready;
    InboxGroup group;
  };
  // Needing the person wins over working and ready. Working wins over a waiting reply and over
  // ready. The ready flag lifts both done and blocked; without it done stays done, and unknown
  // falls to idle.
  const Case cases[] = {
      {e("working", true), true, InboxGroup::needsYou},
      {e("idle", false, true), false, InboxGroup::waitingReply},
      {e("working", false, true), true, InboxGroup::working},
      {e("done"), true, InboxGroup::ready},
      {e("done"), false, InboxGroup::done},
      {e("blocked"), true, InboxGroup::ready},
      {e("unknown"), false, InboxGroup::idle},
  };
  for (const auto& c : cases) EXPECT_EQ(VornKit::groupOf(c.entry, c.ready), c.group);
  // A recap takes no ready flag: a waiting git step, here a push, is what makes it ready.
  EXPECT_EQ(VornKit::groupOf(recap("t", "a", TaskRecap::State::done, "push")), InboxGroup::ready);
  auto failed = recap("t", "a", TaskRecap::State::done, "push");
  // Failure outweighs the waiting push, so the recap goes back to done.
  failed.failed = true;
  EXPECT_EQ(VornKit::groupOf(failed), InboxGroup::done);
  EXPECT_EQ(VornKit::groupOf(recap("t", "a", TaskRecap::State::needsYou)), InboxGroup::needsYou);
}

TEST(InboxLayoutTest, QuietFromTheQuietDateOrTheWait) {
  auto now = *VornShared::dateFromText("2026-12-17T12:00:00Z");
  auto idle = [](std::uint64_t waited) {
    Json j = entry("x");
    j["waited_ms"] = waited;
    return decoded(j);
  };
  // The limit is 3,600,000 ms, one hour, and is inclusive: a single millisecond less isn't long
  // quiet.
  EXPECT_TRUE(InboxLayout::isLongQuiet(idle(3600000), now));
  EXPECT_FALSE(InboxLayout::isLongQuiet(idle(3599999), now));
  auto later = idle(0);
  // A quiet date ahead of now would give minus five minutes; the result is held at 0 instead.
  later.quietSince = now + std::chrono::minutes(5);
  EXPECT_EQ(InboxLayout::quietFor(later, now), 0);
  EXPECT_EQ(InboxLayout::quietLine(1), "1 idle for over an hour");
  EXPECT_EQ(InboxLayout::quietLine(0), "0 idle for over an hour");
}

// A group is made again from its raw value, and from nothing else.
TEST(InboxLayoutTest, GroupsFromTheirRawValues) {
  // Going through inboxGroups covers a group added to that list with no change here.
  for (auto group : VornKit::inboxGroups) EXPECT_EQ(VornKit::inboxGroup(VornKit::rawValue(group)), group);
  EXPECT_EQ(VornKit::inboxGroup("waitingReply"), InboxGroup::waitingReply);
  // The match is exact: another case, an underscore, a trailing space or just the start of a real
  // name each give nothing.
  for (const char* other : {"", "NeedsYou", "needs_you", "needsYou ", "waiting"})
    EXPECT_EQ(VornKit::inboxGroup(other), std::nullopt) << other;
}

TEST(InboxLayoutTest, SectionsInGroupOrderWithQuietIdleAgentsFolded) {
  auto now = *VornShared::dateFromText("2026-12-17T12:00:00Z");
  Json quiet = entry("q");
  // Two hours, past the one-hour limit, so this idle entry is folded away.
  quiet["waited_ms"] = 7200000;
  Json readyAgent = entry("r", "done");
  std::vector<VornShared::Entry> entries{decoded(quiet), decoded(entry("w", "working")), decoded(asking("n")),
                                         decoded(readyAgent)};
  // r is passed as ready, which lifts it from done to ready. The recap has no git step waiting, so
  // it stays in done.
  auto sections = InboxLayout::sections(entries, {recap("t1", "gone", TaskRecap::State::done)}, {"r"}, now);
  // Nothing waits for a reply, and a group with nothing in it gives no section.
  ASSERT_EQ(sections.size(), 5u);
  EXPECT_EQ(sections[0].group, InboxGroup::needsYou);
  EXPECT_EQ(sections[1].group, InboxGroup::ready);
  EXPECT_EQ(panes(sections[1].entries), std::vector<std::string>{"r"});
  EXPECT_EQ(sections[2].group, InboxGroup::working);
  EXPECT_EQ(sections[3].group, InboxGroup::done);
  EXPECT_EQ(sections[3].recaps.size(), 1u);
  EXPECT_EQ(sections[4].group, InboxGroup::idle);
  EXPECT_TRUE(sections[4].entries.empty()) << "a section of quiet entries only is kept";
  EXPECT_EQ(panes(sections[4].quiet), std::vector<std::string>{"q"});
  // The label counts folded entries too: 0 open and 1 quiet make 1.
  EXPECT_EQ(InboxLayout::label(sections[4]), "Idle · 1");
}

class InboxShownTest : public ::testing::Test, public ModelWorld {};

TEST_F(InboxShownTest, TheArrangementOfTheModel) {
  Json conducted = entry("c1", "working");
  conducted["conductor"] = {{"run", "run1"}, {"goal", "g"}, {"part", 1}, {"of", 2}};
  Json unknownRun = entry("c2", "working");
  unknownRun["conductor"] = {{"run", "other"}, {"goal", "g"}, {"part", 1}, {"of", 2}};
  Json quiet = entry("q");
  quiet["waited_ms"] = 7200000;
  list(Json::array({conducted, unknownRun, quiet, asking("n"), entry("r", "idle")}));
  // Only run1 is known, so c1 is set apart as conducted and comes first, while c2, whose run is
  // "other", stays among the working rows.
  model->tasksModel().conductor.set({{"run1"}});
  // The agent of t1 is listed, so that recap goes with r. No entry has the agent of t2 and t3,
  // which leaves those two as lone recaps.
  model->tasksModel().tasks.set({recap("t1", "r", TaskRecap::State::done, "commit"),
                                 recap("t2", "gone", TaskRecap::State::working),
                                 recap("t3", "gone", TaskRecap::State::done)});
  auto now = clock->wall();
  auto shown = model->inboxModel().inboxShown({InboxTab::all, std::nullopt}, false, now);
  EXPECT_EQ(panes(shown.conducted), std::vector<std::string>{"c1"});
  // r reported idle, yet it stands before the working c2: the commit waiting in its recap makes it
  // ready.
  EXPECT_EQ(panes(shown.order), (std::vector<std::string>{"c1", "n", "r", "c2"}));
  // The second argument unfolds the quiet entries, so q now joins the order, last because its
  // group is.
  auto withQuiet = model->inboxModel().inboxShown({InboxTab::all, std::nullopt}, true, now);
  EXPECT_EQ(panes(withQuiet.order), (std::vector<std::string>{"c1", "n", "r", "c2", "q"}));
  EXPECT_EQ(model->inboxModel().loneRecaps().size(), 2u);
  // t3 was stored after t2, so lone recaps come back in the reverse of the stored order.
  EXPECT_EQ(model->inboxModel().loneRecaps()[0].taskId, "t3") << "newest first";
  EXPECT_EQ(model->inboxModel().recaps(*shownEntry("r")).at(0).taskId, "t1");

  auto filtered = model->inboxModel().inboxShown({InboxTab::all, "Codex"}, false, now);
  EXPECT_EQ(panes(filtered.order), std::vector<std::string>{"n"}) << "what needs the person, and no recaps";
}

TEST_F(InboxShownTest, TheWindowsSelection) {
  list(Json::array({entry("a"), asking("b"), asking("c")}));
  auto rows = model->inboxModel().rows();
  // With no rows there is nothing to step to, and the selection isn't marked as chosen either.
  model->inboxModel().move(1, {});
  EXPECT_FALSE(model->inboxModel().selectionChosen.get());
  model->inboxModel().move(-1, rows);
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:a");
  model->inboxModel().move(-1, rows);
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:a");
  // Nine steps from the first of three rows stop at the last one.
  model->inboxModel().move(9, rows);
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:c");

  model->inboxModel().answer(*shownEntry("b"), 1, std::nullopt, std::nullopt);
  model->inboxModel().selection.set("yours:gone");
  // The selected id is in none of the rows, so a new one is picked: the first that waits with no
  // answer held, which passes over both a and b.
  model->inboxModel().keepSelection(rows);
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:c") << "b's answer is held";
  EXPECT_FALSE(model->inboxModel().selectionChosen.get());
  model->inboxModel().select(*shownEntry("a"));
  model->inboxModel().inboxOpened(rows);
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:a") << "a chosen selection survives the opening";
  // With the mark off, opening is free to pick again, and leaves a, which asks nothing, for c.
  model->inboxModel().selectionChosen.set(false);
  model->inboxModel().inboxOpened(rows);
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:c");

  model->inboxModel().notice.set("x");
  model->inboxModel().dismissNotice();
  EXPECT_FALSE(model->inboxModel().notice.get());
  EXPECT_FALSE(model->inboxModel().usedCloud());
  auto store = defaults();
  ASSERT_TRUE(store.set("vorn.cloudRoom", "room"));
  EXPECT_TRUE(model->inboxModel().usedCloud());
  // Each sign of cloud use is taken away again, so that the next one is tested on its own.
  ASSERT_TRUE(store.removeObject("vorn.cloudRoom"));
  EXPECT_FALSE(model->inboxModel().usedCloud());

  // A welcome begun, or a status read, is the cloud used too.
  VornKit::CloudWelcome welcome;
  welcome.begin();
  welcome.save(&store);
  EXPECT_TRUE(model->inboxModel().usedCloud());
  ASSERT_TRUE(store.removeObject(VornKit::CloudWelcome::key));
  // A default status is enough: that one was read counts, whatever it says.
  model->cloud.set(VornKit::CloudStatus{});
  EXPECT_TRUE(model->inboxModel().usedCloud());
}

}  // namespace
}  // namespace VornKitTest
