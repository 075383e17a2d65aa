/*
 * Checks the conductor's plans, splits and runs from three sides: the values themselves, the words
 * shown for them, and their JSON. The word tests hold a language bundle in a local while they
 * compare whole sentences, in English and then with a small French table. The decoding tests start
 * from the well-formed replies built by `split`, `runPart` and `run`, then add optional fields or
 * damage one key at a time to show which are required. Plans get a new id whenever they are built
 * or decoded, so they are compared through their written form where the id would get in the way.
 */
#include "base/json/encode.h"
#include "vornshared/models/conductor_run.h"
#include "vornshared/models/conductor_split.h"
#include "vornshared/models/conductor_words.h"

#include "language_bundle.h"
#include "vornshared/codable/reply_decode.h"

#include <gtest/gtest.h>

using namespace VornShared;
using VornSharedTest::LanguageBundle;
using Json = nlohmann::json;

namespace {

// `after` is fixed at 1 and 3 because the sentence for a held part names those numbers, while the
// one for a waiting part names `waitsFor`.
ConductorRun::Part partIn(std::string state, std::vector<std::int64_t> waitsFor = {}, bool blocked = false) {
  ConductorRun::Part part;
  part.state = std::move(state);
  part.waitsFor = std::move(waitsFor);
  part.blocked = blocked;
  part.line = "Working on it";
  part.after = {1, 3};
  return part;
}

}  // namespace

TEST(ConductorPlans, ParamsAndJson) {
  ConductorPlan plan("Tests", "codex", "/p", "Add tests", {1, 2});
  EXPECT_EQ(plan.params(), (nlohmann::json{{"title", "Tests"},
                                           {"kind", "codex"},
                                           {"folder", "/p"},
                                           {"instruction", "Add tests"},
                                           {"after", {1, 2}},
                                           {"where", "mac"}}));
  // The ordered JSON keeps the keys in the order they were written, so the text can be compared as
  // a whole. Unlike `params`, this form carries neither "where" nor the id.
  EXPECT_EQ(json::encode<nlohmann::ordered_json>(plan).dump(),
            R"({"title":"Tests","kind":"codex","folder":"/p","instruction":"Add tests","after":[1,2]})");
  plan.model = "o3";
  // The six params from above plus "model", which is left out while the plan has none.
  EXPECT_EQ(plan.params().size(), 7u);
  EXPECT_EQ(plan.params()["model"], "o3");
  // The last value written, so the model comes after all the other keys.
  EXPECT_EQ(json::encode<nlohmann::ordered_json>(plan).back(), "o3");
}

TEST(ConductorPlans, EveryPlanHasAFreshId) {
  ConductorPlan a("t", "claude", "/p", "i", {});
  ConductorPlan b("t", "claude", "/p", "i", {});
  EXPECT_NE(a.id, b.id);
  EXPECT_NE(a, b) << "the id takes part in equality";
  ConductorPlan copy = a;
  EXPECT_EQ(copy, a);
  EXPECT_EQ(a.id.size(), 36u);
  // The shape of a random (version 4) UUID in text: 36 characters, with the version digit right
  // after the second hyphen, at index 14.
  EXPECT_EQ(a.id[14], '4');
}

TEST(ConductorRuns, PartOfAnAgent) {
  ConductorRun run;
  EXPECT_FALSE(run.part("w1"));
  run.parts = {partIn("working"), partIn("working"), partIn("done")};
  run.parts[0].part = 1;
  run.parts[1].part = 2;
  run.parts[1].agent = "w1";
  run.parts[2].part = 3;
  run.parts[2].agent = "w1";
  // Parts 2 and 3 both have this agent; the first in the list is the one returned.
  EXPECT_EQ(run.part("w1")->part, 2);
  EXPECT_FALSE(run.part("w2"));
}

