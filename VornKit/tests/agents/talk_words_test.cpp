/*
 * Checks how messages and threads between agents are put into words, when a finished thread folds
 * away, when the introduction is due, and which endings and arrivals count as new. message() and
 * thread() give ready-made values, and each test changes only the fields its case depends on. Ages
 * are measured against one fixed time, so the wording doesn't depend on when the tests run.
 * Several tests change the same thread step by step, so the order of their checks matters.
 */
#include "model_world.h"

#include "language_bundle.h"
#include "vornkit/agents/talk_words.h"
#include "vornshared/words/unicode_text.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornShared::TalkMessage;
using VornShared::TalkThread;
namespace TalkWords = VornKit::TalkWords;

// The times in message() and thread() are plain seconds on this same scale. The message is 120
// seconds old, which reads "2 min ago", and the thread 4000 seconds, just over an hour.
const VornShared::Date now = VornShared::Date{} + std::chrono::seconds(1'800'000'000);

TalkMessage message(std::string kind = "ask", TalkMessage::Status status = TalkMessage::Status::delivered) {
  TalkMessage m;
  m.id = 1;
  m.thread = "th1";
  m.from = {"api", "backend"};
  m.to = {"web", "frontend"};
  m.kind = std::move(kind);
  m.text = "Which port?";
  m.at = 1'800'000'000 - 120;
  m.status = status;
  return m;
}

// Open or resolved is the main choice a test makes. The age of 4000 seconds is past the 3600 at
// which a resolved thread folds, so folding tests can start from the default.
TalkThread thread(bool resolved = true) {
  TalkThread t;
  t.id = "th1";
  t.asker = {"api", std::nullopt};
  t.asked = {"web", std::nullopt};
  t.turns = 2;
  t.resolved = resolved;
  t.lastAt = 1'800'000'000 - 4000;
  return t;
}

class TalkWordsTest : public ::testing::Test {
 protected:
  VornSharedTest::LanguageBundle english = VornSharedTest::LanguageBundle::english();
};

TEST_F(TalkWordsTest, TitlesAndTimes) {
  EXPECT_EQ(TalkWords::title(message()), "api asks web");
  EXPECT_EQ(TalkWords::title(message("reply")), "api replies to web");
  // Units are rounded down: 3599 seconds is 59 minutes, and 90000 is 25 hours, as hours don't turn
  // into days. A time 500 seconds ahead, as from a clock that differs, reads "just now".
  const std::pair<std::int64_t, const char*> ago[] = {
      {0, "just now"},   {59, "just now"},   {60, "1 min ago"},   {3599, "59 min ago"},
      {3600, "1 h ago"}, {-500, "just now"}, {90000, "25 h ago"},
  };
  for (auto [seconds, text] : ago)
    EXPECT_EQ(TalkWords::ago(static_cast<std::uint64_t>(1'800'000'000 - seconds), now), text) << seconds;
  EXPECT_EQ(TalkWords::subtitle(message(), now), "backend \u2192 frontend \u00b7 2 min ago");
  // The projects are shown as a pair. With the receiver's missing, the sender's is left out too
  // and only the age remains.
  auto bare = message();
  bare.to.project.reset();
  EXPECT_EQ(TalkWords::subtitle(bare, now), "2 min ago");
}

TEST_F(TalkWordsTest, Meta) {
  auto mine = message("ask", TalkMessage::Status::waiting);
  // Both flags are set, and having written the message outranks having allowed it, so only "you
  // wrote it" appears.
  mine.writtenByUser = true;
  mine.byUser = true;
  EXPECT_EQ(TalkWords::meta(mine, "10:04"), "\u00b7 you wrote it \u00b7 10:04 \u00b7 waiting for you");
  // Fixes the order of the parts when nearly all are present: who allowed it, the time, whom the
  // reply goes to, the status, the edit.
  auto reply = message("reply", TalkMessage::Status::declined);
  reply.byUser = true;
  reply.edited = true;
  EXPECT_EQ(TalkWords::meta(reply, "10:04"),
            "\u00b7 you allowed it \u00b7 10:04 \u00b7 reply to web \u00b7 declined \u00b7 edited by you");
  // An ask from an agent that was delivered unedited has nothing to add to its time.
  EXPECT_EQ(TalkWords::meta(message(), "10:04"), "\u00b7 10:04");
}

TEST_F(TalkWordsTest, WhenTheReceiverGetsIt) {
  auto idle = decoded(entry("web"));
  auto working = decoded(entry("web", "working"));
  auto needs = decoded(asking("web"));
  auto typed = decoded(asking("web", "q1", Json::array({option(1, "Type a reply", "typed")})));
  typed.needsYou = false;
  // Each row pairs a receiver's state with its sentence; no entry at all means the receiver isn't
  // running.
  struct Row {
    std::optional<VornShared::Entry> receiver;
    std::string text;
  } rows[] = {
      {std::nullopt, "web isn't running, so this waits until it is."},
      {needs, "web is waiting on you, so it gets this once you've answered it."},
      {working, "web is working, so it gets this when it's done."},
      {idle, "web is idle, so it gets this right away."},
  };
  // The messages here are replies, so nothing is said about a further reply even though the last
  // argument is true. For an ask, as below, that argument picks the closing sentence: true sends
  // the reply straight back, false brings it to the user first.
  for (const auto& row : rows) EXPECT_EQ(TalkWords::when(message("reply"), row.receiver, true), row.text);
  EXPECT_EQ(TalkWords::when(message(), working, true),
            "web is working, so it gets this when it's done. Its reply goes straight back.");
  EXPECT_EQ(TalkWords::when(message(), std::nullopt, false),
            "web isn't running, so this waits until it is. Its reply comes back to you first.");
}

TEST_F(TalkWordsTest, TurnsTailAndSummary) {
  auto t = thread(false);
  EXPECT_EQ(TalkWords::turns(t, 6), "Turn 2 of 6 before Vorn stops to ask you");
  // A pause takes over from the turn count and names the limit passed in, 6, not the thread's own
  // 2 turns.
  t.paused = true;
  EXPECT_EQ(TalkWords::turns(t, 6), "Paused after 6 turns: Vorn is asking you");
  // Stopped is set while paused still is, and it wins. It gives the turns really taken, so 0 is a
  // valid number there.
  t.stopped = true;
  EXPECT_EQ(TalkWords::turns(t, 6), "Stopped by you after 2 turns");
  t.turns = 0;
  EXPECT_EQ(TalkWords::turns(t, 6), "Stopped by you after 0 turns");
  // Clearing stopped brings the pause back, which shows that paused was only outranked.
  t.stopped = false;
  EXPECT_EQ(TalkWords::turns(t, 6), "Paused after 6 turns: Vorn is asking you");
  // thread() sets no message count, and that reads as 0 messages, in the plural; only 1 takes the
  // singular.
  EXPECT_EQ(TalkWords::tail(t), " \u00b7 0 messages");
  t.count = 1;
  EXPECT_EQ(TalkWords::tail(t), " \u00b7 1 message");
  t.count = 4;
  // Nobody waiting leaves the part out, where 2 adds "2 waiting for you".
  t.waiting = 0;
  EXPECT_EQ(TalkWords::tail(t), " \u00b7 4 messages");
  t.waiting = 2;
  EXPECT_EQ(TalkWords::summary(t), "api \u2194 web \u00b7 4 messages \u00b7 2 waiting for you");
}

TEST_F(TalkWordsTest, Excerpts) {
  // Markdown marks, bullets and repeated spaces go, and a closing full stop is added where the
  // line has none. Lines without enough to say are passed over: "12 34" has no letters, and "one"
  // before the line separator is a single word. The dot in "v1.2" doesn't end a sentence because
  // no space follows it.
  const std::pair<const char*, std::optional<std::string>> rows[] = {
      {"**Done.** Tests pass now", std::nullopt},
      {"- Fixed the parser. Also cleaned up", "Fixed the parser."},
      {"\n\n## Port 8080 is free\nmore", "Port 8080 is free."},
      {"12 34\nThe `api` answers   on  8080?  yes", "The api answers on 8080?"},
      {"> __Use__ the cache!", "Use the cache!"},
      {"v1.2 ships today", "v1.2 ships today."},
      {"Done\u2026", std::nullopt},
      {"OK", std::nullopt},
      {"", std::nullopt},
      {"\u2022 \u2022 Ready to merge\u2026", "Ready to merge\u2026"},
      {"one\u2028two words here", "two words here."},
      {"The answer is that the service listens on port 8080 of the loopback interface only",
       "The answer is that the service listens on port 8080 of the\u2026"},
      {"Supercalifragilisticexpialidocious Supercalifragilisticexpialidocious x",
       "Supercalifragilisticexpialidocious\u2026"},
  };
  // Long sentences are cut between words to fit 64 characters. The text up to "of the" has 58;
  // adding " loopback" makes 67, so it ends there with an ellipsis. Likewise two words of 34
  // letters and a space make 69, so only the first is kept.
  for (const auto& [text, want] : rows) EXPECT_EQ(TalkWords::excerpt(text), want) << text;
  // The first word alone is over the limit, so there is no space to cut at and the word itself
  // must be shortened. Characters are counted because the ellipsis takes three bytes in UTF-8.
  auto cut = *TalkWords::excerpt(std::string(70, 'a') + " b");
  EXPECT_LE(VornShared::characters(cut).size(), 64u);
}

TEST_F(TalkWordsTest, OutcomeAndFolding) {
  // An answer that yields an excerpt is preferred, even though the note is set as well.
  auto t = thread();
  t.answer = "- Fixed the parser. Also cleaned up";
  t.note = "Port is 8080 now.";
  EXPECT_EQ(TalkWords::outcome(t), "web answered api: Fixed the parser.");
  // "Done." is too short for an excerpt, so the outcome turns to the shared note. Once that is
  // gone too, only the general sentence is left.
  t.answer = "**Done.** Tests pass now";
  EXPECT_EQ(TalkWords::outcome(t), "web answered api in a shared note: Port is 8080 now.");
  t.note.reset();
  EXPECT_EQ(TalkWords::outcome(t), "api and web finished talking.");
  EXPECT_FALSE(TalkWords::outcome(thread(false)));

  EXPECT_TRUE(TalkWords::folds(t, now));
  // Exactly an hour doesn't fold yet; it takes more than 3600 seconds.
  t.lastAt = 1'800'000'000 - 3600;
  EXPECT_FALSE(TalkWords::folds(t, now));
  // Without a last time there is no age to compare, and a resolved thread then counts as old.
  t.lastAt.reset();
  EXPECT_TRUE(TalkWords::folds(t, now));
  // This thread is 4000 seconds old as well, but an unresolved one stays unfolded whatever its
  // age.
  EXPECT_FALSE(TalkWords::folds(thread(false), now));
  EXPECT_TRUE(VornKit::goingOn(thread(false)));
  EXPECT_FALSE(VornKit::goingOn(thread(true)));
}

TEST(TalkWordsFrenchTest, WordsAreLookedUp) {
  // Keys must match the English format to the letter, placeholders included: minutes use %lld,
  // turns use %u. A changed specifier in the code would miss its translation and show English.
  auto french = VornSharedTest::LanguageBundle::french({
      {"%@ asks %@", "%@ demande à %@"},
      {"%lld min ago", "il y a %lld min"},
      {"Turn %u of %u before Vorn stops to ask you", "Tour %u sur %u avant que Vorn ne vous demande"},
      {"%@ answered %@: %@", "%@ a répondu à %@ : %@"},
      {"you wrote it", "vous l’avez écrit"},
      {"Its reply goes straight back.", "Sa réponse revient directement."},
  });
  EXPECT_EQ(TalkWords::title(message()), "api demande à web");
  EXPECT_EQ(TalkWords::ago(1'800'000'000 - 300, now), "il y a 5 min");
  EXPECT_EQ(TalkWords::turns(thread(false), 6), "Tour 2 sur 6 avant que Vorn ne vous demande");
  auto t = thread();
  t.answer = "Fixed the parser.";
  EXPECT_EQ(TalkWords::outcome(t), "web a répondu à api : Fixed the parser.");
  auto mine = message();
  mine.writtenByUser = true;
  EXPECT_EQ(TalkWords::meta(mine, "10:04"), "\u00b7 vous l’avez écrit \u00b7 10:04");
  // Each sentence is looked up by itself, so one without a translation stays English beside a
  // translated one.
  EXPECT_EQ(TalkWords::when(message(), std::nullopt, true),
            "web isn't running, so this waits until it is. Sa réponse revient directement.");
}

TEST(TalkIntroTest, ShownOnceAndWordedByLevel) {
  auto english = VornSharedTest::LanguageBundle::english();
  // A folder of its own keeps these defaults apart from the user's real ones and starts without
  // the key.
  VornSharedTest::TempFolder folder;
  VornShared::UserDefaults defaults(folder.path(), "vorn");
  EXPECT_TRUE(VornKit::TalkIntro::due(defaults));
  (void)defaults.set("talkExplained", "yes");
  // The text "yes" under the key doesn't count as having been shown. The introduction stays due
  // until shown() records it.
  EXPECT_TRUE(VornKit::TalkIntro::due(defaults));
  VornKit::TalkIntro::shown(defaults);
  EXPECT_FALSE(VornKit::TalkIntro::due(defaults));
  // With no level known, the introduction uses the wording for questionsFreely.
  EXPECT_EQ(VornKit::TalkIntro::words(std::nullopt), VornKit::TalkIntro::words(VornShared::TalkLevel::questionsFreely));
  EXPECT_EQ(VornKit::TalkIntro::words(VornShared::TalkLevel::askEveryTime),
            "Your agents can ask each other. Every message waits for you first.");
  EXPECT_EQ(VornKit::TalkIntro::words(VornShared::TalkLevel::everythingFreely),
            "Your agents can ask each other. Their messages go straight through, up to the limits in Settings.");
}

TEST(TalkWatchersTest, TheFirstCallTakesABaseline) {
  VornKit::TalkEndings endings;
  auto done = thread();
  auto open = thread(false);
  open.id = "th2";
  // One thread is already resolved at the first call. It is taken as known, so that endings from
  // before the watch began aren't reported as news.
  EXPECT_TRUE(endings.ended({done, open}).empty());
  EXPECT_TRUE(endings.ended({done, open}).empty());
  open.resolved = true;
  EXPECT_EQ(endings.ended({done, open}), std::vector<TalkThread>{open});
  // A resolved thread is reported again once its last time moves on, so the watch has to remember
  // more than the id.
  done.lastAt = *done.lastAt + 10;
  EXPECT_EQ(endings.ended({done, open}), std::vector<TalkThread>{done}) << "ended again with a newer message";

  VornKit::TalkWatch watch;
  auto first = message();
  auto second = message();
  second.id = 2;
  EXPECT_TRUE(watch.arrived({first}).empty());
  EXPECT_EQ(watch.arrived({first, second}), std::vector<TalkMessage>{second});
  // Leaving the first message out of the list doesn't make the second one new again.
  EXPECT_TRUE(watch.arrived({second}).empty());

  using Now = VornKit::QuietHours::Now;
  EXPECT_TRUE(VornKit::TalkEndings::shows({false, true, true, Now::open}));
  EXPECT_FALSE(VornKit::TalkEndings::shows({true, false, false, Now::open}));
  EXPECT_FALSE(VornKit::TalkEndings::shows({false, false, false, Now::approvalsOnly}));
}

}  // namespace
}  // namespace VornKitTest
