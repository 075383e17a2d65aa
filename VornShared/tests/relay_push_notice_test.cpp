/*
 * Checks how a push notice is built from a question offer, cleaned, turned into body text and read
 * back from JSON. PushNotice::of picks the texts out of a QuestionOffer, make cleans the texts it
 * is given and drops counts below one, and body joins prompt and detail. Reading through
 * RelayMessage::from is a separate path that leaves the texts as they came. Most cases are rows of
 * input and wanted output, so a new rule usually means a new row.
 */
#include "vornshared/relay/pairing_invite.h"
#include "vornshared/relay/push_notice.h"
#include "vornshared/relay/relay_message.h"
#include "vornshared/words/command_text.h"

#include <gtest/gtest.h>

#include <functional>

using namespace VornShared;

namespace {

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Sets no prompt, detail, command or file, so each case shows exactly what it adds; the single
// choice Yes is what stands in for a missing prompt.
QuestionOffer offer() {
  QuestionOffer o;
  o.questionId = "q-1";
  o.agent = {"a1", "Codex", "codex", "shop", std::nullopt};
  o.choices = {{1, "Yes", QuestionOffer::Option::Kind::answer, std::nullopt, std::nullopt}};
  return o;
}

}  // namespace

// The limit is 180 characters as a reader sees them, not bytes or scalars: 181 letters become 179
// and an ellipsis, while 180 thumbs pass whole at 1440 bytes. Nothing is trimmed after the cut, so
// the 182-character row keeps its space at place 179 in front of the ellipsis. A newline inside
// the text turns into a space, but a tab or carriage return there stays.
TEST(PushNotice, CleansAndCutsTexts) {
  const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // one character of two scalars
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"  two\nwords  ", "two words"},
      {"a\tb", "a\tb"},
      {"\t\xC2\xA0\xE2\x80\x83 lead and trail \xE3\x80\x80\t", "lead and trail"},  // Zs spaces and tabs
      {"keeps\r\nother breaks", "keeps\r other breaks"},
      {"\n\nx\n", "x"},
      {std::string(180, 'a'), std::string(180, 'a')},
      {std::string(181, 'a'), std::string(179, 'a') + "…"},
      {repeated(thumb, 181), repeated(thumb, 179) + "…"},
      {repeated(thumb, 180), repeated(thumb, 180)},
      {std::string(178, 'a') + " b" + "cc", std::string(178, 'a') + " …"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PushNotice::clean(c.text), c.want) << c.text.substr(0, 30);
}

TEST(PushNotice, MadeWithCleanTextsAndAPositiveMoreLines) {
  // The question id goes through untouched, blanks and newline included, as an identifier has to
  // match exactly. The count of 0 becomes no count at all, like the -3 below.
  auto notice = PushNotice::make(" q\n1 ", "  Codex\n", std::string_view(" shop "), QuestionOffer::Kind::stop,
                                 "Stop?\n", std::nullopt, 0);
  EXPECT_EQ(notice,
            (PushNotice{" q\n1 ", "Codex", "shop", QuestionOffer::Kind::stop, "Stop?", std::nullopt, std::nullopt}));
  EXPECT_EQ(PushNotice::make("q", "a", std::nullopt, QuestionOffer::Kind::dialog, "p", std::nullopt, -3).moreLines,
            std::nullopt);
  EXPECT_EQ(PushNotice::make("q", "a", std::nullopt, QuestionOffer::Kind::dialog, "p", std::nullopt, 2).moreLines, 2);
}

