// The keeper's decisions on what a pass read: no hands, no cloud side, no
// thread; time is the number handed in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/env/env.h"
#include "cloud/marks/marks.h"
#include "full_disk.h"
#include "process/process.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
namespace marks = cloud::marks;
using marks::Act;
using marks::Job;
using marks::Keeper;
using marks::Look;
using marks::Mark;
using marks::State;
using Json = nlohmann::json;
using snapshot_test::read;
using snapshot_test::TempDir;
using snapshot_test::write;

// An entry that may be marked as it stands: a claude agent of origin "yours" with a folder and a
// pane. Tests change one thing at a time from here.
Json entry(const std::string& target, const std::string& reported = "working", bool needs_you = false) {
  return {{"target", target},  {"reported", reported}, {"needs_you", needs_you}, {"kind", "claude"},
          {"origin", "yours"}, {"cwd", "/p/api"},      {"pane_id", "%1"},        {"title", "Fix the login"}};
}

Json inbox(std::vector<Json> entries) { return {{"entries", entries}}; }

// Works on a copy of the entry. Keys in the patch replace those of the same name or are added, and
// the rest stay.
Json with(Json e, const Json& patch) {
  e.update(patch);
  return e;
}

// A mark whose folder has already been sent, with change set number 0 made from it. Every time in
// it is 1000, so the intervals in the tests below count from there. Marks made without a slot
// argument share "slot1", which matters wherever slots are freed or change sets are made.
Mark ready(const std::string& id, const std::string& target, const std::string& slot = "slot1") {
  Mark m;
  m.mark_id = id;
  m.target = target;
  m.kind = "claude";
  m.folder = "/p/api";
  m.slot = slot;
  m.project = "api";
  m.state = State::ready;
  m.marked_at = 1000;
  m.looked_at = 1000;
  m.sent = marks::SentRef{"send-" + id, 1000, "c0"};
  m.base = marks::SendBase{transfer::archive::Kind::git, "c0", {}};
  m.changes = marks::Changes{0, 1000, 0, nullptr, "fp0"};
  return m;
}

// Stands in for what place_of would read from disk, so marking needs no repository. Its base is
// the same as the one in ready().
marks::Place place(const std::string& folder, std::optional<std::string> subdir = std::nullopt) {
  return {folder, std::move(subdir), marks::SendBase{transfer::archive::Kind::git, "c0", {}}};
}

// Picks the jobs of one type, in their order. A pass can give several kinds at once, such as a
// plan beside a change set, and most tests look at one kind.
template <class T>
std::vector<T> all_of(const std::vector<Job>& jobs) {
  std::vector<T> out;
  for (const auto& j : jobs)
    if (const auto* t = std::get_if<T>(&j)) out.push_back(*t);
  return out;
}

// The same for the acts of a pass.
template <class T>
std::vector<T> all_of(const std::vector<Act>& acts) {
  std::vector<T> out;
  for (const auto& a : acts)
    if (const auto* t = std::get_if<T>(&a)) out.push_back(*t);
  return out;
}

// Gives each test its own folder, an empty environment and a keeper on a file that doesn't exist
// yet. The order of the members matters: file is built from dir, and keeper from file and env.
class KeeperTest : public testing::Test {
 protected:
  TempDir dir;
  env::Fixed env;
  fs::path file = dir / "cloud-marks.json";
  Keeper keeper{file, env};

  // Paired, connected, a device id, the given inbox.
  Look look(Json in) {
    Look l;
    l.inbox = std::move(in);
    l.paired = true;
    l.connected = true;
    l.device_id = "dev1";
    // Far below the limit, so the gate is ok unless a test sets other hours.
    l.hours = {{"used", 1}, {"limit", 300}};
    l.mac_name = "Ada's Mac";
    return l;
  }
  // The book as saved equals the book in memory.
  void saved() { EXPECT_EQ(read(file), keeper.book.text()); }
};

