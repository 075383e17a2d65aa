// The keeper's passes and the app's operations against fake hands and a
// fake cloud side, on a clock that moves only when told. Every call of a
// fake checks that the keeper lock is free at that moment.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json/write.h"
#include "cloud/wire/wire.h"
#include "cloud/marks/marks.h"
#include "process/process.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
namespace marks = cloud::marks;
using marks::CallError;
using marks::Keeper;
using Json = nlohmann::json;
using nlohmann::ordered_json;
using snapshot_test::read;
using snapshot_test::TempDir;
using snapshot_test::write;

using Keeping = locks::Named<Keeper>;

// Takes the keeper lock on another thread; ready once it had it.
std::shared_future<void> take_elsewhere(Keeping& keeper) {
  auto taken = std::make_shared<std::promise<void>>();
  std::shared_future<void> done = taken->get_future().share();
  std::thread([&keeper, taken] {
    keeper.with([](Keeper&) {});
    taken->set_value();
  }).detach();
  return done;
}

// Whether the lock is free now. Were it held by the caller, the other
// thread could never take it before the caller goes on.
bool lock_free(Keeping& keeper) {
  return take_elsewhere(keeper).wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

// Names the calls made while the lock was held.
struct LockWatch {
  Keeping* keeper = nullptr;
  std::vector<std::string> while_locked;
  void enter(const char* call) {
    if (!lock_free(*keeper)) while_locked.push_back(call);
  }
};

class FakeHands final : public marks::Hands {
 public:
  explicit FakeHands(LockWatch& watch) : watch_(&watch) {}
  std::optional<Json> seen;
  std::vector<std::string> interrupted;
  std::vector<std::pair<std::string, std::string>> typed;
  marks::Done interrupt_answer;

  std::optional<Json> inbox() override {
    watch_->enter("inbox");
    return seen;
  }
  marks::Done interrupt(const std::string& target) override {
    watch_->enter("interrupt");
    interrupted.push_back(target);
    return interrupt_answer;
  }
  marks::Done type_words(const std::string& target, const std::string& text) override {
    watch_->enter("type_words");
    typed.emplace_back(target, text);
    return {};
  }

 private:
  LockWatch* watch_;
};

class FakeCloud final : public marks::CloudSide {
 public:
  explicit FakeCloud(LockWatch& watch) : watch_(&watch) {}
  bool is_paired = true;
  bool is_connected = true;
  std::optional<std::string> device = "dev1";
  Json hours_known = {{"used", 2}, {"limit", 300}};
  std::vector<Json> aways;
  bool ops_go = true;
  std::vector<Json> ops;
  uint64_t hello_count = 0;
  std::map<std::string, Json> transfers;
  marks::SendResult send_answer = std::string("job1");
  std::vector<std::string> sent;
  marks::ChangesResult changes_answer = std::optional<marks::Made>();
  std::vector<marks::ChangesJob> changed;
  std::vector<Json> plans;
  std::vector<std::string> unslotted;
  std::vector<std::string> calls;  // plans and ops, in order
  std::function<void()> before_op;

  bool paired() override { return enter("paired"), is_paired; }
  bool connected() override { return enter("connected"), is_connected; }
  std::optional<std::string> device_id() override { return enter("device_id"), device; }
  Json hours() override { return enter("hours"), hours_known; }
  std::vector<Json> recent_aways() override { return enter("recent_aways"), aways; }
  bool op(Json frame) override {
    enter("op");
    if (before_op) before_op();
    if (ops_go) calls.push_back("op " + frame.value("op", ""));
    if (ops_go) ops.push_back(std::move(frame));
    return ops_go;
  }
  uint64_t hellos() override { return enter("hellos"), hello_count; }
  std::optional<Json> transfer(const std::string& job) override {
    enter("transfer");
    auto it = transfers.find(job);
    return it != transfers.end() ? std::optional<Json>(it->second) : std::nullopt;
  }
  marks::SendResult send(const std::string& folder) override {
    enter("send");
    sent.push_back(folder);
    return send_answer;
  }
  marks::ChangesResult changes(const marks::ChangesJob& job) override {
    enter("changes");
    changed.push_back(job);
    return changes_answer;
  }
  marks::Done plan(const Json& plan) override {
    enter("plan");
    calls.push_back("plan");
    plans.push_back(plan);
    return {};
  }
  marks::Done unslot(const std::string& slot) override {
    enter("unslot");
    unslotted.push_back(slot);
    return {};
  }
  std::expected<Json, CallError> machine_away(const std::vector<std::string>&) override {
    enter("machine_away");
    return Json::object();
  }
  std::expected<Json, CallError> call(std::string_view, Json) override {
    enter("call");
    return Json::object();
  }
  std::string mac_name() override { return enter("mac_name"), "Ada's Mac"; }

 private:
  int enter(const char* call) {
    watch_->enter(call);
    return 0;
  }
  LockWatch* watch_;
};

std::string git(const fs::path& repo, std::vector<std::string> args) {
  args.insert(args.begin(), {"-C", repo.string(), "-c", "user.name=t", "-c", "user.email=t@t"});
  auto ran = process::run({.program = "git", .args = args});
  EXPECT_TRUE(ran && ran->success()) << (ran ? ran->err : ran.error());
  return ran ? std::string(ran->out.substr(0, ran->out.find('\n'))) : "";
}

class MarksRun : public testing::Test {
 protected:
  TempDir dir;
  fs::path file = dir / "settings/cloud-marks.json";
  env::Fixed env;
  Keeping keeper{"keeper lock", file, env};
  LockWatch watch{&keeper, {}};
  FakeHands hands{watch};
  FakeCloud cloud{watch};
  clocks::Manual clock;

  int64_t now() { return cloud::wire::now(clock); }
  void pass() { marks::pass(hands, cloud, keeper, clock); }
  void advance(int64_t seconds) { clock.advance(std::chrono::seconds(seconds)); }
  Json entry(const std::string& target, const fs::path& cwd, const char* reported) {
    return {{"target", target},    {"reported", reported}, {"kind", "claude"}, {"origin", "yours"},
            {"cwd", cwd.string()}, {"pane_id", "%4"},      {"title", "Fix it"}};
  }
};

// One marked agent from its marking to its goodbye, the book as written
// after every step.
TEST_F(MarksRun, AMarkFromMarkingToGoodbye) {
  auto repo = dir / "api";
  write(repo / "web/app.js", "1");
  git(repo, {"init", "-q"});
  git(repo, {"add", "."});
  git(repo, {"commit", "-qm", "one"});
  auto head = git(repo, {"rev-parse", "HEAD"});
  hands.seen = Json{{"entries", {entry("ada", repo / "web", "working")}}};

  // Marked: the repository's top goes, the agent's folder below it noted.
  int64_t t0 = now();
  auto marked = marks::mark(hands, "ada", true, keeper, clock);
  ASSERT_TRUE(marked);
  auto m = keeper.lock()->book.marks.at(0);
  std::string id = m.mark_id, slot = m.slot;
  auto want = ordered_json::parse(R"({"v": 1, "marks": [{
      "mark_id": "", "target": "ada", "pane_id": "%4", "kind": "claude", "folder": "", "subdir": "web",
      "slot": "", "project": null, "state": "sending", "marked_at": 0, "error": null, "sent": null,
      "base": {"kind": "git", "commit": "", "files": null}, "changes": null, "held": null, "away": null,
      "worked_at": null, "looked_at": 0, "gone_since": null, "back_job": null}],
    "notices": [], "settled": []})");
  auto& w = want["marks"][0];
  w["mark_id"] = id;
  w["folder"] = repo.string();
  w["slot"] = slot;
  w["marked_at"] = w["looked_at"] = t0;
  w["base"]["commit"] = head;
  EXPECT_EQ(read(file), ::json::pretty(want));
  ASSERT_EQ(marked->jobs, (std::vector<marks::Job>{marks::job::Send{id, repo.string()}}));

  // Sent: the transfer's job and the baseline of the change sets.
  marks::run_jobs(cloud, marked->jobs, keeper, clock);
  EXPECT_EQ(cloud.sent, std::vector<std::string>{repo.string()});
  auto fingerprint = keeper.lock()->book.marks[0].changes.value().fingerprint.value();
  w["sent"] = {{"job", "job1"}, {"at", t0}, {"commit", head}};
  w["changes"] = {{"n", 0}, {"at", t0}, {"size", 0}, {"error", nullptr}, {"fingerprint", fingerprint}};
  EXPECT_EQ(read(file), ::json::pretty(want));

  // The transfer done: ready, a plan, and the relay told to watch.
  advance(2);
  cloud.transfers["job1"] = {{"phase", "done"}, {"result", {{"project", "api"}}}};
  pass();
  w["project"] = "api";
  w["state"] = "ready";
  w["looked_at"] = w["worked_at"] = t0 + 2;
  EXPECT_EQ(read(file), ::json::pretty(want));
  ASSERT_EQ(cloud.plans.size(), 1u);
  EXPECT_EQ(cloud.plans[0]["agents"][0]["mark_id"], id);
  EXPECT_EQ(cloud.ops, (std::vector<Json>{{{"op", "watch"}, {"on", true}}}));
  EXPECT_EQ(keeper.lock()->watching, true);

  // Ten minutes of work: a change set.
  advance(600);
  cloud.changes_answer = std::optional<marks::Made>(marks::Made{"fp2", 512});
  pass();
  ASSERT_EQ(cloud.changed.size(), 1u);
  EXPECT_EQ(cloud.changed[0].n, 1u);
  EXPECT_EQ(cloud.changed[0].fingerprint, fingerprint);
  w["changes"] = {{"n", 1}, {"at", t0 + 602}, {"size", 512}, {"error", nullptr}, {"fingerprint", "fp2"}};
  w["looked_at"] = w["worked_at"] = t0 + 602;
  EXPECT_EQ(read(file), ::json::pretty(want));

  // The link down four minutes: the agent is stopped and moving.
  cloud.is_connected = false;
  advance(2);
  pass();
  advance(240);
  pass();
  EXPECT_EQ(hands.interrupted, std::vector<std::string>{"ada"});
  w["state"] = "moving";
  w["held"] = {{"at", t0 + 844}, {"reason", "offline"}};
  w["worked_at"] = t0 + 844;
  EXPECT_EQ(read(file), ::json::pretty(want));

  // Back: the cloud machine says it took the agent.
  cloud.is_connected = true;
  cloud.aways = {{{"device_id", "dev1"},
                  {"away_id", "a1"},
                  {"at", t0 + 850},
                  {"state", "done"},
                  {"reason", "offline"},
                  {"moved", {id}}}};
  advance(20);
  pass();
  w["state"] = "moved";
  w["away"] = {{"away_id", "a1"}, {"at", t0 + 850}, {"reason", "offline"}};
  auto notice_id = keeper.lock()->book.notices.at(0).id;
  want["notices"] = ordered_json::array({ordered_json::parse(R"({"id": "", "kind": "moved", "mark_id": "",
    "name": "ada", "at": 0, "why": null, "message": "ada moved to Di duver."})")});
  want["notices"][0]["id"] = notice_id;
  want["notices"][0]["mark_id"] = id;
  want["notices"][0]["at"] = t0 + 864;
  want["settled"] = {"a1"};
  EXPECT_EQ(read(file), ::json::pretty(want));

  // Its work comes back: a note typed into its pane, ready again.
  keeper.lock()->bringing_back(id, "back1");
  w["back_job"] = "back1";
  EXPECT_EQ(read(file), ::json::pretty(want));
  cloud.transfers["back1"] = {{"phase", "done"}, {"result", {{"branch", "vorn/ada"}}}};
  advance(2);
  pass();
  ASSERT_EQ(hands.typed.size(), 1u);
  EXPECT_EQ(hands.typed[0].first, "ada");
  EXPECT_NE(hands.typed[0].second.find("on the branch vorn/ada"), std::string::npos);
  w["state"] = "ready";
  w["held"] = w["away"] = w["back_job"] = nullptr;
  w["looked_at"] = t0 + 866;
  auto back = keeper.lock()->book.notices.at(1);
  want["notices"].push_back({{"id", back.id},
                             {"kind", "brought_back"},
                             {"mark_id", id},
                             {"name", "ada"},
                             {"at", t0 + 866},
                             {"why", nullptr},
                             {"message", "ada is back on this Mac."}});
  EXPECT_EQ(read(file), ::json::pretty(want));

  // The app dismisses a notice.
  EXPECT_TRUE(keeper.lock()->dismiss(notice_id));
  want["notices"].erase(0);
  EXPECT_EQ(read(file), ::json::pretty(want));

  // The Mac goes to sleep: the working agent is held and the relay told.
  advance(2);
  auto bye = marks::goodbye(hands, cloud, "lid", keeper, clock);
  EXPECT_EQ(bye, (Json{{"sent", true}, {"held", {id}}, {"why", nullptr}}));
  EXPECT_EQ(cloud.ops.back(), (Json{{"op", "goodbye"}, {"reason", "lid"}}));
  EXPECT_EQ(hands.interrupted, (std::vector<std::string>{"ada", "ada"}));
  w["state"] = "moving";
  w["held"] = {{"at", t0 + 868}, {"reason", "goodbye"}};
  EXPECT_EQ(read(file), ::json::pretty(want));

  EXPECT_EQ(watch.while_locked, std::vector<std::string>{});
}

