// The simulated cloud's sign-ins (Claude Code's pasted code, Codex's device
// code done on the third step, a key taken by its form) and marks (ready on
// the next step, moved on leaving, held on goodbye).
#include "vornkit/cloud_kit/fake_cloud.h"

#include "fake_cloud_calls.h"

#include <gtest/gtest.h>

namespace {

using namespace VornKit;
using VornKitTest::answer;
using VornKitTest::readStatus;
using SignState = CloudSignIn::State;
using MarkState = VornShared::EntryMark::State;
using VornShared::CoreError;

CloudFailure refused(std::string code, std::string message) {
  return CoreError{CoreError::refused{std::move(code), std::move(message)}};
}

class FakeSignIn : public ::testing::Test {
 protected:
  CloudResult<void> input(const std::string& job, const std::string& text) {
    return answer<void>([&](auto done) { cloud.signInInput(job, text, done); });
  }
  CloudSignIn started(const std::string& kind) {
    auto signIn = answer<CloudSignIn>([&](auto done) { cloud.signIn(kind, done); });
    EXPECT_TRUE(signIn);
    return signIn.value_or(CloudSignIn{});
  }

  FakeCloud cloud{FakeCloud::fresh()};
};

TEST_F(FakeSignIn, ClaudeCodeTakesThePastedCode) {
  auto signIn = started("claude");
  EXPECT_EQ(signIn, CloudSignIn("j1", "claude", SignState::opening));
  EXPECT_TRUE(signIn.asksCode);
  auto waiting = *readStatus(cloud).signIn;
  EXPECT_EQ(waiting.state, SignState::waitingForUser);
  EXPECT_EQ(waiting.url, std::string(FakeCloud::claudeSignInPage));
  ASSERT_TRUE(input("j1", "abc#def"));
  EXPECT_EQ(cloud.current().signIn->state, SignState::checking);
  auto status = readStatus(cloud);
  EXPECT_EQ(status.signIn->state, SignState::done);
  EXPECT_EQ(status.agents.at("claude"), (CloudAgent{true, true, "subscription", false}));
}

TEST_F(FakeSignIn, AnOldCodeFailsAndAWrongOneIsAskedAgain) {
  started("claude");
  readStatus(cloud);
  input("j1", "an OLD code");
  auto failed = *readStatus(cloud).signIn;
  EXPECT_EQ(failed.state, SignState::failed);
  EXPECT_EQ(failed.reason, "code_refused");
  EXPECT_TRUE(failed.startsAgain());

  started("claude");
  readStatus(cloud);
  input("j2", "Wrong half");
  auto again = *readStatus(cloud).signIn;
  EXPECT_EQ(again.state, SignState::waitingForUser);
  EXPECT_EQ(again.reason, "wrong_code");
  EXPECT_TRUE(again.wrongCode());
  input("j2", "the whole#code");
  EXPECT_EQ(cloud.current().signIn->reason, std::nullopt);
  EXPECT_EQ(readStatus(cloud).signIn->state, SignState::done);
}

TEST_F(FakeSignIn, CodexIsDoneOnTheThirdStep) {
  auto signIn = started("codex");
  EXPECT_FALSE(signIn.asksCode);
  auto first = *readStatus(cloud).signIn;
  EXPECT_EQ(first.state, SignState::waitingForUser);
  EXPECT_EQ(first.code, std::string(FakeCloud::codexCode));
  EXPECT_EQ(first.url, std::string(FakeCloud::codexDevicePage));
  EXPECT_EQ(readStatus(cloud).signIn->state, SignState::waitingForUser);
  auto third = readStatus(cloud);
  EXPECT_EQ(third.signIn->state, SignState::done);
  EXPECT_TRUE(third.signedIn("codex"));
}

TEST_F(FakeSignIn, HeldStepsKeepTheSignInWhereItIs) {
  started("codex");
  cloud.setHolds(true);
  for (int read = 0; read < 4; ++read) EXPECT_EQ(readStatus(cloud).signIn->state, SignState::opening);
  cloud.step();
  EXPECT_EQ(cloud.current().signIn->state, SignState::waitingForUser);
}

TEST_F(FakeSignIn, InputForAnotherJobLeavesTheSignInAloneAndCancelEndsIt) {
  started("claude");
  readStatus(cloud);
  input("j9", "OLD");
  EXPECT_EQ(cloud.current().signIn->state, SignState::waitingForUser);
  input("j1", "fine");
  // The last text pasted counts, whatever job it was for.
  EXPECT_EQ(readStatus(cloud).signIn->state, SignState::done);
  started("claude");
  ASSERT_TRUE(answer<void>([&](auto done) { cloud.cancelSignIn("j2", done); }));
  EXPECT_EQ(cloud.current().signIn->state, SignState::cancelled);
}

TEST_F(FakeSignIn, AKeyIsTakenByItsForm) {
  struct Case {
    const char* kind;
    const char* key;
    bool taken;
    const char* name;
  };
  for (const auto& c : std::vector<Case>{{"claude", "sk-ant-api03-x", true, "Claude Code"},
                                         {"claude", "sk-proj-x", false, "Claude Code"},
                                         {"claude", " sk-ant-x", false, "Claude Code"},
                                         {"codex", "sk-proj-x", true, "Codex"},
                                         {"codex", "SK-proj-x", false, "Codex"},
                                         {"grok", "sk-x", true, "Codex"},
                                         {"grok", "xai-x", false, "Codex"}}) {
    FakeCloud keyed(FakeCloud::fresh());
    auto used = answer<void>([&](auto done) { keyed.useKey(c.kind, c.key, done); });
    EXPECT_EQ(used.has_value(), c.taken) << c.kind << " " << c.key;
    if (c.taken) {
      EXPECT_EQ(keyed.current().agents.at(c.kind), (CloudAgent{true, true, "api_key", false})) << c.kind;
    } else {
      EXPECT_EQ(used.error(), refused("bad_key", std::string("That doesn't look like an API key for ") + c.name + "."));
    }
  }
  started("claude");
  ASSERT_TRUE(answer<void>([&](auto done) { cloud.useKey("claude", "sk-ant-1", done); }));
  EXPECT_FALSE(cloud.current().signIn);
  ASSERT_TRUE(answer<void>([&](auto done) { cloud.signOut("claude", "subscription", done); }));
  EXPECT_EQ(cloud.current().agents.at("claude"), (CloudAgent{true, false, std::nullopt, false}));
}

class FakeMarks : public ::testing::Test {
 protected:
  CloudResult<void> mark(const std::string& target, bool on) {
    return answer<void>([&](auto done) { cloud.mark(target, on, done); });
  }
  std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(clock.wall().time_since_epoch()).count();
  }