// needs_you comes before what was reported, so an agent that reports working but needs an answer
// is waiting. Values of the wrong type count as absent, which leaves idle.
TEST(MarksReading, WhatAnAgentIsDoing) {
  struct Case {
    Json entry;
    marks::Doing doing;
    const char* word;
  } cases[] = {
      {{{"needs_you", true}, {"reported", "working"}}, marks::Doing::waiting, "waiting"},
      {{{"needs_you", false}, {"reported", "working"}}, marks::Doing::working, "working"},
      {{{"reported", "done"}}, marks::Doing::done, "done"},
      {{{"reported", "idle"}}, marks::Doing::idle, "idle"},
      {{{"needs_you", "yes"}, {"reported", 3}}, marks::Doing::idle, "idle"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(marks::doing_of(&c.entry), c.doing) << c.entry;
    EXPECT_EQ(marks::plan_word(c.doing), c.word) << c.entry;
  }
  // No entry at all means gone. The plan has no word of its own for that and says idle.
  EXPECT_EQ(marks::doing_of(nullptr), marks::Doing::gone);
  EXPECT_EQ(marks::plan_word(marks::Doing::gone), "idle");

  // The first "ada" belongs to the cloud machine and the second entry's target isn't text, so both
  // are passed over and the entry with n = 2 is found.
  auto in = inbox({{{"target", "ada"}, {"host", "cloud"}, {"n", 1}}, {{"target", 7}}, {{"target", "ada"}, {"n", 2}}});
  ASSERT_NE(marks::entry_of(in, "ada"), nullptr);
  EXPECT_EQ((*marks::entry_of(in, "ada"))["n"], 2);
  EXPECT_EQ(marks::entry_of(in, "bob"), nullptr);
  // An inbox without a list of entries gives no entry and no failure.
  EXPECT_EQ(marks::entry_of(Json::object(), "ada"), nullptr);
  EXPECT_EQ(marks::entry_of(Json{{"entries", 3}}, "ada"), nullptr);
}

// The limit is 300 when none is given: 299.5 is ok and 300 is over, so reaching the limit is
// enough. Over comes before a warning, a limit of -1 never stops anything (900 is ok), and a warn
// that isn't a boolean is ignored.
TEST(MarksReading, TheHoursGate) {
  struct Case {
    const char* hours;
    marks::Gate gate;
  } cases[] = {
      {R"({"used": 299.5})", marks::Gate::ok},
      {R"({"used": 300})", marks::Gate::over},
      {R"({"used": 10, "limit": 0})", marks::Gate::ok},
      {R"({"used": 5, "limit": 5, "warn": true})", marks::Gate::over},
      {R"({"used": 1, "warn": true})", marks::Gate::warn},
      {R"({"used": "lots", "warn": 1})", marks::Gate::ok},
      {R"({"used": 900, "limit": -1})", marks::Gate::ok},
      {"null", marks::Gate::ok},
      {R"({"used": 4, "limit": 3.5})", marks::Gate::over},
  };
  for (const auto& c : cases) EXPECT_EQ(marks::gate(Json::parse(c.hours)), c.gate) << c.hours;
  EXPECT_EQ(marks::word(marks::Gate::over), "over");
  EXPECT_EQ(marks::word(marks::Gate::warn), "warn");
  EXPECT_EQ(marks::word(marks::Gate::ok), "ok");
}

// The why changes the words of "not_moved" only; "brought_back" ignores it. A missing why reads
// like "failed", and an unknown kind gives that same sentence whatever its why is.
TEST(MarksReading, NoticeAndBackWords) {
  struct Case {
    const char* kind;
    std::optional<std::string> why;
    const char* words;
  } cases[] = {
      {"moved", std::nullopt, "ada moved to Di duver."},
      {"capped", std::nullopt, "ada stopped after 6 hours on Di duver."},
      {"brought_back", "x", "ada is back on this Mac."},
      {"over_hours", std::nullopt,
       "Nothing moves to Di duver by itself any more: it has used its 300 hours this month. \"I'm leaving\" still "
       "works."},
      {"not_moved", "no_plan", "ada stayed on this Mac: Di duver didn't know which agents to start."},
      {"not_moved", "no_answer", "ada stayed on this Mac: Di duver didn't answer."},
      {"not_moved", "over_hours", "ada stayed on this Mac: Di duver has used its 300 hours this month."},
      {"not_moved", "no_project", "ada stayed on this Mac: its project hadn't reached Di duver yet."},
      {"not_moved", "not_signed_in", "ada stayed on this Mac: its agent isn't signed in on Di duver."},
      {"not_moved", "changed_on_cloud",
       "ada stayed on this Mac: its project on Di duver has changes of its own. Bring them back first."},
      {"not_moved", "failed", "ada stayed on this Mac: it couldn't start on Di duver."},
      {"not_moved", std::nullopt, "ada stayed on this Mac: it couldn't start on Di duver."},
      {"odd", "no_plan", "ada stayed on this Mac: it couldn't start on Di duver."},
  };
  for (const auto& c : cases) EXPECT_EQ(marks::notice_words(c.kind, "ada", c.why), c.words) << c.kind;

  const std::string intro = "While this Mac was off, this task carried on on Di duver. ";
  // Both a branch and a folder are given here, and the branch wins.
  EXPECT_EQ(
      marks::back_words("vorn/ada", "/p/x"),
      intro + "Its work is now on the branch vorn/ada, not in your working copy. Look at it before you carry on.");
  EXPECT_EQ(marks::back_words(std::nullopt, "/p/x"),
            intro + "Its work is now in the folder /p/x, not in yours. Look at it before you carry on.");
  EXPECT_EQ(marks::back_words(std::nullopt, std::nullopt), intro + "Look at its work before you carry on.");
  // Words from the cloud machine reach a terminal: no codes, no line that would submit.
  EXPECT_EQ(marks::back_words(std::nullopt, "/p/\x1b[31mx\ny\x7f\t"),
            intro + "Its work is now in the folder /p/[31mxy, not in yours. Look at it before you carry on.");
}

// Each case spoils one condition of an agent that could otherwise be marked, and all of them get
// the same error. The place is a good one except in the last case, so the refusals before it come
// from the inbox entry.
TEST_F(KeeperTest, MarkingRefusesWhatCantMove) {
  auto agent = entry("ada");
  struct Case {
    const char* what;
    std::string target;
    Json in;
    std::optional<marks::Place> where;
  } cases[] = {
      {"no entry", "ada", inbox({}), place("/p/api")},
      {"another kind", "ada", inbox({with(agent, {{"kind", "opencode"}})}), place("/p/api")},
      {"running elsewhere", "ada", inbox({with(agent, {{"origin", "elsewhere"}})}), place("/p/api")},
      {"on the cloud machine", "cloud:ada", inbox({with(agent, {{"target", "cloud:ada"}})}), place("/p/api")},
      {"an entry of the cloud machine", "ada", inbox({with(agent, {{"host", "cloud"}})}), place("/p/api")},
      {"no working folder", "ada", inbox({with(agent, {{"cwd", ""}})}), place("/p/api")},
      {"a folder that wasn't read", "ada", inbox({agent}), std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = keeper.mark(c.in, c.target, true, 5000, c.where);
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error(),
              marks::CallError("not_markable",
                               "Only Claude Code and Codex agents in Vorn's terminals can keep going on Di duver."))
        << c.what;
  }
  // A refusal leaves no trace: no mark, no file, and nothing for a later pass to tell the cloud
  // side.
  EXPECT_TRUE(keeper.book.marks.empty());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(keeper.dirty);
}

TEST_F(KeeperTest, MarkingSendsAFolderOnceAndSharesItsSlot) {
  // bob works in a folder below ada's. What joins them is the place passed in later, whose folder
  // is /p/api for both.
  auto in = inbox({entry("ada"), with(entry("bob"), {{"kind", "codex"}, {"cwd", "/p/api/web"}})});
  auto first = keeper.mark(in, "ada", true, 5000, place("/p/api"));
  ASSERT_TRUE(first);
  ASSERT_EQ(keeper.book.marks.size(), 1u);
  // A copy, as later marks make the vector grow and could move its elements.
  const Mark ada = keeper.book.marks[0];
  // The mark and the slot each get an id of their own, since several marks can share one slot.
  EXPECT_EQ(ada.mark_id.size(), 32u);
  EXPECT_EQ(ada.slot.size(), 32u);
  EXPECT_NE(ada.mark_id, ada.slot);
  EXPECT_EQ(ada.state, State::sending);
  EXPECT_EQ(ada.pane_id, "%1");
  EXPECT_EQ(ada.marked_at, 5000);
  EXPECT_EQ(ada.looked_at, 5000);
  EXPECT_EQ(first->answer, ada.shown());
  // One send for the folder, tied to the mark that started it.
  EXPECT_EQ(first->jobs, (std::vector<Job>{marks::job::Send{ada.mark_id, "/p/api"}}));
  EXPECT_TRUE(keeper.dirty);
  saved();

  // Asking again answers the same mark and sends nothing.
  auto again = keeper.mark(in, "ada", true, 5010, place("/p/api"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->answer, ada.shown());
  EXPECT_TRUE(again->jobs.empty());

  // A second agent of the folder, while the first is still sending.
  auto second = keeper.mark(in, "bob", true, 5020, place("/p/api", "web"));
  ASSERT_TRUE(second);
  // The folder is already on its way for ada, so bob takes over her slot and her state and starts
  // no send.
  EXPECT_TRUE(second->jobs.empty());
  const Mark bob = keeper.book.marks[1];
  EXPECT_EQ(bob.slot, ada.slot);
  EXPECT_EQ(bob.state, State::sending);
  EXPECT_EQ(bob.kind, "codex");
  EXPECT_EQ(bob.subdir, "web");

  // Once the folder is there, a third one starts ready with its project.
  keeper.book.marks[0].state = State::ready;
  // Sets by hand what a pass records when a send is done.
  keeper.book.marks[0].project = "api";
  auto third = keeper.mark(inbox({entry("cy")}), "cy", true, 5030, place("/p/api"));
  ASSERT_TRUE(third);
  EXPECT_EQ(keeper.book.marks[2].state, State::ready);
  EXPECT_EQ(keeper.book.marks[2].project, "api");
  EXPECT_EQ(keeper.book.marks[2].slot, ada.slot);
  saved();
}

// The limit counts marks that haven't failed. Asking again for an agent whose mark failed drops
// that mark and makes a new one at the end of the book.
TEST_F(KeeperTest, EightMarksAtMostAndAFailedOneIsReplaced) {
  std::vector<Json> entries;
  for (int i = 0; i < 9; ++i) entries.push_back(entry("a" + std::to_string(i)));
  auto in = inbox(entries);
  // Each agent has a folder of its own, so no two of these marks share a slot.
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(keeper.mark(in, "a" + std::to_string(i), true, 10, place("/p/" + std::to_string(i))));
  auto ninth = keeper.mark(in, "a8", true, 10, place("/p/8"));
  ASSERT_FALSE(ninth);
  EXPECT_EQ(ninth.error(), marks::CallError("too_many_marks", "At most 8 agents can keep going on Di duver."));

  keeper.book.marks[3].state = State::failed;
  auto old_id = keeper.book.marks[3].mark_id;
  auto again = keeper.mark(in, "a3", true, 20, place("/p/3"));
  ASSERT_TRUE(again);
  // Still 8: the failed mark went before the new one was counted.
  EXPECT_EQ(keeper.book.marks.size(), 8u);
  EXPECT_EQ(keeper.book.marks.back().target, "a3");
  EXPECT_NE(keeper.book.marks.back().mark_id, old_id);
  // A new mark means a new id and a new send; nothing of the failed attempt is used again.
  EXPECT_EQ(all_of<marks::job::Send>(again->jobs).size(), 1u);
}

TEST_F(KeeperTest, UnmarkingFreesTheLastOfASlot) {
  // ada and bob share slot1, while cy has slot3 alone.
  keeper.book.marks = {ready("m1", "ada"), ready("m2", "bob"), ready("m3", "cy", "slot3")};
  // Unmarking an agent that has no mark succeeds with the usual answer and writes no file.
  auto none = keeper.mark(inbox({}), "zed", false, 10, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->answer, (Json{{"target", "zed"}, {"marked", false}}));
  EXPECT_FALSE(fs::exists(file));

  auto shared = keeper.mark(inbox({}), "ada", false, 10, std::nullopt);
  ASSERT_TRUE(shared);
  // bob's mark still needs slot1, so it isn't freed yet.
  EXPECT_TRUE(shared->jobs.empty());
  auto last = keeper.mark(inbox({}), "bob", false, 10, std::nullopt);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->jobs, (std::vector<Job>{marks::job::Unslot{"slot1"}}));
  EXPECT_EQ(last->answer, (Json{{"target", "bob"}, {"marked", false}}));
  saved();

  // ada and bob are gone by now, so index 0 is cy. A moved mark can't be taken off, since it is
  // what leads the agent back to this Mac.
  keeper.book.marks[0].state = State::moved;
  auto moved = keeper.mark(inbox({}), "cy", false, 10, std::nullopt);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), marks::CallError("moved", "cy is on Di duver now. Bring it back to Mac to carry on here."));
  EXPECT_EQ(keeper.book.marks.size(), 1u);
}

