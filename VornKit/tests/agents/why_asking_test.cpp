/*
 * Checks the sentence that tells a person why an agent is asking, the time words and excerpts it
 * is made of, and the watch that reports agents waiting for a reply. Entries are built as JSON in
 * layers: a question with a command or a file, then optionally what the person had asked, and are
 * decoded just before use. The present time and the calendar are passed in, so the results don't
 * depend on the machine's clock or zone. French comes from a bundle set for the whole process,
 * which the fixture puts back after each test.
 */
#include "test_paths.h"
#include "vornkit/agents/why_asking.h"

#include "model_world.h"
#include "vornshared/runtime/bundle.h"
#include "main_bundle.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::Calendar;
using VornShared::Date;
namespace WhyAsking = VornKit::WhyAsking;

// 15:00 in Paris.
const Date kNow = *VornShared::dateFromText("2026-12-17T14:00:00Z");

// `at` in milliseconds since 1970, as the service sends it.
Json asked(Json e, const std::string& text, std::optional<long long> at) {
  // Without a time the at key is left out entirely, and the sentence then says "what you asked"
  // with no time words.
  e["asked"] = {{"text", text}};
  if (at) e["asked"]["at"] = *at;
  return e;
}

// A pane without a name of the person's: its sentences name it by its title.
Json commanding(const std::string& detail) {
  Json e = asking("%1");
  e["title"] = "Claude";
  // The command itself isn't expected in the sentences, which use the detail or fall back on "run
  // a command".
  e["question"]["command"] = "npm test";
  e["question"]["detail"] = detail;
  return e;
}

// The subject supplies the verb and the file its last path component: "Edit file" with
// "/app/src/login.ts" becomes "edit login.ts".
Json editing(const std::string& file, const std::string& subject) {
  Json e = asking("%1");
  e["title"] = "Claude";
  e["question"]["file"] = file;
  e["question"]["subject"] = subject;
  return e;
}

class WhyAskingTest : public ::testing::Test {
 protected:
  // The main bundle is shared by the whole process. Without this reset, the French one would still
  // be in use for the tests that run afterwards.
  void TearDown() override { VornSharedTest::MainBundle::use(nullptr); }
  // The english flag says whether the agent's own detail may be worked into the sentence. When
  // false, "Run the test suite." gives way to "run a command", as English words would not fit a
  // translated sentence.
  static std::optional<std::string> said(const Json& e, bool english = true) {
    auto sentence = WhyAsking::sentence(decoded(e), kNow, Calendar("Europe/Paris"), english);
    if (!sentence) return std::nullopt;
    return sentence->text;
  }
};

