// An agent's check, the notes and the delivery marks.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <time.h>

#include "talk/talk.h"
#include "support/talk_agents.h"

namespace {

using talk::Status;

using talk_test::kAda;
using talk_test::kBob;

// A reply carries its text under "request", as a question does, and a field with no value is
// written as null, so the dump still has all six keys.
TEST(TalkCheck, TheMessageRecordSaysOnlyWhatVornSets) {
  talk::Message reply{.thread = "t2", .from = kBob, .to = kAda, .kind = talk::Kind::reply, .text = "Port 8080."};
  EXPECT_EQ(
      talk::message_json(reply).dump(),
      R"({"answer_only":null,"approved_by_user":null,"from":"bob","kind":"reply","request":"Port 8080.","thread":"t2"})");

  talk::Message question{.thread = "t1", .from = kAda, .to = kBob, .text = "Which port?"};
  // The kind is left at its default here, so answer_only picks the word in the record: true gives
  // "question", false gives "request" further down.
  question.answer_only = true;
  // 46800 + 420 + 5 = 47225 seconds, which is 13:07:05 in UTC. The record keeps only hours and
  // minutes, so the five seconds must not show up in it.
  question.approved = talk::Approval{3600 * 13 + 60 * 7 + 5, "the Mac"};
  auto record = talk::message_json(question);
  EXPECT_EQ(record["kind"], "question");
  // The hours and minutes in the machine's own zone.
  const std::time_t approved = 3600 * 13 + 60 * 7 + 5;
  std::tm local{};
  ASSERT_NE(localtime_r(&approved, &local), nullptr);
  EXPECT_EQ(record["approved_by_user"].dump(),
            fmt::format(R"({{"at":"{:02}:{:02}","on":"the Mac"}})", local.tm_hour, local.tm_min));
  // The field holds a sentence for the receiving agent, not a boolean. Only its length in bytes is
  // pinned, so a rewording of another length fails here.
  EXPECT_EQ(record["answer_only"].get<std::string>().size(), 161u);
  question.answer_only = false;
  EXPECT_EQ(talk::message_json(question)["kind"], "request");
}

TEST(TalkCheck, ACheckHandsOverMessagesAndTellsOfOwnOnes) {
  talk::Talk book;
  // The third argument is false for a question and true for a request to do something. At the
  // book's starting level a question is approved at once.
  ASSERT_TRUE(book.ask(kAda, kBob, false, "Which port?", 1));  // t1, approved
  // The stricter level holds back only what is asked from here on; t1 keeps its approval.
  book.level = talk::Level::ask_every_time;
  ASSERT_TRUE(book.ask(kAda, kBob, true, "Bump it.", 2));  // t2, waiting
  ASSERT_TRUE(book.ask(kBob, kAda, true, "And you?", 3));  // t3, waiting
  // The 3 is a message id, counted across all threads. It agrees with t3 only because each thread
  // has a single message so far.
  ASSERT_TRUE(book.decide_from(3, {talk::Verdict::Kind::decline}, "the Mac", 4));

  // A thread id narrows the whole check. t2 still waits for the user, so bob gets nothing, and t1
  // must stay approved instead of being marked read unseen.
  auto only = book.check("bob", "t2");
  EXPECT_TRUE(only.messages.empty());
  EXPECT_TRUE(only.updates.empty());
  EXPECT_EQ(book.book.messages[0].status, Status::approved);

  // Updates go to a message's sender: bob hears of his own t3, but not that ada's t2 is waiting
  // for him.
  auto bob = book.check("bob", std::nullopt);
  ASSERT_EQ(bob.messages.size(), 1u);
  EXPECT_EQ(bob.messages[0]["request"], "Which port?");
  EXPECT_EQ(bob.updates, (std::vector<std::string>{"[t3] The user declined your message to ada."}));
  EXPECT_EQ(book.book.messages[0].status, Status::read);
  // Read once: a later delivery pass doesn't type it.
  book.delivered(1, 9);
  EXPECT_EQ(book.book.messages[0].status, Status::read);
  // A decline is told once, so the second check has nothing left to say.
  EXPECT_TRUE(book.check("bob", std::nullopt).updates.empty());

  // A waiting message is reported again on each check for as long as it waits, unlike the decline.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(book.check("ada", std::nullopt).updates,
              (std::vector<std::string>{"[t2] Your message to bob is waiting for the user."}));
  EXPECT_EQ(book.check("ada", std::nullopt).to_json(), R"({
  "messages": [],
  "updates": [
    "[t2] Your message to bob is waiting for the user."
  ]
})");
}