// Works on real folders, as place_of asks git. Inside a repository the mark is for the top folder
// and keeps the path below it as subdir; a folder outside one is taken as it is.
TEST(MarksPlace, AFolderInAGitRepositoryMarksItsTop) {
  TempDir dir;
  auto repo = dir / "api";
  write(repo / "web/index.html", "<p>hi</p>");
  auto git = [&](std::vector<std::string> args) {
    // The name and email are given on the command line, so the commit doesn't depend on the git
    // settings of the machine running the test.
    args.insert(args.begin(), {"-C", repo.string(), "-c", "user.name=t", "-c", "user.email=t@t"});
    auto ran = process::run({.program = "git", .args = args});
    ASSERT_TRUE(ran && ran->success()) << (ran ? ran->err : ran.error());
  };
  git({"init", "-q"});
  git({"add", "."});
  // The base of a git folder names a commit, so there has to be one.
  git({"commit", "-qm", "one"});
  auto at = marks::place_of((repo / "web").string());
  EXPECT_EQ(at.folder, repo.string());
  EXPECT_EQ(at.subdir, "web");
  ASSERT_TRUE(at.base);
  EXPECT_EQ(at.base->kind, transfer::archive::Kind::git);
  EXPECT_TRUE(at.base->commit);

  auto top = marks::place_of(repo.string());
  EXPECT_EQ(top.folder, repo.string());
  // At the top itself subdir is unset, not an empty text.
  EXPECT_EQ(top.subdir, std::nullopt);

  auto plain = dir / "notes";
  write(plain / "a.txt", "abc");
  auto folder = marks::place_of(plain.string());
  EXPECT_EQ(folder.folder, plain.string());
  EXPECT_EQ(folder.subdir, std::nullopt);
  ASSERT_TRUE(folder.base);
  // Without git there is no commit to compare with, so the base lists the folder's files instead.
  EXPECT_EQ(folder.base->kind, transfer::archive::Kind::folder);
  ASSERT_EQ(folder.base->files.size(), 1u);
  EXPECT_EQ(folder.base->files[0].path, "a.txt");
}

// Sends are followed by job id: watched() names the jobs to ask about, and the answers come back
// in the look's transfers. A done or failed phase changes the mark's state, and any other phase
// leaves it sending.
TEST_F(KeeperTest, APassWatchesSends) {
  auto sending = [](const std::string& id) {
    Mark m = ready(id, id);
    m.state = State::sending;
    // The project is known only once the send is done, so a sending mark has none.
    m.project.reset();
    return m;
  };
  keeper.book.marks = {sending("m1"), sending("m2"), sending("m3"), sending("m4")};
  // This mark has no job yet, so there is nothing to watch and its state can't change.
  keeper.book.marks[3].sent.reset();
  EXPECT_EQ(keeper.watched(), (std::vector<std::string>{"send-m1", "send-m2", "send-m3"}));
  auto l = look(inbox({entry("m1"), entry("m2"), entry("m3"), entry("m4")}));
  l.transfers["send-m1"] = {{"phase", "done"}, {"result", {{"project", "api-2"}}}};
  l.transfers["send-m2"] = {{"phase", "failed"}, {"error", {{"code", "too_big"}, {"message", "Too big."}}}};
  l.transfers["send-m3"] = {{"phase", "uploading"}};
  keeper.tick(l, 7000);
  const auto& m = keeper.book.marks;
  EXPECT_EQ(m[0].state, State::ready);
  // The name comes from the result of the send and needn't be the folder's own name.
  EXPECT_EQ(m[0].project, "api-2");
  // The interval to the first change set counts from the moment the folder arrived.
  EXPECT_EQ(m[0].looked_at, 7000);
  EXPECT_EQ(m[1].state, State::failed);
  EXPECT_EQ(m[1].error, (Json{{"code", "too_big"}, {"message", "Too big."}}));
  EXPECT_EQ(m[2].state, State::sending);
  EXPECT_EQ(m[3].state, State::sending);
  saved();
}

TEST_F(KeeperTest, AnAgentGoneTwoMinutesLosesItsMark) {
  keeper.book.marks = {ready("m1", "ada"), ready("m2", "bob"), ready("m3", "cy", "slot3")};
  // A held mark that is moving is expected to lose its agent here, so its absence isn't counted.
  keeper.book.marks[2].held = marks::Held{10, "button"};
  keeper.book.marks[2].state = State::moving;
  auto empty = look(inbox({}));
  // The first pass that misses the agents only notes the time. At 1119 they have been gone for 119
  // s and stay; at 1120 the two minutes are full and the marks go.
  keeper.tick(empty, 1000);
  EXPECT_EQ(keeper.book.marks[0].gone_since, 1000);
  EXPECT_EQ(keeper.book.marks[2].gone_since, std::nullopt);
  EXPECT_EQ(keeper.tick(empty, 1119).jobs, std::vector<Job>{});
  EXPECT_EQ(keeper.book.marks.size(), 3u);
  auto removed = keeper.tick(empty, 1120);
  ASSERT_EQ(keeper.book.marks.size(), 1u);
  EXPECT_EQ(keeper.book.marks[0].mark_id, "m3");
  // Two marks of one slot gone in one pass free it once.
  EXPECT_EQ(all_of<marks::job::Unslot>(removed.jobs), (std::vector<marks::job::Unslot>{{"slot1"}}));
  saved();
}

TEST_F(KeeperTest, APassThatCouldntReadTheInboxCountsNoAgentAsGone) {
  keeper.book.marks = {ready("m1", "ada")};
  auto unread = look(inbox({}));
  // An unset inbox means it couldn't be read, which differs from one that was read and is empty.
  unread.inbox.reset();
  // These passes span 4000 s, far more than the 120 s after which a missing agent loses its mark.
  for (int64_t now : {1000, 1200, 5000}) {
    auto pass = keeper.tick(unread, now);
    EXPECT_TRUE(pass.jobs.empty()) << now;
    EXPECT_TRUE(pass.acts.empty()) << now;
  }
  ASSERT_EQ(keeper.book.marks.size(), 1u);
  EXPECT_EQ(keeper.book.marks[0].gone_since, std::nullopt);
  // A read inbox that lacks it starts the count.
  keeper.tick(look(inbox({})), 5002);
  EXPECT_EQ(keeper.book.marks[0].gone_since, 5002);
}

