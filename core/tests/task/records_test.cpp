// Task records: starting one (its refusals, ids, snapshot and listing), the
// listing and the changes it gives, the recap's rules, `inside` and the
// risky-word test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "support/panex_fake.h"
#include "task/task.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TaskRecords : ::testing::Test {
  panex_test::TempHome temp;
  fs::path app = temp.dir() / "app";
  TaskRecords() {
    panex_test::write_file(app / "src/main.c", "int main;\n");
    panex_test::write_file(app / "README", "hi\n");
  }
  // The records live outside the fixture and would last into the next test, where a check such as
  // ids() being empty would fail. The destructor also runs after a fatal assertion, so a failed
  // test cleans up too.
  ~TaskRecords() override {
    for (const auto& id : task::ids()) task::forget(id);
  }
  // Builds the request and starts nothing. In task::start(start()) the inner call is this one, and
  // the outer one does the work.
  task::Start start(std::string prompt = "add a dark mode", std::string kind = "claude") {
    return {.folder = app.string(), .prompt = std::move(prompt), .agent_kind = std::move(kind)};
  }
};

// The first request lacks both a folder and a prompt and is refused for the folder, which fixes
// the order of those two checks. A prompt of blanks and a line break counts as empty, and "Claude"
// isn't "claude".
TEST_F(TaskRecords, RefusalsComeInOrderAndRecordNothing) {
  struct Case {
    task::Start start;
    std::string want;
  } cases[] = {
      {{.folder = "", .prompt = "", .agent_kind = "claude"}, "Pick a folder for the task."},
      {{.folder = app.string(), .prompt = "  \n", .agent_kind = "claude"},
       "There's nothing to do: say or type what the task is."},
      {{.folder = app.string(), .prompt = "go", .agent_kind = "Claude"}, "Vorn can't start a \"Claude\" agent."},
      {{.folder = app.string(), .prompt = "go", .agent_kind = "vibe", .model = "m"},
       "Vorn can't choose the model for Mistral Vibe."},
  };
  for (const auto& c : cases) {
    auto got = task::start(c.start);
    // Fatal, because error() may not be read from a result that holds a value.
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.want);
  }
  EXPECT_TRUE(task::ids().empty());
}

TEST_F(TaskRecords, StartRecordsTheTaskWithItsListingAndDistinctIds) {
  auto a = task::start(start());
  auto b = task::start(start());
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(a->how, "new");
  // No agent is named yet when a start returns. The name is put in the record later, through
  // task::update.
  EXPECT_EQ(a->agent, "");
  EXPECT_EQ(a->snapshot.task_id, a->task_id);
  EXPECT_NE(a->task_id, b->task_id);
  // "t{seconds}-{n}", the counter one apart.
  const auto counter = [](const std::string& id) { return std::stoull(id.substr(id.find('-') + 1)); };
  // Both starts may fall in the same second, so the number after the dash is what keeps the ids
  // apart. From "t100-7" the lambda takes 7, and the next id must give 8.
  EXPECT_EQ(counter(b->task_id), counter(a->task_id) + 1);
  EXPECT_EQ(task::ids(), (std::vector<std::string>{a->task_id, b->task_id}));
  auto record = task::find(a->task_id);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->prompt, "add a dark mode");
  ASSERT_TRUE(record->listing);
  // The two files, README and src/main.c, under paths relative to the folder. The folder src has
  // no entry of its own.
  EXPECT_EQ(record->listing->size(), 2u);
  EXPECT_TRUE(record->listing->contains("src/main.c"));
  const nlohmann::json wire = *a;
  EXPECT_EQ(wire["snapshot"]["folder"], app.string());
}

TEST_F(TaskRecords, StartsFromManyThreadsGetDistinctIds) {
  std::vector<std::thread> threads;
  std::mutex lock;
  std::set<std::string> seen;
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] {
      // Called before the lock is taken, so that the starts really overlap. The lock guards the
      // set alone.
      auto got = task::start(start());
      std::lock_guard hold(lock);
      // Assertions are left to the main thread: a start that failed isn't inserted, and shows as
      // fewer than six ids.
      if (got) seen.insert(got->task_id);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(task::ids().size(), 6u);
}

