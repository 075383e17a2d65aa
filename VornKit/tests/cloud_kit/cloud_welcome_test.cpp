#include "vornkit/cloud_kit/cloud_welcome.h"

#include "language_bundle.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using VornKit::CloudWelcome;
using Step = CloudWelcome::Step;
using Outcome = CloudWelcome::Outcome;
using Json = nlohmann::json;

class CloudWelcomeStore : public ::testing::Test {
 protected:
  VornSharedTest::TempFolder folder;
  VornShared::UserDefaults defaults{folder.path(), "dev.vorn.test"};

  void put(const Json& value) { ASSERT_TRUE(defaults.set(CloudWelcome::key, value)); }
  std::optional<Json> stored() const { return defaults.object(CloudWelcome::key); }
};

TEST(CloudWelcomeSteps, NumbersNeighboursAndWords) {
  auto english = VornSharedTest::LanguageBundle::english();
  struct Case {
    Step step;
    const char* raw;
    int number;
    std::optional<Step> next, previous;
    const char* title;
  };
  for (const auto& c : std::vector<Case>{
           {Step::projects, "projects", 1, Step::signIn, std::nullopt, "Bring your projects over"},
           {Step::signIn, "sign_in", 2, Step::job, Step::projects, "Sign in to your AI"},
           {Step::job, "job", 3, std::nullopt, Step::signIn, "Give Di duver a job"},
       }) {
    EXPECT_EQ(c.step.rawValue(), c.raw);
    EXPECT_EQ(c.step.id(), c.raw);
    EXPECT_EQ(c.step.number(), c.number) << c.raw;
    EXPECT_EQ(c.step.next(), c.next) << c.raw;
    EXPECT_EQ(c.step.previous(), c.previous) << c.raw;
    EXPECT_EQ(c.step.title(), c.title);
    EXPECT_EQ(Step::fromRawValue(c.raw), c.step);
  }
  EXPECT_EQ(Step::fromRawValue("signIn"), std::nullopt);
  EXPECT_EQ(Step::fromRawValue("Job"), std::nullopt);
  EXPECT_EQ(Step::allCases(), (std::array<Step::Case, 3>{Step::projects, Step::signIn, Step::job}));
}

TEST(CloudWelcomeSteps, TitlesAreLookedUp) {
  auto french = VornSharedTest::LanguageBundle::french({{"Give Di duver a job", "Donnez un travail à Di duver"}});
  EXPECT_EQ(Step(Step::job).title(), "Donnez un travail à Di duver");
  EXPECT_EQ(Step(Step::signIn).title(), "Sign in to your AI");
}

TEST(CloudWelcomeWalk, FreshThenForwardToTheEnd) {
  CloudWelcome welcome;
  EXPECT_FALSE(welcome.started);
  EXPECT_EQ(welcome.step, Step::projects);
  EXPECT_TRUE(welcome.done.empty() && welcome.sent.empty());
  EXPECT_EQ(welcome.outcome, std::nullopt);
  EXPECT_FALSE(welcome.pending());

  welcome.forward();
  EXPECT_TRUE(welcome.started && welcome.pending());
  EXPECT_EQ(welcome.step, Step::signIn);
  EXPECT_TRUE(welcome.done.empty()) << "moving on completes nothing";
  welcome.forward();
  EXPECT_EQ(welcome.step, Step::job);
  welcome.forward();
  EXPECT_EQ(welcome.step, Step::job) << "past the last step the step stays";
  EXPECT_EQ(welcome.outcome, Outcome::finished);
  EXPECT_FALSE(welcome.pending());
}

TEST(CloudWelcomeWalk, EachOperation) {
  CloudWelcome fresh;
  auto after = [&](auto change) {
    CloudWelcome welcome;
    change(welcome);
    return welcome;
  };
  EXPECT_EQ(after([](auto& w) { w.back(); }), fresh) << "back on the first step changes nothing, not even started";
  EXPECT_EQ(after([](auto& w) { w.complete(Step::job); }).done, std::set<Step>{Step::job});
  EXPECT_FALSE(after([](auto& w) { w.complete(Step::job); }).started);
  EXPECT_EQ(after([](auto& w) { w.complete(Step::job); }).step, Step::projects) << "completing doesn't move";

  auto begun = after([](auto& w) { w.begin(); });
  EXPECT_TRUE(begun.started && begun.pending());
  EXPECT_EQ(begun.step, Step::projects);

  auto shown = after([](auto& w) {
    w.show(Step::job);
    w.back();
  });
  EXPECT_TRUE(shown.started);
  EXPECT_EQ(shown.step, Step::signIn);

  auto skipped = after([](auto& w) {
    w.skip();
    w.show(Step::signIn);
  });
  EXPECT_EQ(skipped.step, Step::signIn);
  EXPECT_EQ(skipped.outcome, Outcome::skipped) << "showing a step doesn't reopen an ended walk";
  EXPECT_FALSE(skipped.pending());

  auto finished = after([](auto& w) { w.finish(); });
  EXPECT_TRUE(finished.started);
  EXPECT_EQ(finished.outcome, Outcome::finished);
  EXPECT_EQ(finished.step, Step::projects);
}

TEST(CloudWelcomeWalk, FoldersSentAreNotedOnceInOrder) {
  CloudWelcome welcome;
  welcome.noteSent("/Users/ann/Code/shop");
  welcome.noteSent("/Users/ann/Notes");
  welcome.noteSent("/Users/ann/Code/shop");
  EXPECT_EQ(welcome.sent, (std::vector<std::string>{"/Users/ann/Code/shop", "/Users/ann/Notes"}));
  EXPECT_EQ(welcome.done, std::set<Step>{Step::projects});
  EXPECT_FALSE(welcome.started);
}