// The interval can be set in the environment as a whole number above zero, with or without a plus
// sign. Anything else, such as "0", "-5" or "12s", gives the 600 s it has when unset.
TEST_F(KeeperTest, AWorkingMarkGetsAChangeSetEveryInterval) {
  struct Case {
    std::optional<std::string> every;
    int64_t interval;
  } cases[] = {{std::nullopt, 600}, {"30", 30},   {"+45", 45},  {"0", 600},
               {"-5", 600},         {"ten", 600}, {"12s", 600}, {"", 600}};
  for (const auto& c : cases) {
    env::Fixed given;
    if (c.every) given.set("VORN_CLOUD_CHANGES_EVERY_S", *c.every);
    TempDir here;
    Keeper k(here / "cloud-marks.json", given);
    k.book.marks = {ready("m1", "ada")};
    k.watching = false;
    auto l = look(inbox({entry("ada", "working")}));
    // The mark was last looked at at 1000. This pass comes one second early, and it is also the
    // one that sees the agent working.
    EXPECT_TRUE(all_of<marks::ChangesJob>(k.tick(l, 1000 + c.interval - 1).jobs).empty());
    auto due = all_of<marks::ChangesJob>(k.tick(l, 1000 + c.interval).jobs);
    ASSERT_EQ(due.size(), 1u) << c.interval;
    // The number is one more than that of the last change set, 0 + 1, and the last fingerprint
    // goes along with the job. The final false says it isn't a refresh.
    EXPECT_EQ(due[0], (marks::ChangesJob{"m1", "/p/api", *k.book.marks[0].base, "slot1", "api", "fp0", 1, false}));
    // The next interval counts from when the job is handed out, not from when it ends.
    EXPECT_EQ(k.book.marks[0].looked_at, 1000 + c.interval);
    // Marks whose change set is being made are listed here until changes_done takes them off.
    EXPECT_EQ(k.changing, std::vector<std::string>{"m1"});
    // While it runs no second one starts.
    EXPECT_TRUE(all_of<marks::ChangesJob>(k.tick(l, 1000 + 5 * c.interval).jobs).empty());
  }
}

// Marks of one slot share one folder on the cloud side, so one change set serves them all. The job
// names the first mark, and its result is recorded on every mark of that slot.
TEST_F(KeeperTest, ChangeSetsServeASlotOnceAndRecordOnEveryMarkOfIt) {
  keeper.book.marks = {ready("m1", "ada"), ready("m2", "bob"), ready("m3", "cy", "slot3")};
  keeper.book.marks[1].changes->fingerprint = "fp-bob";
  auto l = look(inbox({entry("ada"), entry("bob"), entry("cy", "idle")}));
  // This pass notes that ada and bob worked after they were last looked at. At 1700 more than 600
  // s have gone by since 1000, so the change set is due.
  keeper.tick(l, 1100);
  auto jobs = all_of<marks::ChangesJob>(keeper.tick(l, 1700).jobs);
  ASSERT_EQ(jobs.size(), 1u) << "cy didn't work, bob shares ada's slot";
  EXPECT_EQ(jobs[0].mark_id, "m1");

  keeper.changes_done(jobs[0], marks::Made{"fp1", 4096}, 1710);
  EXPECT_TRUE(keeper.changing.empty());
  for (size_t i : {0u, 1u})
    EXPECT_EQ(keeper.book.marks[i].changes, (marks::Changes{1, 1710, 4096, nullptr, "fp1"})) << i;
  // cy's mark has another slot, so the result doesn't touch it.
  EXPECT_EQ(keeper.book.marks[2].changes, (marks::Changes{0, 1000, 0, nullptr, "fp0"}));
  saved();

  keeper.book.marks[1].changes.reset();
  // A failure keeps the number, time, size and fingerprint of the last good change set and only
  // adds the error. A mark that had none gets zeros with the error.
  keeper.changes_done(jobs[0], std::unexpected(marks::CallError("too_big", "Too big.")), 1720);
  EXPECT_EQ(keeper.book.marks[0].changes,
            (marks::Changes{1, 1710, 4096, Json{{"code", "too_big"}, {"message", "Too big."}}, "fp1"}));
  EXPECT_EQ(keeper.book.marks[1].changes,
            (marks::Changes{0, 0, 0, Json{{"code", "too_big"}, {"message", "Too big."}}, std::nullopt}));

  keeper.book.marks[1].changes.reset();
  keeper.dirty = false;
  // An empty result isn't an error and brings no new change set. The mark still gets an empty
  // record, which is saved, but dirty stays false.
  keeper.changes_done(jobs[0], std::optional<marks::Made>(), 1730);
  EXPECT_EQ(keeper.book.marks[1].changes, marks::Changes{});
  EXPECT_FALSE(keeper.dirty);
  saved();
}