TEST(PushNotice, FromAnOffer) {
  // The prompt falls back to the first choice, then to an empty string. A command of several lines
  // wins over the offer's own detail: "a\nb" beside the detail Why gives "a" and 1 more line.
  // Otherwise the detail is used unless it is empty or repeats the prompt; then the command steps
  // in, or the file when there is no command.
  struct Case {
    const char* what;
    std::function<void(QuestionOffer&)> change;
    std::string prompt;
    std::optional<std::string> detail;
    std::optional<std::int64_t> moreLines;
  } cases[] = {
      {"first choice as headline", [](QuestionOffer&) {}, "Yes", std::nullopt, std::nullopt},
      {"no choices, no prompt",
       [](QuestionOffer& o) {
         o.choices.clear();
         o.detail = "d";
       },
       "", "d", std::nullopt},
      {"detail equal to the prompt takes the command",
       [](QuestionOffer& o) {
         o.prompt = "Run?";
         o.detail = "Run?";
         o.command = "make";
       },
       "Run?", "make", std::nullopt},
      {"detail equal to the prompt, no command, takes the file",
       [](QuestionOffer& o) {
         o.prompt = "Run?";
         o.detail = "Run?";
         o.file = "a.c";
       },
       "Run?", "a.c", std::nullopt},
      {"empty detail passed over",
       [](QuestionOffer& o) {
         o.prompt = "P";
         o.detail = "";
         o.file = "f";
       },
       "P", "f", std::nullopt},
      {"three-line command",
       [](QuestionOffer& o) {
         o.prompt = "Run?";
         o.command = "a\nb\nc";
       },
       "Run?", "a", 2},
      {"one-line command alone",
       [](QuestionOffer& o) {
         o.prompt = "Run?";
         o.command = "make test";
       },
       "Run?", "make test", std::nullopt},
      {"detail, and a command of two lines",
       [](QuestionOffer& o) {
         o.prompt = "Run?";
         o.detail = "Why";
         o.command = "a\nb";
       },
       "Run?", "a", 1},
      {"detail, and a command of one line",
       [](QuestionOffer& o) {
         o.prompt = "Run?";
         o.detail = "Why";
         o.command = "a";
       },
       "Run?", "Why", std::nullopt},
  };
  for (const auto& c : cases) {
    // A fresh offer for each row keeps one row's changes from leaking into the next.
    QuestionOffer o = offer();
    c.change(o);
    auto notice = PushNotice::of(o);
    EXPECT_EQ(notice.prompt, c.prompt) << c.what;
    EXPECT_EQ(notice.detail, c.detail) << c.what;
    EXPECT_EQ(notice.moreLines, c.moreLines) << c.what;
    EXPECT_EQ(notice.agent, "Codex");
    EXPECT_EQ(notice.project, "shop");
    EXPECT_EQ(notice.questionId, "q-1");
  }
  QuestionOffer noProject = offer();
  // A missing project stays missing instead of becoming an empty string, and the agent's name is
  // cleaned on this path too.
  noProject.agent.project.reset();
  noProject.agent.name = " Long\nname ";
  noProject.kind = QuestionOffer::Kind::retry;
  auto notice = PushNotice::of(noProject);
  EXPECT_EQ(notice.project, std::nullopt);
  EXPECT_EQ(notice.agent, "Long name");
  EXPECT_EQ(notice.kind, QuestionOffer::Kind::retry);
}

TEST(PushNotice, BodyJoinsPromptAndDetail) {
  // The count goes in brackets behind the detail, giving "Run?\na (+2 more lines)". When prompt or
  // detail is empty the line break goes too, so the body has no blank line.
  PushNotice three{"q", "a", std::nullopt, QuestionOffer::Kind::dialog, "Run?", "a", 2};
  EXPECT_EQ(three.body(), "Run?\na (" + CommandText::moreWords(2) + ")");
  EXPECT_EQ(CommandText::moreWords(2), "+2 more lines");
  EXPECT_EQ((PushNotice{"q", "a", {}, QuestionOffer::Kind::dialog, "", "only", {}}).body(), "only");
  EXPECT_EQ((PushNotice{"q", "a", {}, QuestionOffer::Kind::dialog, "Run?", "", {}}).body(), "Run?");
  EXPECT_EQ((PushNotice{"q", "a", {}, QuestionOffer::Kind::dialog, "", {}, {}}).body(), "");
}

TEST(PushNotice, CollapseIdIsHexOfTheQuestion) {
  std::string id = PushNotice::collapseId("q1");
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(id, PushNotice::collapseId("q1"));
  EXPECT_NE(id, PushNotice::collapseId("q2"));
  // The first half of SHA-256("vorn-push:") for the empty id.
  EXPECT_EQ(PushNotice::collapseId(""), RelayHash::of("vorn-push:").substr(0, 32));
}

TEST(PushNotice, ReadsStrictKindsAndKeepsWhatItReads) {
  // What is read doesn't go through make's rules: the blanks around the agent and a more_lines of
  // 0 survive, and the unknown key is ignored. The kind must match in case, so Dialog is refused,
  // as is a notice without an agent.
  auto read = RelayMessage::from(
      R"({"type":"notice","seq":1,"sent_at":1,"question_id":"q","agent":"  a  ","kind":"undo","prompt":"p","more_lines":0,"extra":1})");
  ASSERT_TRUE(read);
  const auto& notice = std::get<PushNotice>(read->body);
  EXPECT_EQ(notice.agent, "  a  ");
  EXPECT_EQ(notice.moreLines, 0);
  EXPECT_FALSE(RelayMessage::from(
      R"({"type":"notice","seq":1,"sent_at":1,"question_id":"q","agent":"a","kind":"Dialog","prompt":"p"})"));
  EXPECT_FALSE(
      RelayMessage::from(R"({"type":"notice","seq":1,"sent_at":1,"question_id":"q","kind":"dialog","prompt":"p"})"));
}

TEST(PushEnvironment, ExactWordsOnly) {
  EXPECT_EQ(json::from_word<PushEnvironment>("production"), PushEnvironment::production);
  EXPECT_EQ(json::from_word<PushEnvironment>("sandbox"), PushEnvironment::sandbox);
  EXPECT_EQ(json::from_word<PushEnvironment>("Production"), std::nullopt);
}