TEST_F(CloudWelcomeStore, SavedAndLoadedAgainIsEqual) {
  CloudWelcome welcome;
  welcome.show(Step::job);
  welcome.complete(Step::job);
  welcome.complete(Step::signIn);
  welcome.noteSent("/Users/ann/Code/shop");
  welcome.noteSent("/Users/ann/caf\u00e9 \"notes\"");
  welcome.save(&defaults);
  EXPECT_EQ(CloudWelcome::load(&defaults), welcome);

  welcome.skip();
  welcome.save(&defaults);
  EXPECT_EQ(CloudWelcome::load(&defaults), welcome);
}

TEST_F(CloudWelcomeStore, TheStoredFormIsJsonTextInRecordOrder) {
  CloudWelcome welcome;
  welcome.save(&defaults);
  EXPECT_EQ(stored(), Json(R"({"started":false,"step":"projects","done":[],"sent":[]})"));
  welcome.forward();
  welcome.complete(Step::signIn);
  welcome.complete(Step::projects);
  welcome.finish();
  welcome.noteSent("/a");
  welcome.save(&defaults);
  auto text = stored();
  ASSERT_TRUE(text && text->is_string());
  auto value = Json::parse(text->get<std::string>());
  EXPECT_EQ(value, (Json{{"started", true},
                         {"step", "sign_in"},
                         {"done", {"projects", "sign_in"}},
                         {"outcome", "finished"},
                         {"sent", {"/a"}}}));
  EXPECT_EQ(text->get<std::string>().find("\"started\""), 1u) << "keys in the record's order";
}

TEST_F(CloudWelcomeStore, WhatDoesNotDecodeLoadsFresh) {
  const CloudWelcome fresh;
  struct Case {
    const char* what;
    Json stored;
    std::optional<CloudWelcome> loaded;  // none: fresh
  };
  CloudWelcome noOutcome;
  noOutcome.started = true;
  noOutcome.step = Step::signIn;
  noOutcome.done = {Step::projects, Step::job};
  noOutcome.sent = {"/x"};
  for (const auto& c : std::vector<Case>{
           {"no outcome", R"({"started":true,"step":"sign_in","done":["job","projects"],"sent":["/x"]})", noOutcome},
           {"a null outcome",
            R"({"started":true,"step":"sign_in","done":["job","projects"],"outcome":null,"sent":["/x"]})", noOutcome},
           {"unknown keys", R"({"started":true,"step":"sign_in","done":["job","projects"],"sent":["/x"],"more":1})",
            noOutcome},
           {"no sent", R"({"started":true,"step":"job","done":[]})", std::nullopt},
           {"a step naming nothing", R"({"started":true,"step":"signIn","done":[],"sent":[]})", std::nullopt},
           {"a done naming nothing", R"({"started":true,"step":"job","done":["jobs"],"sent":[]})", std::nullopt},
           {"an outcome naming nothing", R"({"started":true,"step":"job","done":[],"outcome":"won","sent":[]})",
            std::nullopt},
           {"started as a text", R"({"started":"yes","step":"job","done":[],"sent":[]})", std::nullopt},
           {"a sent path as a number", R"({"started":true,"step":"job","done":[],"sent":[1]})", std::nullopt},
           {"a list", R"([true,"job",[],[]])", std::nullopt},
           {"not JSON", R"({"started":tru)", std::nullopt},
           {"empty text", "", std::nullopt},
           {"an object, not text",
            Json{{"started", true}, {"step", "job"}, {"done", Json::array()}, {"sent", Json::array()}}, std::nullopt},
           {"a number", 7, std::nullopt},
       }) {
    put(c.stored);
    EXPECT_EQ(CloudWelcome::load(&defaults), c.loaded.value_or(fresh)) << c.what;
    EXPECT_EQ(stored(), c.stored) << "loading leaves the stored value: " << c.what;
  }
}

TEST_F(CloudWelcomeStore, ABadValueStaysUntilTheNextSave) {
  put("{\"started\":");
  auto welcome = CloudWelcome::load(&defaults);
  EXPECT_EQ(welcome, CloudWelcome{});
  welcome.begin();
  welcome.save(&defaults);
  EXPECT_EQ(CloudWelcome::load(&defaults), welcome);
}

TEST_F(CloudWelcomeStore, WithoutPreferencesNothingIsKept) {
  CloudWelcome welcome;
  welcome.finish();
  welcome.save(nullptr);
  EXPECT_EQ(CloudWelcome::load(nullptr), CloudWelcome{});
  EXPECT_EQ(CloudWelcome::load(&defaults), CloudWelcome{}) << "nothing stored under the key";
}

TEST_F(CloudWelcomeStore, TheSharedStoreCanBeChosen) {
  auto* before = CloudWelcome::store();
  ASSERT_NE(before, nullptr) << "the app's standard preferences on first use";
  CloudWelcome::store() = &defaults;
  CloudWelcome welcome;
  welcome.show(Step::signIn);
  welcome.save(CloudWelcome::store());
  EXPECT_EQ(CloudWelcome::load(CloudWelcome::store()), welcome);
  EXPECT_EQ(CloudWelcome::load(&defaults), welcome);
  CloudWelcome::store() = nullptr;
  EXPECT_EQ(CloudWelcome::load(CloudWelcome::store()), CloudWelcome{});
  CloudWelcome::store() = before;
}

}  // namespace