TEST_F(KeeperTest, ALeavingCandidateWithATwentyHourOldChangeSetIsRefreshed) {
  keeper.book.marks = {ready("m1", "ada"), ready("m2", "bob", "slot2")};
  keeper.book.marks[0].worked_at = 900;  // before it was last looked at: not due
  // ada is idle but needs an answer, so she counts as waiting and would leave. bob is just idle.
  auto l = look(inbox({entry("ada", "idle", true), entry("bob", "idle")}));
  // Twenty hours are 72,000 s, counted from the change set made at 1000. One second less gives
  // nothing.
  EXPECT_TRUE(all_of<marks::ChangesJob>(keeper.tick(l, 1000 + 71'999).jobs).empty());
  auto jobs = all_of<marks::ChangesJob>(keeper.tick(l, 1000 + 72'000).jobs);
  ASSERT_EQ(jobs.size(), 1u) << "bob is idle, so it wouldn't leave";
  EXPECT_EQ(jobs[0].mark_id, "m1");
  // Marked as a refresh, since it comes from the age of the change set and not from new work.
  EXPECT_TRUE(jobs[0].refresh);
}

TEST_F(KeeperTest, ThePlanFollowsItsKeyAtMostEveryThirtySeconds) {
  keeper.book.marks = {ready("m1", "ada")};
  auto l = look(inbox({entry("ada", "idle")}));
  // Each call runs a whole pass and changes the keeper, so the order of the calls counts.
  auto plans = [&](int64_t now) { return all_of<marks::job::Plan>(keeper.tick(l, now).jobs); };
  auto first = plans(2000);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].plan["mac"], (Json{{"device_id", "dev1"}, {"name", "Ada's Mac"}}));
  // Nothing the plan depends on has changed, so no new one is made.
  EXPECT_TRUE(plans(2001).empty());
  // Working instead of idle changes the key. The last plan was made at 2000, so the change waits
  // until 2030.
  l.inbox = inbox({entry("ada", "working")});
  EXPECT_TRUE(plans(2029).empty());
  EXPECT_EQ(plans(2030).size(), 1u);
  EXPECT_TRUE(plans(3000).empty());

  // A plan that didn't go is made again, no sooner than 30 s after the last.
  testing::internal::CaptureStderr();
  keeper.plan_done(std::unexpected(marks::CallError("io_failed", "No room.")), 3001);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cloud marks: the plan didn't go (No room.)\n");
  EXPECT_EQ(plans(3002).size(), 1u);
  keeper.plan_done({}, 3003);
  // The time of sending is set by plan_done when the plan went, not when the job was handed out.
  EXPECT_EQ(keeper.plan_sent_at, 3003);

  // Without a device id the plan waits.
  l.inbox = inbox({entry("ada", "idle")});
  l.device_id.reset();
  EXPECT_TRUE(plans(4000).empty());
  // The change stays noted while the plan can't be made, so the pass at 4001 makes it as soon as
  // the id is back.
  EXPECT_TRUE(keeper.dirty);
  l.device_id = "dev1";
  EXPECT_EQ(plans(4001).size(), 1u);

  // The last mark gone frees the plan's slot once.
  keeper.book.marks.clear();
  // The plan lies in a slot named after the device. With no mark left there is nothing to plan, so
  // that slot is freed, and the pass at 4100 doesn't free it again.
  EXPECT_EQ(keeper.tick(l, 4002).jobs, (std::vector<Job>{marks::job::Unslot{"plan:dev1"}}));
  EXPECT_EQ(keeper.plan_sent_at, std::nullopt);
  EXPECT_TRUE(keeper.tick(l, 4100).jobs.empty());
}

// The plan lists the agents the cloud machine could start. cy is still sending and has no project
// there, so she is left out, while bob, who is already moving, stays in.
TEST_F(KeeperTest, ThePlanDocument) {
  Mark sending = ready("m3", "cy");
  sending.state = State::sending;
  sending.project.reset();
  keeper.book.marks = {ready("m1", "ada"), ready("m2", "bob"), sending};
  keeper.book.marks[0].subdir = "web";
  keeper.book.marks[1].state = State::moving;
  auto ada = entry("ada", "working", true);
  // Of a question only the prompt and the detail go along: "other" is dropped, and the absent
  // detail becomes null.
  ada["question"] = {{"prompt", "Run it?"}, {"other", 1}};
  // Longer than the plan takes: the summary keeps 1500 of these 1600 characters.
  ada["last_said"] = std::string(1600, 'x');
  ada["task"] = {{"request", "Fix the login page"}};
  // A title that isn't text reads as "The task", which also serves as the request since bob's
  // entry has no task. His entry says working, yet the plan gives him as idle.
  auto in = inbox({ada, with(entry("bob"), {{"title", 4}})});
  auto plan = keeper.plan(in, "dev1", "Ada's Mac", 9000);
  auto want = Json::parse(R"({"v": 1, "kind": "plan", "made_at": 9000,
    "mac": {"device_id": "dev1", "name": "Ada's Mac"}, "agents": [
    {"mark_id": "m1", "kind": "claude", "project": "api", "slot": "slot1", "name": "ada", "subdir": "web",
     "state": "waiting", "since": 9000, "title": "Fix the login", "request": "Fix the login page",
     "question": {"prompt": "Run it?", "detail": null}},
    {"mark_id": "m2", "kind": "claude", "project": "api", "slot": "slot1", "name": "bob", "subdir": null,
     "state": "idle", "since": 9000, "title": "The task", "request": "The task",
     "summary": "The task: The task. The agent last said: ", "question": null}]})");
  want["agents"][0]["summary"] = "The task: Fix the login. The agent last said: " + std::string(1500, 'x');
  EXPECT_EQ(plan, want);

  // The key holds only what should cause a new plan, so the time and the last words are not in it.
  // It does list cy, so the end of her send changes the key. Titles go in as they come, even the
  // 4.
  EXPECT_EQ(keeper.plan_key(in), Json::parse(R"([["m1", "api", "ready", true, "Fix the login"],
    ["m2", "api", "moving", true, 4], ["m3", null, "sending", false, null]])"));
}

// A notice belongs to the turn from another gate to over, not to each pass that finds it over.
TEST_F(KeeperTest, AnHoursNoticeEachTimeTheGateTurnsOver) {
  keeper.book.marks = {ready("m1", "ada")};
  auto l = look(inbox({entry("ada")}));
  auto over_notices = [&] {
    return std::ranges::count_if(keeper.book.notices, [](const auto& n) { return n.kind == "over_hours"; });
  };
  // No limit is given, so 300 counts and is reached.
  l.hours = {{"used", 300}};
  keeper.tick(l, 100);
  keeper.tick(l, 102);
  EXPECT_EQ(over_notices(), 1);
  const auto& n = keeper.book.notices[0];
  // The notice is about the machine's hours and not about an agent, so it carries no mark and no
  // name.
  EXPECT_EQ(n.mark_id, std::nullopt);
  EXPECT_EQ(n.name, std::nullopt);
  EXPECT_EQ(n.at, 100);
  EXPECT_EQ(n.id.size(), 32u);
  // A warning is enough to leave the over state, so the next time over gives a second notice.
  l.hours = {{"used", 1}, {"warn", true}};
  keeper.tick(l, 104);
  EXPECT_EQ(keeper.gate, marks::Gate::warn);
  l.hours = {{"used", 301}};
  keeper.tick(l, 106);
  EXPECT_EQ(over_notices(), 2);
  saved();
}

// A pass only proposes the watch op. It counts as sent when watch_went is called, and until then
// each pass proposes it again. The ping is the other way round: proposing it is enough.
TEST_F(KeeperTest, TheWatchOpAndThePing) {
  keeper.book.marks = {ready("m1", "ada")};
  auto l = look(inbox({entry("ada", "idle")}));
  auto ops = [&](int64_t now) { return all_of<marks::act::Op>(keeper.tick(l, now).acts); };
  auto first = ops(100);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].frame, (Json{{"op", "watch"}, {"on", false}}));
  EXPECT_EQ(ops(102).size(), 1u) << "not recorded as gone: sent again";
  keeper.watch_went(false, 0, 102);
  EXPECT_TRUE(ops(104).empty());
  EXPECT_TRUE(ops(1000).empty()) << "no ping while nothing would leave";

  l.inbox = inbox({entry("ada", "working")});
  auto on = ops(1002);
  ASSERT_EQ(on.size(), 1u);
  // The op carries the watch value and the hello count that watch_went has to hand back once the
  // frame went.
  EXPECT_EQ(on[0], (marks::act::Op{{{"op", "watch"}, {"on", true}}, true, 0}));
  keeper.watch_went(true, 0, 1002);
  // The watch went at 1002, so 1061 is 59 s later and 1062 is the full minute.
  EXPECT_TRUE(ops(1061).empty());
  auto ping = ops(1062);
  ASSERT_EQ(ping.size(), 1u);
  EXPECT_EQ(ping[0].frame, (Json{{"op", "ping"}}));
  // A ping changes nothing about the watch, so there is no value to hand back.
  EXPECT_EQ(ping[0].watch, std::nullopt);
  EXPECT_TRUE(ops(1063).empty()) << "the ping counts as sent whether or not it went";

  // A reconnect (another hello) sends the watch again.
  l.hellos = 1;
  auto again = ops(1064);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0], (marks::act::Op{{{"op", "watch"}, {"on", true}}, true, 1}));
}

// After 240 s without a connection the keeper acts on its own: marks that are ready and whose
// agent works or waits become moving, and the agents are interrupted.
TEST_F(KeeperTest, FourMinutesOfflineHoldTheBusyMarks) {
  keeper.book.marks = {ready("m1", "ada"), ready("m2", "bob"), ready("m3", "cy")};
  keeper.book.marks[2].state = State::sending;
  keeper.watching = true;
  auto l = look(inbox({entry("ada", "working"), entry("bob", "idle"), entry("cy", "working")}));
  l.connected = false;
  EXPECT_TRUE(keeper.tick(l, 1000).acts.empty());
  EXPECT_EQ(keeper.offline_since, 1000);
  // What the cloud side last heard no longer counts once the connection is lost.
  EXPECT_EQ(keeper.watching, std::nullopt);
  // 1239 is 239 s after the connection was lost.
  EXPECT_TRUE(keeper.tick(l, 1239).acts.empty());
  auto held = keeper.tick(l, 1240);
  // bob is idle and cy's folder is still being sent, so ada is the only one stopped.
  EXPECT_EQ(held.acts, (std::vector<Act>{marks::act::Interrupt{"ada", true}}));
  EXPECT_EQ(keeper.book.marks[0].state, State::moving);
  EXPECT_EQ(keeper.book.marks[0].held, (marks::Held{1240, "offline"}));
  EXPECT_EQ(keeper.book.marks[1].state, State::ready);
  EXPECT_EQ(keeper.book.marks[2].state, State::sending);
  saved();

  // A reconnect in between starts the count again.
  keeper.book.marks[0] = ready("m1", "ada");
  keeper.offline_since.reset();
  keeper.tick(l, 2000);
  l.connected = true;
  keeper.tick(l, 2100);
  EXPECT_EQ(keeper.offline_since, std::nullopt);
  l.connected = false;
  // The count starts at 2200. At 2439 that makes 239 s, though more than 240 s have gone by since
  // the first loss at 2000.
  keeper.tick(l, 2200);
  EXPECT_TRUE(keeper.tick(l, 2439).acts.empty());
  EXPECT_EQ(keeper.book.marks[0].state, State::ready);

  // Not paired: nothing is counted.
  l.paired = false;
  keeper.offline_since.reset();
  keeper.tick(l, 3000);
  EXPECT_EQ(keeper.offline_since, std::nullopt);
}