TEST_F(TaskRecords, ListingSkipsGitAndDeepFoldersAndStopsPastTheLimit) {
  panex_test::write_file(app / ".git/HEAD", "ref\n");
  // Seven folders down is the deepest a file is still listed; the one in the eighth folder is left
  // out.
  panex_test::write_file(app / "1/2/3/4/5/6/7/seven.txt", "x");
  panex_test::write_file(app / "1/2/3/4/5/6/7/8/eight.txt", "x");
  // The target is relative to the link's own place, so it leads to app/src. The link is listed
  // under its own name.
  fs::create_symlink("src", app / "link");
  auto listed = task::list(app);
  ASSERT_TRUE(listed);
  EXPECT_FALSE(listed->contains(".git/HEAD"));
  EXPECT_TRUE(listed->contains("1/2/3/4/5/6/7/seven.txt"));
  EXPECT_FALSE(listed->contains("1/2/3/4/5/6/7/8/eight.txt"));
  EXPECT_TRUE(listed->contains("link"));

  fs::create_directories(app / "many");
  // With the files already there, this takes the folder past the limit and not just up to it. The
  // result is then no listing at all, not a shortened one that would make the files left out look
  // deleted.
  for (std::size_t i = 0; i < task::kListLimit; ++i) std::ofstream(app / "many" / std::to_string(i));
  EXPECT_FALSE(task::list(app)) << "more than 20000 entries";
}

TEST_F(TaskRecords, ChangesFromTheListingWhenUndoIsOff) {
  task::Task record{.id = "t1-1", .folder = app.string(), .undo = false};
  // Has to be taken before the edits below, as it is what they are compared with.
  record.listing = task::list(app);
  panex_test::write_file(app / "b-new.txt", "new");
  // The new text has another length, so the file's size changes along with its time.
  panex_test::write_file(app / "README", "changed and longer\n");
  fs::remove(app / "src/main.c");
  auto changes = task::changes_now(record);
  ASSERT_TRUE(changes);
  // Sorted by path and not by kind of change. "README" comes first because capitals sort before
  // small letters.
  EXPECT_EQ(*changes,
            (std::vector<task::Change>{{"README", "edited"}, {"b-new.txt", "added"}, {"src/main.c", "deleted"}}));
  record.listing.reset();
  // With undo off and no listing there is nothing to compare with. That gives no value, which
  // differs from an empty list of changes.
  EXPECT_FALSE(task::changes_now(record));
}

TEST(TaskUpdate, ARecapKeepsWhatAStartWroteMeanwhile) {
  // Puts a record in the store directly, without the checks of task::start, so the folder needn't
  // exist.
  task::remember({.id = "t9-1", .folder = "/nowhere"});
  task::update("t9-1", [](task::Task& t) {
    t.agent = "ada";
    t.started = clocks::Steady{};
  });
  // The recap stores its outcome in the record. It has to work on the record as it is now: writing
  // back a copy taken earlier would wipe the agent and the start time set just above.
  auto recap = task::recap_now("t9-1", {.said = "Done it."}, clocks::Steady{} + 30s);
  ASSERT_TRUE(recap);
  EXPECT_EQ(recap->state, task::State::done);
  auto now = task::find("t9-1");
  ASSERT_TRUE(now);
  EXPECT_EQ(now->agent, "ada");
  EXPECT_TRUE(now->started);
  ASSERT_TRUE(now->finished);
  EXPECT_EQ(now->finished->line, "Done it.");
  EXPECT_TRUE(task::forget("t9-1"));
  // The result tells whether there was a record to forget, so the second call gives false.
  EXPECT_FALSE(task::forget("t9-1"));
  // An update for an id that is gone does nothing. If it made a new record, a late start could
  // bring back a forgotten task.
  task::update("t9-1", [](task::Task& t) { t.agent = "gone"; });
  EXPECT_FALSE(task::find("t9-1"));
}

// Each recap reads and changes the record as it is, whoever asks (the
// away watch, a conductor's part, the app): what one saw counts for the
// next and stays.
TEST(TaskRecap, EachRecapReadsWhatTheOthersMarked) {
  const clocks::Steady t0{};
  // One record for each of the two histories, so that the marks of one can't decide the other.
  for (const char* id : {"t9-2", "t9-3"}) {
    task::remember({.id = id, .agent = "ada", .folder = "/nowhere"});
    task::update(id, [&](task::Task& t) { t.started = t0; });
  }
  // Seen working, then idle with nothing said: done, not still starting.
  EXPECT_EQ(task::recap_now("t9-2", {.working = true}, t0 + 1s)->state, task::State::working);
  // Five seconds after the start, with nothing said. In the rules table below, an agent idle for
  // 10 s still shows as working when it was never seen at work. Here the recap before stored that
  // sighting, so idle means done.
  const auto idle = task::recap_now("t9-2", {}, t0 + 5s);
  EXPECT_EQ(idle->state, task::State::done);
  EXPECT_EQ(idle->line, "Done.");
  // Seen there, then gone: it stopped.
  EXPECT_EQ(task::recap_now("t9-3", {}, t0 + 1s)->state, task::State::working);
  // Being gone counts as stopped because the recap at 1 s saw the agent there. Without that
  // sighting it would still be taken as on its way.
  const auto gone = task::recap_now("t9-3", {.gone = true}, t0 + 30s);
  EXPECT_EQ(gone->line, "It stopped.");
  EXPECT_TRUE(gone->failed);
  EXPECT_TRUE(task::find("t9-2")->seen_working);
  EXPECT_TRUE(task::find("t9-3")->seen_present);
  // An id without a record gives no recap.
  EXPECT_FALSE(task::recap_now("t9-4", {}, t0));
  // This test has no fixture to clear the store, so it forgets its own records.
  task::forget("t9-2");
  task::forget("t9-3");
}