  clocks::Manual clock;
  FakeCloud cloud{FakeCloud::sample(), clock};
};

TEST_F(FakeMarks, AMarkIsSendingUntilTheNextStep) {
  ASSERT_TRUE(mark("yours:3", true));
  auto sending = cloud.current();
  ASSERT_EQ(sending.marks.size(), 1u);
  EXPECT_EQ(sending.marks[0].markId, std::string(31, '0') + "1");
  EXPECT_EQ(sending.marks[0].state, MarkState::sending);
  EXPECT_EQ(sending.marks[0].project, "yours");
  EXPECT_EQ(sending.marks[0].kind, "claude");
  EXPECT_EQ(sending.marks[0].markedAt, now());
  EXPECT_EQ(sending.away, CloudAway{});
  clock.advance(std::chrono::seconds(7));
  auto ready = readStatus(cloud).marks[0];
  EXPECT_EQ(ready.state, MarkState::ready);
  EXPECT_EQ(ready.sent, CloudAgentMark::Sent{now()});
}

TEST_F(FakeMarks, ProjectsOfTargets) {
  for (const auto& [target, project] : std::vector<std::pair<std::string, std::string>>{
           {"yours:3", "yours"}, {":x:y", "x"}, {"abc", "abc"}, {":::", ":::"}}) {
    ASSERT_TRUE(mark(target, true));
    EXPECT_EQ(cloud.current().marks.back().project, project) << target;
  }
}

TEST_F(FakeMarks, AtMostEightMarks) {
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(mark("t" + std::to_string(i), true));
  EXPECT_EQ(mark("t8", true).error(), refused("too_many_marks", "At most 8 agents can keep going on Di duver."));
  readStatus(cloud);
  ASSERT_TRUE(mark("t2", true));
  auto marks = cloud.current().marks;
  ASSERT_EQ(marks.size(), 8u);
  EXPECT_EQ(marks.back().target, "t2");
  EXPECT_EQ(marks.back().state, MarkState::sending);
}

TEST_F(FakeMarks, UnmarkingRemovesAllButAMovedAgent) {
  ASSERT_TRUE(mark("a", true));
  ASSERT_TRUE(mark("b", true));
  readStatus(cloud);
  ASSERT_TRUE(mark("a", false));
  ASSERT_TRUE(mark("nobody", false));
  ASSERT_TRUE(answer<CloudLeaving>([&](auto done) { cloud.leaving(std::nullopt, done); }));
  EXPECT_EQ(mark("b", false).error(), refused("moved", "b is on Di duver now. Bring it back to Mac to carry on here."));
  ASSERT_EQ(cloud.current().marks.size(), 1u);
}