TEST_F(MarksRun, AGoodbyeWhoseOpDidntGoStillHolds) {
  hands.seen = Json{{"entries", {entry("ada", dir.path(), "working")}}};
  auto marked = marks::mark(hands, "ada", true, keeper, clock);
  ASSERT_TRUE(marked);
  keeper.lock()->book.marks[0].state = marks::State::ready;
  cloud.ops_go = false;
  hands.interrupt_answer = std::unexpected(CallError("panex_failed", "The pane server didn't answer."));
  testing::internal::CaptureStderr();
  auto bye = marks::goodbye(hands, cloud, "sleep", keeper, clock);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cloud marks: ada wasn't stopped (The pane server didn't answer.)\n");
  auto id = keeper.lock()->book.marks[0].mark_id;
  EXPECT_EQ(bye, (Json{{"sent", false}, {"held", {id}}, {"why", "offline"}}));
  EXPECT_EQ(keeper.lock()->book.marks[0].state, marks::State::moving);

  // Nothing working: nothing held, nothing sent.
  hands.seen = Json{{"entries", Json::array()}};
  EXPECT_EQ(marks::goodbye(hands, cloud, "sleep", keeper, clock),
            (Json{{"sent", false}, {"held", Json::array()}, {"why", "nothing_to_move"}}));
  EXPECT_EQ(watch.while_locked, std::vector<std::string>{});
}