TEST(TaskInside, ByWholeComponentsOfResolvedPaths) {
  panex_test::TempHome temp;
  fs::create_directories(temp.dir() / "root/a");
  // Shares its first letters with "root". A plain comparison of how the strings begin would take
  // it to be inside.
  fs::create_directories(temp.dir() / "rootless");
  fs::create_symlink(temp.dir() / "root/a", temp.dir() / "to-a");
  const std::string root = (temp.dir() / "root").string();
  EXPECT_TRUE(task::inside(root + "/a", root));
  // A folder counts as inside itself, and a slash at the end makes no difference.
  EXPECT_TRUE(task::inside(root, root + "/"));
  // The link itself lies beside root but leads into it, and where it leads decides.
  EXPECT_TRUE(task::inside((temp.dir() / "to-a").string(), root));
  EXPECT_FALSE(task::inside((temp.dir() / "rootless").string(), root));
  // A path that doesn't exist is never inside, even though its words begin with the root. A blank
  // root holds nothing.
  EXPECT_FALSE(task::inside(root + "/missing", root));
  EXPECT_FALSE(task::inside(root + "/a", "  "));
}

// The recap's rules, from a fresh record each time.
TEST(TaskRecap, Rules) {
  const clocks::Steady t0{};
  struct Case {
    const char* name;
    task::Seen seen;
    // Sets the record's start time to t0 and the time of the recap to this much later, so 10s
    // means a request sent ten seconds ago. Without a value the record has no start time.
    std::optional<clocks::Duration> started_ago;  // the request reached a running agent
    // This and seen_present stand for what earlier recaps would have stored. They turn an idle
    // agent from "Working…" into "Done.", and one that is gone from "Working…" into "It stopped.".
    bool seen_working = false;
    bool seen_present = false;
    task::State state;
    std::string line;
    bool failed = false;
  } cases[] = {
      {"launch failed",
       {.failure = "It didn't become ready."},
       {},
       false,
       false,
       task::State::done,
       "It didn't become ready.",
       true},
      {"asking", {.needs_you = true}, {}, false, false, task::State::needs_you, "Waiting for you."},
      {"starting", {.starting = true}, {}, false, false, task::State::working, "Starting\u2026"},
      {"working", {.working = true}, {}, false, false, task::State::working, "Working\u2026"},
      {"reused, idle after 10 s", {}, 10s, false, false, task::State::working, "Working\u2026"},
      {"reused, idle after 20 s, nothing said", {}, 20s, false, false, task::State::working, "Working\u2026"},
      {"said something",
       {.said = "## Added **dark** mode. Then more."},
       {},
       false,
       false,
       task::State::done,
       "Added dark mode."},
      {"was working, now idle", {}, {}, true, false, task::State::done, "Done."},
      {"gone after being present", {.gone = true}, {}, false, true, task::State::done, "It stopped.", true},
      {"gone before ever present", {.gone = true}, {}, false, false, task::State::working, "Working\u2026"},
  };
  for (const auto& c : cases) {
    // A new record for each case, since recap_of changes the one it is given and a finished one
    // stays finished. In the "said something" case the line is the first sentence without its
    // markup: "## Added **dark** mode. Then more." becomes "Added dark mode."
    task::Task record{.id = "t1-1",
                      .agent = "ada",
                      .folder = "/nowhere",
                      .seen_working = c.seen_working,
                      .seen_present = c.seen_present};
    if (c.started_ago) record.started = t0;
    auto recap = task::recap_of(record, c.seen, t0 + c.started_ago.value_or(0s));
    EXPECT_EQ(recap.state, c.state) << c.name;
    EXPECT_EQ(recap.line, c.line) << c.name;
    EXPECT_EQ(recap.failed, c.failed) << c.name;
  }
}

