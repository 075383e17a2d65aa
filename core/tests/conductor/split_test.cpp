// Reading the AI service's split of a goal, and what is sent for it.
#include <gtest/gtest.h>

#include "conductor/model/model.h"

namespace conductor::model {
namespace {

using Json = nlohmann::json;

const Asked kAsked{.goal = "Fix the login page",
                   .folders = {{"/home/ada/app", "a project", true}, {"/home/ada/Desktop", "Desktop", false}},
                   .kinds = {"claude", "codex"}};

Json part(const std::string& words, Json after = Json::array(), const std::string& folder = "/home/ada/app") {
  return {{"title", "T"}, {"kind", "claude"}, {"folder", folder}, {"instruction", words}, {"after", after}};
}

Json answer(Json parts, Json name = "Login Fix") { return {{"name", name}, {"parts", parts}}; }

TEST(ReadAnswer, AnyFailedCheckMakesTheWholeAnswerBad) {
  Json seven = Json::array();
  for (int i = 0; i < 7; ++i) seven.push_back(part("w"));
  auto changed = [](Json p, const std::string& key, Json value) {
    p[key] = value;
    return p;
  };
  const std::vector<std::pair<std::string, std::string>> cases{
      {"not json", "{"},
      {"seven parts", answer(seven).dump()},
      {"no part", answer(Json::array()).dump()},
      {"no name", Json{{"parts", {part("w")}}}.dump()},
      {"no parts", Json{{"name", "n"}}.dump()},
      {"a name of the wrong type", answer(Json::array({part("w")}), 3).dump()},
      {"waits as a text", answer(Json::array({changed(part("w"), "after", "1")})).dump()},
      {"no title", answer(Json::array({changed(part("w"), "title", nullptr)})).dump()},
      {"an unknown folder", answer(Json::array({part("w", Json::array(), "/home/ada/elsewhere")})).dump()},
      {"a kind not asked", answer(Json::array({changed(part("w"), "kind", "grok")})).dump()},
      {"blank words", answer(Json::array({part(" \n\t")})).dump()},
      {"words too long", answer(Json::array({part(std::string(2001, 'w'))})).dump()},
      {"a wait for none", answer(Json::array({part("a"), part("b", {0})})).dump()},
      {"a wait for itself", answer(Json::array({part("a"), part("b", {2})})).dump()},
      {"a wait past the last", answer(Json::array({part("a"), part("b", {3})})).dump()},
      {"a negative wait", answer(Json::array({part("a"), part("b", {-1})})).dump()},
      {"a loop", answer(Json::array({part("a", {2}), part("b", {1})})).dump()},
  };
  for (const auto& [what, text] : cases) {
    auto read = read_answer(text, kAsked);
    ASSERT_FALSE(read) << what;
    EXPECT_EQ(read.error(), ai::Unanswered::Unreadable) << what;
  }
}

TEST(ReadAnswer, AcceptedPartsAreTidiedAndMatchedToTheRealFolder) {
  Json title_part = part("  do it  ");
  title_part["title"] = std::string(81, 't');
  Json lines_part = part(std::string(2000, 'w'), {2, 2, 1}, "~/app");
  lines_part["title"] = "one\n  two\tthree";
  lines_part["extra"] = true;
  auto read = read_answer(answer(Json::array({title_part, part("b"), lines_part})).dump(), kAsked);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "login-fix");
  ASSERT_EQ(read->parts.size(), 3u);
  EXPECT_EQ(read->parts[0].title, std::string(79, 't') + "…");
  EXPECT_EQ(read->parts[0].instruction, "do it");
  EXPECT_EQ(read->parts[0].where, "mac");
  EXPECT_EQ(read->parts[0].model, std::nullopt);
  EXPECT_EQ(read->parts[2].title, "one two three");
  EXPECT_EQ(read->parts[2].after, (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(read->parts[2].folder, "/home/ada/app");
  EXPECT_EQ(read->parts[2].instruction.size(), 2000u);
}

TEST(ReadAnswer, AnUnusableNameTakesTheGoals) {
  for (Json name : {Json(""), Json("!!!"), Json("Goal")}) {
    auto read = read_answer(answer(Json::array({part("a")}), name).dump(), kAsked);
    ASSERT_TRUE(read) << name;
    EXPECT_EQ(read->name, "fix-the-login") << name;
  }
}

TEST(Body, ScrubsTheGoalAndSendsFoldersThatScrubAlikeOnce) {
  Asked asked{.goal = "use token ghp_0123456789abcdefghijklmnopqrstuvwxyz",
              .folders = {{"/home/ada/app", "a project", true},
                          {"/home/bob/app", "this", false},
                          {"/tmp/x", "Downloads", false}},
              .kinds = {"claude"}};
  auto sent = body(asked);
  EXPECT_EQ(sent["goal"].get<std::string>().find("ghp_0123"), std::string::npos) << sent["goal"];
  EXPECT_EQ(sent["folders"], (Json{{{"path", "~/app"}, {"why", "a project"}, {"git", true}},
                                   {{"path", "/tmp/x"}, {"why", "Downloads"}, {"git", false}}}));
  EXPECT_EQ(sent["kinds"], Json::array({"claude"}));
}

TEST(NoteFor, EachFailureHasItsSentence) {
  using U = ai::Unanswered;
  const std::vector<std::pair<U, std::string>> cases{
      {U::Off, "Vorn sends nothing to a model, so split the goal yourself."},
      {U::NoService, "Split the goal yourself: say what each part should do."},
      {U::Unreadable, "The goal couldn't be split for you this time. Split it yourself."},
      {U::Refused, "The goal couldn't be split for you this time. Split it yourself."},
      {U::TooMany, "Vorn's AI isn't answering just now, so split the goal yourself."},
      {U::Offline, "Vorn's AI isn't answering just now, so split the goal yourself."},
      {U::TimedOut, "Vorn's AI isn't answering just now, so split the goal yourself."},
      {U::Down, "Vorn's AI isn't answering just now, so split the goal yourself."},
      {U::DailyShare, "This Mac has used today's share of Vorn's AI, so split the goal yourself. It's back tomorrow."},
      {U::BetaFull,
       "Vorn's AI has reached today's limit for everyone in the beta, so split the goal yourself. It's back tomorrow."},
  };
  for (const auto& [kind, note] : cases) EXPECT_EQ(note_for(kind), note) << ai::name(kind);
}

}  // namespace
}  // namespace conductor::model