// The pass sends a plan at most every 30 s, and the cloud machine takes the
// agents by the plan it has when the goodbye reaches it: a goodbye before
// the plan caught up with a mark that just became ready stores it first;
// one after the plan went stores none. Either tells the relay before the
// mark is held, as a pass after the hold turns the relay's watch off.
TEST_F(MarksRun, AGoodbyeStoresThePlanFirstWhenItIsBehindTheMarks) {
  struct Case {
    int64_t after_ready;             // seconds from the mark's ready pass to the goodbye
    std::vector<std::string> calls;  // of the goodbye
  };
  for (const Case& c : {Case{2, {"plan", "op goodbye"}}, Case{30, {"op goodbye"}}}) {
    SCOPED_TRACE(c.after_ready);
    TempDir home;
    Keeping one{"keeper lock", home / "cloud-marks.json", env};
    LockWatch seen_locked{&one, {}};
    FakeHands its_hands{seen_locked};
    FakeCloud side{seen_locked};
    its_hands.seen = Json{{"entries", {entry("ada", dir.path(), "working")}}};
    auto marked = marks::mark(its_hands, "ada", true, one, clock);
    ASSERT_TRUE(marked);
    marks::run_jobs(side, marked->jobs, one, clock);
    // A pass while the send goes: a plan without the mark's project.
    advance(2);
    marks::pass(its_hands, side, one, clock);
    ASSERT_EQ(side.plans.size(), 1u);
    EXPECT_EQ(side.plans[0]["agents"], Json::array());
    side.transfers["job1"] = {{"phase", "done"}, {"result", {{"project", "api"}}}};
    for (int64_t waited = 0; waited <= c.after_ready; waited += 2) {
      advance(2);
      marks::pass(its_hands, side, one, clock);
    }
    side.calls.clear();
    const size_t plans = side.plans.size();
    std::vector<marks::State> told_at;
    side.before_op = [&] { told_at.push_back(one.lock()->book.marks.at(0).state); };
    auto bye = marks::goodbye(its_hands, side, "lid", one, clock);
    auto id = one.lock()->book.marks.at(0).mark_id;
    EXPECT_EQ(bye, (Json{{"sent", true}, {"held", {id}}, {"why", nullptr}}));
    EXPECT_EQ(side.calls, c.calls);
    EXPECT_EQ(told_at, std::vector<marks::State>{marks::State::ready});
    EXPECT_EQ(one.lock()->book.marks.at(0).state, marks::State::moving);
    EXPECT_EQ(side.plans.size(), plans + c.calls.size() - 1);
    // The plan the cloud machine has names the agent as it was, working.
    const Json& agents = side.plans.back()["agents"];
    ASSERT_EQ(agents.size(), 1u);
    EXPECT_EQ(agents[0]["mark_id"], id);
    EXPECT_EQ(agents[0]["state"], "working");
    EXPECT_EQ(seen_locked.while_locked, std::vector<std::string>{});
  }
}