TEST_F(WhyAskingTest, Sentences) {
  struct Case {
    Json entry;
    bool english;
    std::optional<std::string> text;
  };
  // An unsure question gives no sentence at all, although its detail and task would each do.
  Json unsure = asked(commanding("Run the test suite."), "fix it", std::nullopt);
  unsure["question"]["confidence"] = "unsure";
  // A question that carries a form leaves out what the agent wants to do and speaks only of the
  // task it is working on.
  Json form = asked(commanding("Run the test suite."), "fix the login page", std::nullopt);
  form["question"]["ask"] = {{"topics", Json::array()}, {"at", 0}, {"several_answers", false}};
  // The time in the first row is 19800 seconds before kNow, so 9:30 in Paris, hence "this
  // morning". A detail is used only if it starts with a known verb in normal case: "README update"
  // and "RUN it" fall back. Only the first letter is lowered, which keeps "CSS". A task of nothing
  // but dots is dropped along with its clause.
  const Case cases[] = {
      {asked(commanding("Run the test suite."), "fix the login page", 1797496200000), true,
       "Claude wants to run the test suite, while working on what you asked this morning: \u201c"
       "fix the login page\u201d."},
      {commanding("Run the test suite."), false, "Claude wants to run a command."},
      {commanding("README update"), true, "Claude wants to run a command."},
      {commanding("Fix the CSS of the header"), true, "Claude wants to fix the CSS of the header."},
      {commanding("RUN it"), true, "Claude wants to run a command."},
      {asked(editing("/app/src/new.ts", "Create file"), "add a page", std::nullopt), true,
       "Claude wants to create new.ts, while working on what you asked: \u201c"
       "add a page\u201d."},
      {editing("/app/src/login.ts", "Edit file"), true, "Claude wants to edit login.ts."},
      {asked(editing("/app/a.ts", "Edit"), ". . ..", std::nullopt), true, "Claude wants to edit a.ts."},
      {unsure, true, std::nullopt},
      {form, true,
       "Claude is working on what you asked: \u201c"
       "fix the login page\u201d."},
      {asking("w1"), true, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(said(c.entry, c.english), c.text) << c.entry.dump();
  // saysDetail tells the caller whether the detail is already in the sentence; with the fallback
  // wording it is not.
  auto lead = WhyAsking::sentence(decoded(commanding("Run the test suite.")), kNow, Calendar("UTC"), true);
  EXPECT_TRUE(lead->saysDetail);
  EXPECT_FALSE(
      WhyAsking::sentence(decoded(commanding("Run the test suite.")), kNow, Calendar("UTC"), false)->saysDetail);
}

TEST_F(WhyAskingTest, TimeWords) {
  const Calendar paris("Europe/Paris");
  struct Case {
    double secondsAgo;
    std::optional<std::string> words;
  };
  // Below an hour the elapsed time decides, rounded down, so 119 seconds is 1 minute. After that
  // the calendar does: from 15:00, three hours back is 12:00 and already afternoon, five is 10:00,
  // and 26 is 13:00 the day before. Two days back has no words.
  const Case cases[] = {
      {-30, "just now"},          {59, "just now"},         {119, "1 minute ago"},
      {120, "2 minutes ago"},     {3599, "59 minutes ago"}, {3 * 3600, "this afternoon"},
      {5 * 3600, "this morning"}, {26 * 3600, "yesterday"}, {48 * 3600, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        WhyAsking::when(kNow - std::chrono::milliseconds(static_cast<long long>(c.secondsAgo * 1000)), kNow, paris),
        c.words)
        << c.secondsAgo;
  // 20:00 in Paris, asked at 19:00.
  Date evening = *VornShared::dateFromText("2026-12-17T19:00:00Z");
  EXPECT_EQ(WhyAsking::when(evening - std::chrono::hours(1), evening, paris), "this evening");
  // Just after midnight in Paris, 00:30; two hours back is yesterday there but the same day in UTC.
  Date night = *VornShared::dateFromText("2026-12-17T23:30:00Z");
  EXPECT_EQ(WhyAsking::when(night - std::chrono::hours(2), night, paris), "yesterday");
  // The same moment is 21:30 in UTC, with midnight still to come, so the day depends on the
  // calendar given and not on the hours passed.
  EXPECT_EQ(WhyAsking::when(night - std::chrono::hours(2), night, Calendar("UTC")), "this evening");
}

TEST_F(WhyAskingTest, ExcerptsAndShortening) {
  // Takes the first line with any content, reduces runs of spaces and tabs to one space and drops
  // the dots at its end.
  EXPECT_EQ(WhyAsking::excerpt("\n\nFix   the\tlogin page...\nand more"), "Fix the login page");
  EXPECT_EQ(WhyAsking::excerpt("..."), std::nullopt);
  // The Unicode line and paragraph separators and the next-line character break lines just as a
  // newline does, so "two" belongs to the following line.
  EXPECT_EQ(WhyAsking::excerpt("\u2028\u2029 line\u0085two"), "line");

  std::string sixty(60, 'a');
  // The limit is inclusive: 60 characters fit into 60 and get no ellipsis.
  EXPECT_EQ(WhyAsking::shortened(sixty, 60), sixty);
  std::string words = "one two three four five six seven eight nine ten eleven twelve thirteen";
  auto cut = WhyAsking::shortened(words, 20);
  // The ellipsis counts towards the limit. "one two three four" has 18 characters and 19 with it,
  // while " five" would bring the text to 23.
  EXPECT_EQ(cut, "one two three four\u2026");
  // With no space to cut at, the word is broken after 59 characters to leave room for the
  // ellipsis.
  EXPECT_EQ(WhyAsking::shortened(std::string(100, 'x'), 60), std::string(59, 'x') + "\u2026");
  EXPECT_EQ(WhyAsking::shortened("abc, def: ghi jkl", 11), "abc, def\u2026") << "trims punctuation at the cut";
  // "café crème" has 10 characters but 12 bytes, so with the ellipsis it fits a limit of 12 only
  // when characters are counted.
  EXPECT_EQ(WhyAsking::shortened("caf\u00e9 cr\u00e8me br\u00fbl\u00e9e", 12), "caf\u00e9 cr\u00e8me\u2026")
      << "characters, not bytes";
}

TEST_F(WhyAskingTest, InFrench) {
  // Loads the translations from the source tree, so the test fails if the wording there changes.
  VornSharedTest::MainBundle::use(std::make_shared<VornShared::Bundle>(test_paths::source_dir() + "/platform/app",
                                                                       std::vector<std::string>{"fr-FR"}));
  EXPECT_EQ(said(asked(commanding("Run the test suite."), "corrige la page", 1797496200000), false),
            "Claude veut lancer une commande, en travaillant sur ce que vous avez demandé ce matin\u00a0: "
            "«\u00a0corrige la page\u00a0».");
  // This time is 120 seconds before kNow, the first moment that gives two minutes. The quotation
  // marks change with the language too, and have no-break spaces inside them.
  EXPECT_EQ(said(asked(editing("/a/b.ts", "Edit"), "x", 1797515880000), false),
            "Claude veut modifier b.ts, en travaillant sur ce que vous avez demandé il y a 2 minutes\u00a0: "
            "«\u00a0x\u00a0».");
}

TEST_F(WhyAskingTest, RepliesAndWhereAnAgentLives) {
  VornShared::WaitingReply reply{"Which one?", {"A", "B"}, VornShared::WaitingReply::From::words};
  EXPECT_EQ(VornKit::ReplyWords::line(reply), "Which one? · A · B");
  EXPECT_EQ(VornKit::ReplyWords::told("w1"), "w1 is waiting for your reply");
  EXPECT_EQ(VornKit::ReplyWords::answerIn("iTerm"),
            "Answer it in iTerm: Vorn shows the question but doesn't type into it.");

  Json outside = entry("e1");
  outside["origin"] = "elsewhere";
  outside["app"] = "Terminal";
  EXPECT_EQ(VornKit::OpenWhere::bundle(decoded(outside)), "com.apple.Terminal");
  // App names are matched exactly, so a different case finds no bundle.
  outside["app"] = "terminal";
  EXPECT_FALSE(VornKit::OpenWhere::bundle(decoded(outside)));
  Json mine = entry("e2");
  // The app alone isn't enough. This entry keeps its default origin, so no outside app is looked
  // up for it.
  mine["app"] = "Terminal";
  EXPECT_FALSE(VornKit::OpenWhere::bundle(decoded(mine)));
  // These sizes pin the two tables; adding or removing a row means changing the number here as
  // well.
  EXPECT_EQ(VornKit::OpenWhere::bundles().size(), 8u);
  EXPECT_EQ(WhyAsking::verbs().size(), 86u);
}

TEST_F(WhyAskingTest, TheReplyWatchTellsEachNewReplyOnce) {
  // The reported state is a parameter because an agent that is working must not be told, even if
  // it carries a waiting reply.
  auto replying = [](const std::string& pane, const std::string& question, const std::string& reported = "idle") {
    Json e = entry(pane, reported);
    e["waiting_reply"] = {{"question", question}, {"choices", Json::array()}, {"from", "words"}};
    return decoded(e);
  };
  VornKit::ReplyWatch watch;
  EXPECT_TRUE(watch.toTell({replying("a", "Which?")}, true).empty()) << "already waiting at the start";
  EXPECT_TRUE(watch.toTell({replying("a", "Which?")}, true).empty());
  // With false nothing is told, and b isn't marked as told either. It stays due and comes up in
  // the next call that allows telling.
  EXPECT_TRUE(watch.toTell({replying("a", "Which?"), replying("b", "Why?")}, false).empty()) << "not now";
  auto told = watch.toTell({replying("a", "Which one?"), replying("b", "Why?"), replying("c", "?", "working")}, true);
  EXPECT_EQ(told.size(), 2u) << "a's text changed, b waited until it may be told; c works";
  EXPECT_TRUE(watch.toTell({replying("b", "Why?")}, true).empty());
  // An empty list makes the watch forget b. The same question under the same pane then counts as a
  // new wait.
  watch.toTell({}, true);
  EXPECT_EQ(watch.toTell({replying("b", "Why?")}, true).size(), 1u) << "it stopped waiting, so it is told again";
}

}  // namespace
}  // namespace VornKitTest