// An away is the cloud machine's record of one departure: which marks it took and which it
// skipped, and why. Settling brings the marks in line with it, once for each away.
TEST_F(KeeperTest, SettlingAnAway) {
  auto moving = [](const std::string& id, int64_t held_at) {
    Mark m = ready(id, "t-" + id);
    m.state = State::moving;
    m.held = marks::Held{held_at, "goodbye"};
    return m;
  };
  // The hold times sit on both sides of what an away at 100 can answer: 160 is within 60 s of it
  // and 161 is not. m4 was never held, and m5 is set to moved below.
  keeper.book.marks = {moving("m1", 160), moving("m2", 161), moving("m3", 100), ready("m4", "t-m4"), moving("m5", 150)};
  keeper.book.marks[4].state = State::moved;
  // The first away belongs to another device and is passed over.
  std::vector<Json> aways = {{{"device_id", "other"}, {"away_id", "x"}},
                             {{"device_id", "dev1"},
                              {"away_id", "a1"},
                              {"at", 100},
                              {"state", "done"},
                              {"reason", "sleep"},
                              {"moved", {"m3", "m4", "m5"}},
                              {"skipped", {{{"mark_id", "m1"}, {"why", "no_project"}}}}}};
  std::vector<Act> acts;
  // True says that the book changed. The interrupts to make are added to acts.
  EXPECT_TRUE(keeper.settle(aways, "dev1", 5000, acts));
  const auto& m = keeper.book.marks;
  EXPECT_EQ(m[0].state, State::ready) << "held at 160, the away at 100 answers it";
  EXPECT_EQ(m[0].held, std::nullopt);
  EXPECT_EQ(m[1].state, State::moving) << "held at 161, the away is too old";
  EXPECT_EQ(m[2].state, State::moved);
  EXPECT_EQ(m[2].away, (marks::AwayRef{"a1", 100, "sleep"}));
  EXPECT_EQ(m[2].held, (marks::Held{100, "goodbye"}));
  EXPECT_EQ(m[3].state, State::moved) << "taken while the Mac was off";
  EXPECT_EQ(m[3].held, (marks::Held{5000, "came_back"}));
  EXPECT_EQ(m[4].away, std::nullopt) << "moved already";
  // m4 is the one mark taken without having been held, so its agent may still run here and is the
  // one stopped. false sets this interrupt apart from those made when holding.
  EXPECT_EQ(acts, (std::vector<Act>{marks::act::Interrupt{"t-m4", false}}));
  // One notice each for m1, m3 and m4. m2 is still open, and m5 had moved before.
  ASSERT_EQ(keeper.book.notices.size(), 3u);
  EXPECT_EQ(keeper.book.notices[0].kind, "not_moved");
  EXPECT_EQ(keeper.book.notices[0].why, "no_project");
  EXPECT_EQ(keeper.book.notices[0].message, "t-m1 stayed on this Mac: its project hadn't reached Di duver yet.");
  EXPECT_EQ(keeper.book.notices[1].message, "t-m3 moved to Di duver.");
  EXPECT_EQ(keeper.book.notices[2].name, "t-m4");
  // The id is kept so that the same away, which can turn up in later passes, isn't applied twice.
  EXPECT_EQ(keeper.book.settled, std::vector<std::string>{"a1"});
  EXPECT_TRUE(keeper.dirty);

  // The same away again changes nothing; m2 waits 600 s, then goes with no answer.
  acts.clear();
  EXPECT_FALSE(keeper.settle(aways, "dev1", 6000, acts));
  // The timer starts with the first pass that finds m2 still open and no away to settle, which is
  // 6000 and not 5000. 599 s later nothing happens yet.
  EXPECT_EQ(keeper.moving_since, 6000);
  EXPECT_FALSE(keeper.settle(aways, "dev1", 6599, acts));
  EXPECT_TRUE(keeper.settle(aways, "dev1", 6600, acts));
  EXPECT_EQ(m[1].state, State::ready);
  EXPECT_EQ(keeper.book.notices.back().why, "no_answer");
  EXPECT_EQ(keeper.moving_since, std::nullopt);
  EXPECT_TRUE(acts.empty());
}

// When the whole away was refused, that reason comes before a mark's own skip reason. Otherwise
// the skip entry with the mark's id counts. A why that isn't text, or no entry at all, gives
// "failed".
TEST_F(KeeperTest, WhyAMarkStayed) {
  struct Case {
    Json away;
    const char* why;
  } cases[] = {
      {{{"refused", "over_hours"}, {"skipped", {{{"mark_id", "m1"}, {"why", "no_plan"}}}}}, "over_hours"},
      {{{"skipped", {{{"mark_id", "m9"}, {"why", "x"}}, {{"mark_id", "m1"}, {"why", "not_signed_in"}}}}},
       "not_signed_in"},
      {{{"skipped", {{{"mark_id", "m1"}, {"why", 3}}}}}, "failed"},
      {{{"at", 1.5}}, "failed"},
  };
  for (const auto& c : cases) {
    // A keeper for each case, since settling changes the mark and remembers the away id.
    Keeper k(dir / "other.json", env);
    k.book.marks = {ready("m1", "ada")};
    k.book.marks[0].state = State::moving;
    k.book.marks[0].held = marks::Held{900, "button"};
    auto away = c.away;
    away["device_id"] = "dev1";
    away["away_id"] = "a1";
    std::vector<Act> acts;
    // None of these aways has a state or a whole number as its time, and they settle all the same.
    EXPECT_TRUE(k.settle({away}, "dev1", 1000, acts)) << c.away;
    EXPECT_EQ(k.book.marks[0].state, State::ready) << c.away;
    ASSERT_EQ(k.book.notices.size(), 1u);
    EXPECT_EQ(k.book.notices[0].why, c.why) << c.away;
  }
}

TEST_F(KeeperTest, AnAwayStillUnderWayOrMissingRunsTheTimer) {
  keeper.book.marks = {ready("m1", "ada")};
  keeper.book.marks[0].state = State::moving;
  keeper.book.marks[0].held = marks::Held{900, "button"};
  std::vector<Act> acts;
  // The away already names m1 as moved, but while its state is "taken" that isn't final and the
  // mark stays moving.
  Json taken = {{"device_id", "dev1"}, {"away_id", "a1"}, {"state", "taken"}, {"moved", {"m1"}}};
  EXPECT_FALSE(keeper.settle({taken}, "dev1", 1000, acts));
  EXPECT_EQ(keeper.book.marks[0].state, State::moving);
  // The timer started at 1000 and goes on when the away is no longer listed: 1599 is one second
  // short of the 600 s.
  EXPECT_FALSE(keeper.settle({}, "dev1", 1599, acts));
  EXPECT_TRUE(keeper.settle({}, "dev1", 1600, acts));
  EXPECT_EQ(keeper.book.marks[0].state, State::ready);
  // The mark came back because of the timer, so no away was settled.
  EXPECT_TRUE(keeper.book.settled.empty());
}