TEST_F(MarksRun, AnInboxThatCantBeReadMarksNothing) {
  hands.seen.reset();
  auto got = marks::mark(hands, "ada", true, keeper, clock);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, "not_markable");
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(MarksRun, ARefusedSendLeavesTheMarkFailedAndJobsRunInOrder) {
  hands.seen = Json{{"entries", {entry("ada", dir / "nowhere", "working")}}};
  auto marked = marks::mark(hands, "ada", true, keeper, clock);
  ASSERT_TRUE(marked);
  cloud.send_answer = std::unexpected(CallError("no_such_folder", "The folder isn't there."));
  auto jobs = marked->jobs;
  jobs.push_back(marks::job::Unslot{"s9"});
  jobs.push_back(marks::job::Plan{Json{{"v", 1}}});
  marks::run_jobs(cloud, jobs, keeper, clock);
  auto k = keeper.lock();
  EXPECT_EQ(k->book.marks[0].state, marks::State::failed);
  EXPECT_EQ(k->book.marks[0].error, (Json{{"code", "no_such_folder"}, {"message", "The folder isn't there."}}));
  EXPECT_EQ(k->book.marks[0].changes, std::nullopt) << "no fingerprint of a missing folder";
  EXPECT_EQ(cloud.unslotted, std::vector<std::string>{"s9"});
  EXPECT_EQ(cloud.plans, (std::vector<Json>{Json{{"v", 1}}}));
  EXPECT_EQ(k->plan_sent_at, now());
  EXPECT_EQ(watch.while_locked, std::vector<std::string>{});
}