TEST_F(FakeMarks, LeavingMovesTheReadyBusyMarks) {
  auto none = answer<CloudLeaving>([&](auto done) { cloud.leaving(std::nullopt, done); });
  EXPECT_EQ(none.error(), refused("no_marks", "No agent would move: none is marked and working or waiting."));
  ASSERT_TRUE(mark("yours:1", true));
  ASSERT_TRUE(mark("yours:2", true));
  readStatus(cloud);
  cloud.setBusy(std::set<std::string>{});
  EXPECT_FALSE(answer<CloudLeaving>([&](auto done) { cloud.leaving(std::nullopt, done); }));
  cloud.setBusy(std::nullopt);

  auto left = answer<CloudLeaving>([&](auto done) { cloud.leaving(std::nullopt, done); });
  ASSERT_TRUE(left);
  auto status = cloud.current();
  EXPECT_EQ(left->moving, (std::vector<std::string>{status.marks[0].markId, status.marks[1].markId}));
  EXPECT_TRUE(left->skipped.empty());
  EXPECT_EQ(status.machine, CloudStatus::Machine::waking);
  for (const auto& m : status.marks) {
    EXPECT_EQ(m.state, MarkState::moved);
    EXPECT_EQ(m.held, (VornShared::EntryMark::Held{now(), "button"}));
    EXPECT_EQ(m.away, (VornShared::EntryMark::Away{*left->awayId, now(), "button"}));
  }
  ASSERT_TRUE(status.away && status.away->last);
  EXPECT_EQ(status.away->last->awayId, left->awayId);
  EXPECT_EQ(status.away->last->state, "started");
  EXPECT_EQ(status.away->last->moved, left->moving);
  ASSERT_EQ(status.away->notices.size(), 1u);
  EXPECT_EQ(status.away->notices[0].message, "2 agents moved to Di duver.");
  EXPECT_FALSE(status.away->notices[0].markId);

  ASSERT_TRUE(answer<void>([&](auto done) { cloud.dismissNotice("nothing", done); }));
  EXPECT_EQ(cloud.current().away->notices.size(), 1u);
  ASSERT_TRUE(answer<void>([&](auto done) { cloud.dismissNotice(status.away->notices[0].id, done); }));
  EXPECT_TRUE(cloud.current().away->notices.empty());
}

TEST_F(FakeMarks, LeavingWithOneMark) {
  ASSERT_TRUE(mark("shop:1", true));
  ASSERT_TRUE(mark("site:2", true));
  readStatus(cloud);
  auto id = cloud.current().marks[1].markId;
  auto left = answer<CloudLeaving>([&](auto done) { cloud.leaving(id, done); });
  ASSERT_TRUE(left);
  EXPECT_EQ(left->moving, std::vector<std::string>{id});
  auto status = cloud.current();
  EXPECT_EQ(status.marks[0].state, MarkState::ready);
  EXPECT_EQ(status.away->notices[0].message, "site moved to Di duver.");
  EXPECT_EQ(status.away->notices[0].markId, id);
  EXPECT_EQ(status.away->notices[0].name, "site");
}

TEST_F(FakeMarks, GoodbyeHoldsTheReadyMarks) {
  auto nothing = answer<CloudGoodbye>([&](auto done) { cloud.goodbye("sleep", done); });
  EXPECT_EQ(nothing, (CloudGoodbye{false, {}, "nothing_to_move"}));
  ASSERT_TRUE(mark("a", true));
  readStatus(cloud);
  auto status = cloud.current();
  status.away->gate = CloudAway::Gate::over;
  cloud.set(status);
  EXPECT_EQ(answer<CloudGoodbye>([&](auto done) { cloud.goodbye("lid", done); }),
            (CloudGoodbye{false, {}, "over_hours"}));
  status.away->gate = CloudAway::Gate::ok;
  cloud.set(status);
  auto bye = answer<CloudGoodbye>([&](auto done) { cloud.goodbye("lid", done); });
  EXPECT_EQ(bye, (CloudGoodbye{true, {status.marks[0].markId}, std::nullopt}));
  auto held = cloud.current().marks[0];
  EXPECT_EQ(held.state, MarkState::moving);
  EXPECT_EQ(held.held, (VornShared::EntryMark::Held{now(), "goodbye"}));
  EXPECT_FALSE(held.away);
  EXPECT_EQ(cloud.current().machine, CloudStatus::Machine::asleep);
}

}  // namespace