TEST(ConductorWordsEnglish, Summaries) {
  auto english = LanguageBundle::english();
  ConductorRun run;
  run.parts.resize(3);
  // In the order waiting, working, needing the person, done, failed. The summary puts those that
  // need the person before the working ones, so 2 and 1 appear swapped in the text below.
  run.counts = {0, 2, 1, 3, 0};
  run.state = "done";
  EXPECT_EQ(ConductorWords::summary(run), "All 3 parts done");
  run.changed = 4;
  EXPECT_EQ(ConductorWords::summary(run), "All 3 parts done · 4 files changed");
  // Only the exact word "done" gives the "All 3 parts" sentence. With any other state the counts
  // are listed instead, and the 4 changed files, still set, aren't mentioned.
  run.state = "Done";
  EXPECT_EQ(ConductorWords::summary(run), "1 needs you · 2 working · 3 done");
  run.counts = {1, 0, 0, 0, 2};
  EXPECT_EQ(ConductorWords::summary(run), "1 waiting · 2 didn't finish");
  // With every count at zero nothing is listed, and the summary is an empty string.
  run.counts = {};
  EXPECT_EQ(ConductorWords::summary(run), "");
}

TEST(ConductorWordsEnglish, PartLines) {
  auto english = LanguageBundle::english();
  // For a waiting part, `blocked` picks the "didn't finish" wording, and having no numbers without
  // it means the part is starting. A held part names the parts in `after`. The working and
  // needs_you parts show their own `line`.
  struct Case {
    ConductorRun::Part part;
    const char* want;
  } cases[] = {
      {partIn("waiting", {}, true), "Waits for part , which didn't finish"},
      {partIn("waiting", {2}, true), "Waits for part 2, which didn't finish"},
      {partIn("waiting"), "Starting…"},
      {partIn("waiting", {1, 2, 4}), "Waits for part 1, 2, and 4"},
      {partIn("held"), "Parts 1 and 3 changed the same lines in "},
      {partIn("working"), "Working on it"},
      {partIn("needs_you"), "Working on it"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConductorWords::line(c.part), c.want) << c.part.state;
  auto held = partIn("held");
  held.conflict = std::vector<std::string>{"a.c", "b.c"};
  EXPECT_EQ(ConductorWords::line(held), "Parts 1 and 3 changed the same lines in a.c, b.c");
}

TEST(ConductorWordsEnglish, ProjectsAndMarks) {
  auto english = LanguageBundle::english();
  ConductorRun::Project project{"/p", "p", "main", "vorn/x", true, std::nullopt};
  EXPECT_EQ(ConductorWords::together(project), std::nullopt);
  project.together = ConductorRun::Together{"merged", "vorn/x", 5, std::nullopt};
  EXPECT_EQ(ConductorWords::together(project), "Brought together on vorn/x · 5 files");
  // The state still says "merged" here: the presence of a conflict is enough to change the
  // sentence.
  project.together->conflict = ConductorRun::Together::Conflict{{1, 3}, {"a.c"}};
  EXPECT_EQ(ConductorWords::together(project), "Parts 1 and 3 changed the same lines in a.c. Nothing was merged.");
  EXPECT_EQ(ConductorWords::tag({"r1", "Goal", 2, 3}), "Part 2 of 3");
}

TEST(ConductorWordsFrench, LookedUpWithFrenchLists) {
  // The number list is put together by the language's own rules before it fills "%@": French joins
  // the last item with "et" and no comma, where English writes ", and".
  auto french = LanguageBundle::french({{"Waits for part %@", "Attend la partie %@"},
                                        {"Part %lld of %lld", "Partie %lld sur %lld"},
                                        {"%lld working", "%lld au travail"},
                                        {"%lld done", "%lld terminées"}});
  EXPECT_EQ(ConductorWords::line(partIn("waiting", {1, 2, 4})), "Attend la partie 1, 2 et 4");
  EXPECT_EQ(ConductorWords::tag({"r1", "Goal", 2, 3}), "Partie 2 sur 3");
  ConductorRun run;
  // The zero counts are dropped, so only the two translated entries are needed.
  run.counts = {0, 2, 0, 3, 0};
  EXPECT_EQ(ConductorWords::summary(run), "2 au travail · 3 terminées");
}

namespace {

// The first part leaves out its title, instruction, order and model, which must decode to empty or
// absent values. The key "extra" belongs to no field and must not make the decoding fail.
Json split() {
  return Json::parse(R"({
    "mode": "ai", "name": "Tests", "kinds": ["claude", "codex"], "extra": true,
    "folders": [{"path": "/p", "why": "Named in the goal", "git": true}],
    "parts": [{"kind": "claude", "folder": "/p", "where": "mac"},
              {"title": "B", "kind": "codex", "folder": "/q", "instruction": "Do B", "after": [1], "model": "o3"}]})");
}

// Holds just the keys a part can't do without, so that removing one is enough to make decoding
// fail.
Json runPart() {
  return Json::parse(R"({"part": 1, "title": "A", "kind": "claude", "folder": "/p", "instruction": "Do A",
    "after": [], "state": "working", "line": "Editing", "waits_for": [], "blocked": false, "changed": 0,
    "where": "mac"})");
}