TEST_F(KeeperTest, OnlyTwentySettledAwaysAndNoticesAreKept) {
  std::vector<Act> acts;
  // One round more than is kept, so the oldest of each list, number 0, has to go.
  for (int i = 0; i < 21; ++i) {
    Json away = {{"device_id", "dev1"}, {"away_id", "a" + std::to_string(i)}};
    keeper.settle({away}, "dev1", i, acts);
    keeper.notice("moved", nullptr, std::nullopt, i);
  }
  ASSERT_EQ(keeper.book.settled.size(), 20u);
  EXPECT_EQ(keeper.book.settled.front(), "a1");
  EXPECT_EQ(keeper.book.settled.back(), "a20");
  ASSERT_EQ(keeper.book.notices.size(), 20u);
  EXPECT_EQ(keeper.book.notices.front().at, 1);
  // A notice without a mark has no name to use and speaks of "An agent".
  EXPECT_EQ(keeper.book.notices.front().message, "An agent moved to Di duver.");

  auto id = keeper.book.notices[5].id;
  EXPECT_EQ(keeper.dismiss(id), true);
  EXPECT_EQ(keeper.book.notices.size(), 19u);
  saved();
  // An id that is no longer there gives false, not an error.
  EXPECT_EQ(keeper.dismiss(id), false);
}

// bringing_back only notes the job on the mark. A later pass reads how the job went and finishes
// the return: it clears what tied the mark to the cloud machine, tells the agent where its work is
// and adds a notice.
TEST_F(KeeperTest, BringingBack) {
  TempDir repo_dir;
  keeper.book.marks = {ready("m1", "ada"), ready("m2", "bob"), ready("m3", "cy"), ready("m4", "dee")};
  for (auto& m : keeper.book.marks) {
    m.folder = repo_dir.path().string();
    m.state = State::moved;
    m.held = marks::Held{10, "goodbye"};
    m.away = marks::AwayRef{"a1", 9, ""};
  }
  keeper.bringing_back("m1", "back1");
  keeper.bringing_back("m2", "back2");
  keeper.bringing_back("m3", "back3");
  keeper.bringing_back("m4", "");
  saved();
  EXPECT_EQ(keeper.watched(), (std::vector<std::string>{"back1", "back2", "back3", ""}));
  auto l = look(inbox({entry("ada"), entry("bob"), entry("cy"), entry("dee")}));
  l.transfers["back1"] = {{"phase", "done"}, {"result", {{"branch", "vorn/ada"}, {"folder", "/p/api"}}}};
  // Git allows no ".." in a branch name, so this one isn't used and the words name the folder
  // instead.
  l.transfers["back2"] = {{"phase", "done"}, {"result", {{"branch", "bad..name"}, {"folder", "/p/x"}}}};
  l.transfers["back3"] = {{"phase", "failed"}};
  auto pass = keeper.tick(l, 3000);
  const std::string intro = "While this Mac was off, this task carried on on Di duver. ";
  EXPECT_EQ(all_of<marks::act::Type>(pass.acts),
            (std::vector<marks::act::Type>{
                {"ada", intro + "Its work is now on the branch vorn/ada, not in your working copy. Look at it before "
                                "you carry on."},
                {"bob", intro + "Its work is now in the folder /p/x, not in yours. Look at it before you carry on."}}));
  const auto& m = keeper.book.marks;
  for (size_t i : {0u, 1u}) {
    EXPECT_EQ(m[i].state, State::ready);
    EXPECT_EQ(m[i].held, std::nullopt);
    EXPECT_EQ(m[i].away, std::nullopt);
    EXPECT_EQ(m[i].back_job, std::nullopt);
    // Counts as just looked at, so the next change set is a whole interval away.
    EXPECT_EQ(m[i].looked_at, 3000);
  }
  // When the transfer failed the agent is still on the cloud machine. Only the job is cleared, so
  // that bringing it back can be asked for again.
  EXPECT_EQ(m[2].state, State::moved);
  EXPECT_EQ(m[2].back_job, std::nullopt);
  EXPECT_EQ(m[3].back_job, "");
  // Only the two agents that came back get a notice.
  ASSERT_EQ(keeper.book.notices.size(), 2u);
  EXPECT_EQ(keeper.book.notices[0].message, "ada is back on this Mac.");
  saved();
}

// An agent brought back that asks something again gets no words: their
// Enter would answer its question. It is back all the same.
TEST_F(KeeperTest, ABroughtBackAgentThatAsksIsTypedNothing) {
  TempDir repo_dir;
  keeper.book.marks = {ready("m1", "ada")};
  auto& m = keeper.book.marks[0];
  m.folder = repo_dir.path().string();
  m.state = State::moved;
  m.held = marks::Held{10, "goodbye"};
  m.away = marks::AwayRef{"a1", 9, ""};
  keeper.bringing_back("m1", "back1");
  // needs_you is set, which makes the agent waiting whatever it reports.
  auto l = look(inbox({entry("ada", "blocked", true)}));
  l.transfers["back1"] = {{"phase", "done"}, {"result", {{"folder", "/p/api"}}}};
  auto pass = keeper.tick(l, 3000);
  EXPECT_TRUE(all_of<marks::act::Type>(pass.acts).empty());
  EXPECT_EQ(keeper.book.marks[0].state, State::ready);
  EXPECT_EQ(keeper.book.marks[0].back_job, std::nullopt);
  ASSERT_EQ(keeper.book.notices.size(), 1u);
  EXPECT_EQ(keeper.book.notices[0].message, "ada is back on this Mac.");
}