TEST_F(MarksRun, TheStatusReadsTheCloudSideWithoutTheLock) {
  cloud.aways = {{{"device_id", "dev1"}, {"away_id", "a1"}}};
  cloud.hours_known = {{"used", 300}};
  auto status = marks::status(cloud, keeper);
  EXPECT_TRUE(status.marks.empty());
  EXPECT_EQ(status.away, (Json{{"watching", false},
                               {"plan", nullptr},
                               {"gate", "over"},
                               {"last", cloud.aways[0]},
                               {"notices", Json::array()}}));
  EXPECT_EQ(watch.while_locked, std::vector<std::string>{});
}

TEST_F(MarksRun, HoldingStopsTheAgentsAfterTheLockIsLetGo) {
  hands.seen = Json{{"entries", {entry("ada", dir.path(), "working")}}};
  ASSERT_TRUE(marks::mark(hands, "ada", true, keeper, clock));
  auto id = keeper.lock()->book.marks[0].mark_id;
  EXPECT_TRUE(marks::hold(hands, {id}, "button", keeper, clock).empty()) << "still sending";
  keeper.lock()->book.marks[0].state = marks::State::ready;
  EXPECT_EQ(marks::hold(hands, {id}, "button", keeper, clock), std::vector<std::string>{id});
  EXPECT_EQ(hands.interrupted, std::vector<std::string>{"ada"});
  EXPECT_EQ(keeper.lock()->book.marks[0].held, (marks::Held{now(), "button"}));
  EXPECT_EQ(watch.while_locked, std::vector<std::string>{});
}

// The check itself: a lock held by this thread can't be taken elsewhere
// until it is let go (a held lock never lets the other thread through, so
// the short wait can't be wrong).
TEST_F(MarksRun, ALockHeldHereIsNotFree) {
  std::shared_future<void> taken;
  {
    auto held = keeper.lock();
    taken = take_elsewhere(keeper);
    EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  }
  EXPECT_EQ(taken.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(lock_free(keeper));
}

TEST(MarksHandsCell, TheFirstHandsStay) {
  marks::HandsCell cell;
  EXPECT_EQ(cell.get(), nullptr);
  LockWatch unused;
  auto first = std::make_shared<FakeHands>(unused);
  auto second = std::make_shared<FakeHands>(unused);
  EXPECT_TRUE(cell.set(first));
  EXPECT_FALSE(cell.set(second));
  EXPECT_EQ(cell.get(), first);
}

}  // namespace