// The extra braces around the single project make it a list of one; without them its pairs would
// form an object.
Json run() {
  return {{"run_id", "r1"},
          {"goal", "Add tests"},
          {"name", "Tests"},
          {"state", "running"},
          {"counts", {{"waiting", 0}, {"working", 1}, {"needs_you", 0}, {"done", 0}, {"failed", 0}}},
          {"changed", 0},
          {"parts", {runPart()}},
          {"projects", {{{"root", "/p"}, {"name", "p"}, {"base", "main"}, {"branch", "vorn/tests"}, {"ready", false}}}},
          {"started", 1700000000}};
}

}  // namespace

TEST(ConductorDecoding, Splits) {
  auto got = decode<ConductorSplit>(split());
  ASSERT_TRUE(got) << got.error().description();
  EXPECT_EQ(got->mode, "ai");
  EXPECT_EQ(got->folders, (std::vector<ConductorFolder>{{"/p", "Named in the goal", true}}));
  EXPECT_EQ(got->note, std::nullopt);
  ASSERT_EQ(got->parts.size(), 2u);
  const auto& bare = got->parts[0];
  EXPECT_EQ(bare.title, "");
  EXPECT_EQ(bare.instruction, "");
  EXPECT_TRUE(bare.after.empty());
  EXPECT_EQ(bare.model, std::nullopt);
  EXPECT_EQ(got->parts[1].after, std::vector<std::int64_t>{1});
  EXPECT_EQ(got->parts[1].model, "o3");
  EXPECT_NE(*decode<ConductorSplit>(split()), *got) << "each decoding makes fresh plan ids";

  // Each row damages one value of a good split. A null stands for taking the key out, anything
  // else replaces what is there.
  struct Case {
    const char* pointer;
    Json value;
  } failing[] = {
      {"/parts/0/folder", nullptr},
      {"/parts/1/after", "1"},
      {"/folders/0/git", nullptr},
      {"/kinds", nullptr},
      {"/name", 3},
      {"/parts/0/model", 7},
  };
  for (const auto& c : failing) {
    Json broken = split();
    // For "/parts/0/folder" the parent is the object at "/parts/0", and "folder" is the key erased
    // from it.
    if (c.value.is_null())
      broken.at(Json::json_pointer(c.pointer).parent_pointer()).erase(Json::json_pointer(c.pointer).back());
    else
      broken[Json::json_pointer(c.pointer)] = c.value;
    EXPECT_FALSE(decode<ConductorSplit>(broken)) << c.pointer;
  }
}