TEST(TaskRecap, AnAgentThatAskedThenStoppedEndsTheTask) {
  const struct {
    const char* name;
    task::Seen after;
    std::string line;
    bool failed;
  } cases[] = {
      {"idle, nothing said (answered No)", {}, "Done.", false},
      {"gone", {.gone = true}, "It stopped.", true},
  };
  for (const auto& c : cases) {
    task::Task record{.id = "t1-1", .agent = "ada", .folder = "/nowhere"};
    // Needed for its effect as well as its result: the question leaves a mark in the record. On a
    // fresh record, an agent that is gone would give "Working…" and not "It stopped.".
    EXPECT_EQ(task::recap_of(record, {.needs_you = true}, {}).state, task::State::needs_you) << c.name;
    auto recap = task::recap_of(record, c.after, {});
    EXPECT_EQ(recap.state, task::State::done) << c.name;
    EXPECT_EQ(recap.line, c.line) << c.name;
    EXPECT_EQ(recap.failed, c.failed) << c.name;
  }
}

TEST(TaskRecap, DoneStaysDoneAndFailureIsNotStored) {
  task::Task record{.id = "t1-1", .agent = "ada", .folder = "/nowhere"};
  auto failed = task::recap_of(record, {.failure = "Couldn't start it."}, {});
  EXPECT_TRUE(failed.failed);
  // The failure goes to the caller but not into the record, so the recap below can still end the
  // same task well.
  EXPECT_FALSE(record.finished) << "a later recap decides again";
  // The list of files is given here, so the count and the file to open come from it, though
  // /nowhere doesn't exist.
  auto done = task::recap_of(record, {.files = {"/nowhere/a.c"}, .said = "Fixed it."}, {});
  EXPECT_EQ(done.state, task::State::done);
  EXPECT_EQ(done.changed, 1u);
  EXPECT_EQ(done.open, "/nowhere/a.c");
  // Seeing the agent at work again doesn't reopen the task: the stored outcome is given back with
  // its line, count and file.
  auto again = task::recap_of(record, {.working = true}, {});
  EXPECT_EQ(again.state, task::State::done);
  EXPECT_EQ(again.line, "Fixed it.");
  const nlohmann::json wire = again;
  // Compared as parsed JSON, so the order of keys and the line break don't matter, but an extra
  // key would fail. A recap that didn't fail therefore has no "failed" key.
  EXPECT_EQ(wire, nlohmann::json::parse(R"({"task_id":"t1-1","agent":"ada","folder":"/nowhere","state":"done",
      "line":"Fixed it.","changed":1,"open":"/nowhere/a.c","undo":false})"));
}

TEST_F(TaskRecords, OpenIsTheOneNewFileElseTheFolder) {
  // The slash at the end is there to show that the path to open is joined with one slash, not two.
  task::Task record{.id = "t1-1", .folder = app.string() + "/"};
  record.listing = task::list(app);
  panex_test::write_file(app / "notes.md", "x");
  // No files are named in what was seen, so the change has to be found by comparing the folder
  // with the listing.
  auto one = task::recap_of(record, {.said = "Wrote notes."}, {});
  EXPECT_EQ(one.open, app.string() + "/notes.md");
  EXPECT_EQ(one.changed, 1u);

  task::Task two{.id = "t1-2", .folder = app.string()};
  // Taken after notes.md was written, so that file counts as old and just a.md and b.md are new.
  two.listing = task::list(app);
  panex_test::write_file(app / "a.md", "x");
  panex_test::write_file(app / "b.md", "x");
  // With two new files there is no single one to open, so the folder itself is given.
  EXPECT_EQ(task::recap_of(two, {.said = "Wrote two."}, {}).open, app.string());
}

// Risky words are found in English and French, whatever their case or accents: "Déploie" and "MOT
// DE PASSE" both count. An accent alone is no sign of risk, as "écrire un test" shows.
TEST(TaskWords, LowRisk) {
  struct Case {
    const char* text;
    bool low;
  } cases[] = {
      {"add a dark mode", true},
      {"Supprimez les fichiers", false},
      {"change the mot de passe", false},
      {"Change le MOT DE PASSE", false},
      {"mettre à jour la base de données", false},
      {"Déploie la version", false},
      {"rm the logs", false},
      {"firmware update", true},  // "rm" only as a whole word
      {"git push --force", false},
      {"écrire un test", true},
  };
  for (const auto& c : cases) EXPECT_EQ(task::low_risk_words(c.text), c.low) << c.text;
  // Letters lose their accents and the cedilla, while spaces and commas stay as they are.
  EXPECT_EQ(task::unaccented("déjà écrit, où ça"), "deja ecrit, ou ca");
}

}  // namespace