TEST(TalkCheck, DeliveryMarksAndWatches) {
  talk::Talk book;
  ASSERT_TRUE(book.ask(kAda, kBob, false, "Which port?", 1));
  ASSERT_TRUE(book.reply(kBob, "t1", "8080", 2));
  // Both the approved question to bob and the reply to ada are due.
  EXPECT_EQ(book.due().size(), 2u);
  book.delivered(1, 5);
  // A second mark changes nothing: the time stays 5 and no second watch is opened.
  book.delivered(1, 6);
  EXPECT_EQ(book.book.messages[0].status, Status::delivered);
  EXPECT_EQ(book.book.messages[0].delivered_at, 5u);
  EXPECT_EQ(book.book.watching, (std::vector<talk::Watch>{{"t1", "bob", 5}}));
  book.delivered(2, 7);  // a reply to the asker opens no watch
  EXPECT_EQ(book.book.watching.size(), 1u);
  EXPECT_TRUE(book.due().empty());
  // Typed first, still handed over by the next check.
  EXPECT_EQ(book.check("bob", std::nullopt).messages.size(), 1u);

  // A second watch for the same thread and agent differs only in its start. Each call below ends
  // just the watch it names, and the first change noted on the thread isn't overwritten by the
  // later one.
  book.book.watching.push_back({"t1", "bob", 8});
  book.watched({"t1", "bob", 5}, "Changed README.md");
  book.watched({"t1", "bob", 8}, "Changed main.cpp");
  EXPECT_TRUE(book.book.watching.empty());
  EXPECT_EQ(book.book.threads[0].changes, "Changed README.md");
}

TEST(TalkCheck, NotesHaveTopicsAndShareTheRate) {
  talk::Talk book;
  EXPECT_EQ(book.post_note("ada", std::string(81, 'x'), "n", 1).error(),
            "A note needs a topic of up to 80 characters.");
  EXPECT_EQ(book.post_note("ada", "  ", "n", 1).error(), "A note needs a topic of up to 80 characters.");
  EXPECT_EQ(book.post_note("ada", "t", " ", 1).error(), "The message is empty.");
  // The topic is trimmed before it is measured: 83 bytes go in, and the 80 that remain are within
  // the limit.
  ASSERT_TRUE(book.post_note("ada", "  " + std::string(80, 'x') + " ", "n", 1));
  EXPECT_EQ(book.notes[0].topic, std::string(80, 'x'));
  // One note above, eight here and the question make ten sends for ada, so the next one is
  // refused. The three refused notes didn't count.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(book.post_note("ada", "Schema", "n" + std::to_string(i), 1));
  ASSERT_TRUE(book.ask(kAda, kBob, false, "q", 1));
  EXPECT_EQ(book.post_note("ada", "t", "n", 2).error(), "You are sending too fast. Try again in a few minutes.");
  // Twelve in a row pass because the user's own notes are outside the rate.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(book.add_user_note("schema", "mine", 2));
  EXPECT_EQ(book.notes.back().from, "you");
}

TEST(TalkCheck, ReadingNotesNewestFirstByTopic) {
  talk::Talk book;
  ASSERT_TRUE(book.post_note("ada", "schema", "one", 1));
  ASSERT_TRUE(book.post_note("bob", "Été", "two", 2));
  ASSERT_TRUE(book.post_note("bob", "Schema", "three", 3));
  auto texts = [&](std::optional<std::string_view> topic) {
    std::vector<std::string> out;
    for (const auto& n : book.read_notes(topic)) out.push_back(n.text);
    return out;
  };
  EXPECT_EQ(texts(std::nullopt), (std::vector<std::string>{"three", "two", "one"}));
  // The topic asked for is trimmed and matched without regard to case, but only for ASCII letters:
  // "été" and "ÉTÉ" don't find "Été".
  EXPECT_EQ(texts(" SCHEMA "), (std::vector<std::string>{"three", "one"}));
  EXPECT_EQ(texts("été"), std::vector<std::string>{});
  EXPECT_EQ(texts("ÉTÉ"), std::vector<std::string>{});
  EXPECT_EQ(texts("Été"), (std::vector<std::string>{"two"}));
  // A blank topic matches nothing; only a missing one lists every note.
  EXPECT_EQ(texts(" "), std::vector<std::string>{});
}

}  // namespace