// A mark leaves when it is ready and its agent works or waits. bob reports idle but needs an
// answer, so he counts; cy is still sending and dee is done.
TEST_F(KeeperTest, HoldingLeavingAndGoodbye) {
  keeper.book.marks = {ready("m1", "ada"), ready("m2", "bob"), ready("m3", "cy"), ready("m4", "dee")};
  keeper.book.marks[2].state = State::sending;
  auto in = inbox({entry("ada", "working"), entry("bob", "idle", true), entry("cy", "working"), entry("dee", "done")});
  EXPECT_EQ(keeper.leaving_marks(in, std::nullopt), (std::vector<std::string>{"m1", "m2"}));
  // With an id the choice is limited to that mark, which must still pass the same check, as m4
  // shows.
  EXPECT_EQ(keeper.leaving_marks(in, "m2"), std::vector<std::string>{"m2"});
  auto none = keeper.leaving_marks(in, "m4");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), marks::CallError("no_marks", "No agent would move: none is marked and working or waiting."));

  struct Case {
    Json hours;
    bool connected;
    Json in;
    const char* why;
  } refusals[] = {
      {Json::object(), true, inbox({entry("dee", "done")}), "nothing_to_move"},
      {{{"used", 300}}, true, in, "over_hours"},
      {Json::object(), false, in, "offline"},
  };
  // A refused goodbye only gives a reason: nothing is held, nobody is interrupted and no file is
  // written.
  for (const auto& c : refusals) {
    auto leave = keeper.goodbye(c.in, c.hours, c.connected, 100);
    EXPECT_EQ(leave.why, c.why);
    EXPECT_TRUE(leave.held.empty());
    EXPECT_TRUE(leave.acts.empty());
  }
  EXPECT_FALSE(fs::exists(file));

  // Left over from an earlier departure. A new goodbye clears it, or the 600 s wait for an answer
  // would count from 50.
  keeper.moving_since = 50;
  auto leave = keeper.goodbye(in, Json::object(), true, 100);
  EXPECT_EQ(leave.why, std::nullopt);
  EXPECT_EQ(leave.held, (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(leave.acts, (std::vector<Act>{marks::act::Interrupt{"ada", true}, marks::act::Interrupt{"bob", true}}));
  EXPECT_EQ(keeper.book.marks[1].held, (marks::Held{100, "goodbye"}));
  EXPECT_EQ(keeper.moving_since, std::nullopt);
  saved();

  std::vector<Act> acts;
  // hold takes ready marks only: m1 is moving already and m3 is sending. It doesn't ask what the
  // agent is doing, so dee, who is done, is held too.
  EXPECT_EQ(keeper.hold({"m1", "m3", "m4"}, "button", 200, acts), std::vector<std::string>{"m4"});
  EXPECT_EQ(keeper.book.marks[3].held, (marks::Held{200, "button"}));
}

TEST_F(KeeperTest, RefusalsStatusAndTheChangeSetOnDemand) {
  keeper.book.marks = {ready("m1", "ada"), ready("m2", "bob")};
  keeper.book.marks[1].state = State::moving;
  // Each of these would carry the agent on here while its task is on the cloud machine.
  // Interrupting stays allowed, as the check after the loop shows.
  for (const char* method : {"agent.type", "inbox.answer", "inbox.toggle", "inbox.submit", "cloud.continue"}) {
    EXPECT_EQ(keeper.refuses(method, "bob"),
              marks::CallError("moved", "bob is on Di duver now. Bring it back to Mac to carry on here."));
    EXPECT_EQ(keeper.refuses(method, "ada"), std::nullopt);
  }
  EXPECT_EQ(keeper.refuses("agent.interrupt", "bob"), std::nullopt);

  // Asked for directly, the job is made whatever the interval says, with the same contents as in a
  // pass.
  EXPECT_EQ(keeper.changes_job("m1"),
            (marks::ChangesJob{"m1", "/p/api", *keeper.book.marks[0].base, "slot1", "api", "fp0", 1, false}));
  keeper.book.marks[1].changes.reset();
  // Without an earlier change set the number counts from 0, so the first is 1, and there is no
  // fingerprint to compare with.
  EXPECT_EQ(keeper.changes_job("m2")->n, 1u);
  EXPECT_EQ(keeper.changes_job("m2")->fingerprint, std::nullopt);
  // A change set is made for a project on the cloud machine, so without a project there is no job.
  // An unknown mark gives none either.
  keeper.book.marks[1].project.reset();
  EXPECT_EQ(keeper.changes_job("m2"), std::nullopt);
  EXPECT_EQ(keeper.changes_job("m9"), std::nullopt);

  keeper.notice("moved", &keeper.book.marks[0], std::nullopt, 77);
  keeper.watching = true;
  keeper.plan_sent_at = 60;
  // Only aways of this device count for "last", so the first one is passed over.
  std::vector<Json> aways = {{{"device_id", "other"}}, {{"device_id", "dev1"}, {"away_id", "a1"}}};
  auto status = keeper.status({{"used", 1}, {"warn", true}}, aways, "dev1");
  EXPECT_EQ(status.marks, (std::vector<Json>{keeper.book.marks[0].shown(), keeper.book.marks[1].shown()}));
  const auto& n = keeper.book.notices[0];
  EXPECT_EQ(status.away, (Json{{"watching", true},
                               {"plan", 60},
                               {"gate", "warn"},
                               {"last", aways[1]},
                               {"notices",
                                {{{"id", n.id},
                                  {"kind", "moved"},
                                  {"mark_id", "m1"},
                                  {"name", "ada"},
                                  {"at", 77},
                                  {"why", nullptr},
                                  {"message", "ada moved to Di duver."}}}}}));
  // Nothing is known yet: an unknown watch is shown as false, and without a device id no away can
  // be this Mac's.
  keeper.watching.reset();
  keeper.plan_sent_at.reset();
  auto unknown = keeper.status(Json(), aways, std::nullopt);
  EXPECT_EQ(unknown.away["watching"], false);
  EXPECT_EQ(unknown.away["plan"], nullptr);
  EXPECT_EQ(unknown.away["last"], nullptr);
  EXPECT_EQ(unknown.away["gate"], "ok");
}

// Records how starting a send went. A job id doesn't make the mark ready: it stays sending until a
// pass sees the transfer done. An error makes it failed at once.
TEST_F(KeeperTest, RecordingASend) {
  keeper.book.marks = {ready("m1", "ada"), ready("m2", "bob")};
  for (auto& m : keeper.book.marks) {
    m.state = State::sending;
    m.sent.reset();
    m.changes.reset();
  }
  keeper.sending("m1", std::string("job1"), "fp1", 50);
  // The commit comes from the mark's base, so the record says which state of the folder was sent.
  EXPECT_EQ(keeper.book.marks[0].sent, (marks::SentRef{"job1", 50, "c0"}));
  // The send itself counts as change set 0, with the fingerprint of what was sent, so the first
  // real change set gets number 1.
  EXPECT_EQ(keeper.book.marks[0].changes, (marks::Changes{0, 50, 0, nullptr, "fp1"}));
  EXPECT_EQ(keeper.book.marks[0].state, State::sending);
  keeper.sending("m2", std::unexpected(marks::CallError("no_such_folder", "It's gone.")), std::nullopt, 51);
  EXPECT_EQ(keeper.book.marks[1].state, State::failed);
  EXPECT_EQ(keeper.book.marks[1].error, (Json{{"code", "no_such_folder"}, {"message", "It's gone."}}));
  EXPECT_EQ(keeper.book.marks[1].sent, std::nullopt);
  saved();
}

// On a full disk marking, unmarking and dismissing a notice refuse and
// say so, and the book in memory stays what the file holds.
TEST_F(KeeperTest, AFullDiskRefusesAMarkAndKeepsTheBookAsStored) {
  auto in = inbox({entry("ada"), entry("bob")});
  ASSERT_TRUE(keeper.mark(in, "ada", true, 5000, place("/p/api")));
  keeper.notice("capped", &keeper.book.marks[0], std::nullopt, 5000);
  // Saved explicitly, so that the file and the copies taken next hold the notice as well.
  ASSERT_TRUE(keeper.save());
  const auto before = keeper.book;
  const std::string stored = read(file);
  {
    // Saving fails as long as this object lives, and the block ends its life before the last
    // checks.
    test_support::FullDisk full;
    const marks::CallError refused("failed", "The marks couldn't be saved: " + full.said() + ".");
    EXPECT_EQ(keeper.mark(in, "bob", true, 5001, place("/p/web")), std::unexpected(refused));
    EXPECT_EQ(keeper.mark(in, "ada", false, 5001, place("/p/api")), std::unexpected(refused));
    EXPECT_EQ(keeper.dismiss(before.notices.at(0).id), std::unexpected(refused));
    // Each call changes the book before or while saving, so a failed save has to put back the
    // marks and the notices alike.
    EXPECT_EQ(keeper.book, before);
  }
  EXPECT_EQ(read(file), stored);
  ASSERT_TRUE(keeper.mark(in, "bob", true, 5002, place("/p/web")));
  // A new keeper reads the book from the file, which shows that the later mark was really stored.
  EXPECT_EQ(Keeper(file, env).book, keeper.book);
}

TEST_F(KeeperTest, AFailedSaveIsSaidAndTheBookKept) {
  // A file stands where the folder should be, so the folder can't be made and saving must fail.
  write(dir / "blocked", "a file where the folder would be");
  Keeper k(dir / "blocked/cloud-marks.json", env);
  k.book.marks = {ready("m1", "ada")};
  testing::internal::CaptureStderr();
  k.bringing_back("m1", "j");
  auto said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(said.starts_with("cloud marks: ")) << said;
  // Unlike marking or dismissing, this change isn't taken back when the save fails: the job is
  // already running and a pass has to go on watching it.
  EXPECT_EQ(k.book.marks[0].back_job, "j");
}

}  // namespace
