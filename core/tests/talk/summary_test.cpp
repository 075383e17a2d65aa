// What the app is shown of the talk book: lines, summaries, settled and
// active threads.
#include <gtest/gtest.h>

#include "talk/talk.h"
#include "support/talk_agents.h"

namespace {

using talk_test::kAdaNoFolder;
using talk_test::kBob;

TEST(TalkSummary, AThreadWithoutMessages) {
  talk::Talk book;
  // The thread is put in by hand because asking through the book stores a message with it.
  book.book.threads.push_back({.id = "t1", .asker = kAdaNoFolder, .asked = kBob, .started = 40, .question = true});
  auto s = book.summary(book.book.threads[0], 50);
  EXPECT_EQ(s["count"], 0);
  EXPECT_EQ(s["waiting"], 0);
  // With no message to take a time from, last_at falls back to the thread's start, 40, and not to
  // the time of the call, 50.
  EXPECT_EQ(s["last_at"], 40);
  EXPECT_EQ(s["resolved"], false);
  EXPECT_EQ(s["answer"], nullptr);
  EXPECT_EQ(s["note"], nullptr);
  EXPECT_EQ(s["line"], "ada asked bob \u00b7 asked");
  EXPECT_EQ(s["id"], "t1");
  // The JSON library sorts object keys, so name comes before project; an agent without a project
  // gives null.
  EXPECT_EQ(s["asker"].dump(), R"({"name":"ada","project":null})");
}

TEST(TalkSummary, TheLinesStateWord) {
  talk::Talk book;
  book.level = talk::Level::ask_every_time;
  ASSERT_TRUE(book.ask(kAdaNoFolder, kBob, true, "Fix it.", 1));
  // Looks the thread up anew on each call, so the line reflects the changes made in between.
  const auto line = [&] { return book.line(book.book.threads[0]); };
  EXPECT_EQ(line(), "ada asked for something from bob \u00b7 waiting for you");
  ASSERT_TRUE(book.decide_from(1, {talk::Verdict::Kind::send}, "the Mac", 2));
  // Approved but not yet answered, so the state falls back to "asked".
  EXPECT_EQ(line(), "ada asked for something from bob \u00b7 asked");
  book.level = talk::Level::everything_freely;
  ASSERT_TRUE(book.reply(kBob, "t1", "Done.", 3));
  EXPECT_EQ(line(), "ada asked for something from bob \u00b7 answered");
  book.book.threads[0].changes = "x";
  // The pause takes the place of "answered": what stops a thread is shown before how far it got.
  // The remark on changes is added after the state word, whichever it is.
  book.book.threads[0].paused = true;
  EXPECT_EQ(line(), "ada asked for something from bob \u00b7 paused \u00b7 question led to changes");
  book.level = talk::Level::ask_every_time;
  book.book.threads[0].paused = false;
  ASSERT_TRUE(book.reply(kBob, "t1", "More.", 4));
  // The reply was waiting for the person, yet the line says "stopped", so a stop comes before the
  // other states.
  ASSERT_TRUE(book.stop("t1"));
  EXPECT_EQ(line(), "ada asked for something from bob \u00b7 stopped \u00b7 question led to changes");
}

TEST(TalkSummary, AnAnswerSettlesAMinuteAfterItsDelivery) {
  talk::Talk book;
  // This note is older than the question from 10, so the summary must pass over it and show the
  // one from 11.
  ASSERT_TRUE(book.post_note("bob", "port", "old note", 5));
  ASSERT_TRUE(book.ask(kAdaNoFolder, kBob, false, "Which port?", 10));
  ASSERT_TRUE(book.post_note("bob", "port", std::string(450, 'n'), 11));
  ASSERT_TRUE(book.reply(kBob, "t1", std::string(500, 'a'), 12));
  const talk::Thread& t = book.book.threads[0];
  EXPECT_FALSE(book.resolved(t, 1000));  // still approved, not delivered
  book.delivered(1, 13);
  book.delivered(2, 100);
  // The answer was delivered at 100, so at 159 it is 59 seconds old and at 160 exactly 60, the
  // first moment it counts as settled.
  EXPECT_FALSE(book.resolved(t, 159));
  EXPECT_TRUE(book.resolved(t, 160));
  auto s = book.summary(t, 160);
  // Answer and note are both cut to 400 characters, from 500 and 450.
  EXPECT_EQ(s["answer"], std::string(400, 'a'));
  EXPECT_EQ(s["note"], std::string(400, 'n'));
  // The time the last message was written, 12, not the time of its delivery, 100.
  EXPECT_EQ(s["last_at"], 12);
  // The asker's reply last: not settled until the asked agent answers again.
  ASSERT_TRUE(book.reply(kAdaNoFolder, "t1", "Thanks", 200));
  book.delivered(3, 201);
  EXPECT_FALSE(book.resolved(t, 10000));
}

// Everything happens at 100, so each boundary below is 100 plus a length of time. An unanswered
// question drops out after 1800 seconds, at 1900. A settled thread is listed for a day, 86400
// seconds, until 86500. A thread that waits for the person stays, and a dismissed one isn't
// listed.
TEST(TalkSummary, ActiveThreads) {
  talk::Talk book;
  ASSERT_TRUE(book.ask(kAdaNoFolder, kBob, false, "q", 100));  // t1: answered and settled below
  ASSERT_TRUE(book.reply(kBob, "t1", "a", 100));
  book.delivered(1, 100);
  book.delivered(2, 100);
  ASSERT_TRUE(book.ask(kBob, kAdaNoFolder, false, "q", 100));  // t2: no answer
  book.level = talk::Level::ask_every_time;
  ASSERT_TRUE(book.ask(kAdaNoFolder, kBob, true, "r", 100));  // t3: waits
  ASSERT_TRUE(book.ask(kBob, kAdaNoFolder, true, "r", 100));  // t4: waits, dismissed
  ASSERT_TRUE(book.dismiss("t4"));
  const auto ids = [&](std::uint64_t now) {
    std::vector<std::string> out;
    for (const auto& s : book.active(now)) out.push_back(s["id"]);
    return out;
  };
  EXPECT_EQ(ids(1899), (std::vector<std::string>{"t1", "t2", "t3"}));
  EXPECT_EQ(ids(1900), (std::vector<std::string>{"t1", "t3"}));
  EXPECT_EQ(ids(86499), (std::vector<std::string>{"t1", "t3"}));
  EXPECT_EQ(ids(86500), (std::vector<std::string>{"t3"}));
  // The dismissed t4 still counts here: dismissing hides the thread but doesn't decide its
  // message.
  EXPECT_EQ(book.waiting().size(), 2u);
  EXPECT_EQ(book.messages("t1").size(), 2u);
  EXPECT_EQ(book.messages().size(), 5u);
  book.book.threads[1].changes = "c";
  book.book.threads[2].changes = "c";
  // Both threads have changes; marking t2 as told leaves t3 as the one still to report.
  book.told_changes("t2");
  ASSERT_EQ(book.untold_changes().size(), 1u);
  EXPECT_EQ(book.untold_changes()[0].id, "t3");
}

}  // namespace