TEST(ConductorDecoding, PlansWrittenAndReadBack) {
  ConductorPlan plan("T", "grok", "/r", "Go", {2, 3}, "fast");
  auto back = decode<ConductorPlan>(Json(json::encode<nlohmann::ordered_json>(plan)));
  ASSERT_TRUE(back);
  // The id isn't written, so the plan read back has one of its own and the two plans can't be
  // equal; what they write can.
  EXPECT_EQ(json::encode<nlohmann::ordered_json>(*back), json::encode<nlohmann::ordered_json>(plan));
  EXPECT_NE(back->id, plan.id);
}

TEST(ConductorDecoding, RunsAndTheirParts) {
  auto got = decode<std::vector<ConductorRun>>(Json::array({run()}));
  ASSERT_TRUE(got) << got.error().description();
  const auto& r = got->front();
  EXPECT_EQ(r.runId, "r1");
  // The JSON has one working part, which lands in the second place of the counts.
  EXPECT_EQ(r.counts, (ConductorRun::Counts{0, 1, 0, 0, 0}));
  EXPECT_EQ(r.parts[0].taskId, std::nullopt);
  EXPECT_EQ(r.parts[0].conflict, std::nullopt);
  EXPECT_EQ(r.projects[0].together, std::nullopt);

  // The same run with its optional fields filled in. `update` also replaces the empty "waits_for"
  // that `runPart` had already set.
  Json full = run();
  full["parts"][0].update({{"task_id", "t1"},
                           {"agent", "w1"},
                           {"branch", "b"},
                           {"tree", "/t"},
                           {"sent", "yes"},
                           {"conflict", {"a.c"}},
                           {"note", "n"},
                           {"waits_for", {2}}});
  full["projects"][0]["together"] = {
      {"state", "held"}, {"branch", "vorn/tests"}, {"files", 2}, {"conflict", {{"parts", {1, 2}}, {"files", {"a.c"}}}}};
  auto rich = decode<ConductorRun>(full);
  ASSERT_TRUE(rich) << rich.error().description();
  EXPECT_EQ(rich->parts[0].agent, "w1");
  EXPECT_EQ(rich->parts[0].waitsFor, std::vector<std::int64_t>{2});
  EXPECT_EQ(rich->parts[0].conflict, std::vector<std::string>{"a.c"});
  EXPECT_EQ(rich->projects[0].together->conflict->parts, (std::vector<std::int64_t>{1, 2}));

  // Each of these is required: taking out a single one fails the whole run, whereas the optional
  // keys are absent from `run` to begin with.
  for (const char* key : {"line", "waits_for", "blocked", "changed", "state"}) {
    Json broken = run();
    broken["parts"][0].erase(key);
    EXPECT_FALSE(decode<ConductorRun>(broken)) << key;
  }
  // A missing count is an error and isn't read as zero.
  Json badCounts = run();
  badCounts["counts"].erase("needs_you");
  EXPECT_FALSE(decode<ConductorRun>(badCounts));
}

TEST(ConductorDecoding, ChangesAndStarts) {
  auto changes = decode<ConductorChanges>(Json::parse(
      R"({"projects": [{"root": "/p", "name": "p", "branch": "b", "changes": [{"path": "a.c", "how": "edited"}]}]})"));
  ASSERT_TRUE(changes);
  EXPECT_EQ(changes->projects[0].changes[0].how, "edited");
  // This project lacks its "branch", which is required.
  EXPECT_FALSE(decode<ConductorChanges>(Json::parse(R"({"projects": [{"root": "/p", "name": "p", "changes": []}]})")));

  // All the fields may be missing, so an empty object decodes to the default value. A field that
  // is present must still have the right type, as the number given for "run_id" at the end shows.
  auto started = decode<ConductorStarted>(Json::object());
  ASSERT_TRUE(started);
  EXPECT_EQ(*started, ConductorStarted{});
  started = decode<ConductorStarted>(Json::parse(R"({"outcome": "started", "notes": ["n"], "run_id": "r2"})"));
  EXPECT_EQ(*started, (ConductorStarted{"started", std::vector<std::string>{"n"}, "r2"}));
  EXPECT_FALSE(decode<ConductorStarted>(Json::parse(R"({"run_id": 5})")));
}
