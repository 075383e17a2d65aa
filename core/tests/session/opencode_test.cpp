#include "session/opencode.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/panex_fake.h"
#include "opencode/opencode.h"
#include "session/opencode_copy.h"
#include "session/sessions.h"
#include "setup_agents/setup_agents.h"

namespace {

namespace fs = std::filesystem;
namespace oc = opencode::session;
using Json = nlohmann::json;

// These recordings are shared by the tests, so a test that alters an answer does it on the copy in
// its own home.
const fs::path kFixtures = fs::path(test_paths::source_dir()) / "core/tests/fixtures/session/opencode";

// Parsing throws on text that isn't JSON, so a damaged recording ends the test at once.
Json fixture(const std::string& name) { return Json::parse(panex_test::read_file(kFixtures / name)); }

// The stand-in `opencode` in a fresh home, answering as version `version`
// with the real export of `scenario`; `given` finds it first on its PATH.
struct StandIn {
  // Must stay the first member: members are initialised in the order they are declared, and the
  // program's path is built from this folder.
  panex_test::TempHome home;
  fs::path program = home.dir() / "bin" / "opencode";
  env::Fixed given = env::Fixed(env::process());

  explicit StandIn(const std::string& version = "1.19.5", const std::string& scenario = "bash_rm") {
    fs::create_directories(program.parent_path());
    given.set("PATH", program.parent_path().string() + ":" + given.get("PATH").value_or(""));
    fs::copy_file(kFixtures / "opencode", program);
    // The answers lie next to the program under its own name, which lets a test rewrite
    // opencode.export between two calls.
    panex_test::write_file(home.dir() / "bin/opencode.version", version + "\n");
    fs::copy_file(kFixtures / (scenario + ".export.json"), home.dir() / "bin/opencode.export");
    fs::copy_file(kFixtures / (scenario + ".list.json"), home.dir() / "bin/opencode.list");
  }
  // One entry for each logged command line, oldest first. Before the first call there is no log,
  // the stream fails to open and the list is empty.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::ifstream in(home.dir() / "bin/opencode.calls");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

// The major number needs a dot after it, so a bare "2" gives nothing, and it must fit eight bits,
// which 300 doesn't. Signs and letters before the first digit are skipped.
TEST(OpenCodeSession, MajorVersions) {
  struct Case {
    const char* text;
    std::optional<std::uint8_t> major;
  } cases[] = {{"opencode 1.4.2", 1},   {"v2.0.0", 2},      {"2", std::nullopt}, {"1.x", 1},
               {"300.1", std::nullopt}, {"", std::nullopt}, {"vv+3.1", 3},       {"2.0.1-beta", 2}};
  for (const auto& c : cases) EXPECT_EQ(setup_agents::opencode_major_in(c.text), c.major) << c.text;

  StandIn two("2.0.1-beta");
  EXPECT_EQ(setup_agents::opencode_major(two.program), 2);
  EXPECT_EQ(setup_agents::opencode_major(two.program), 2);
  EXPECT_EQ(two.calls(), std::vector<std::string>{"--version"});  // learned once
  // A program that can't be run counts as major version 1, so callers get a number even then.
  EXPECT_EQ(setup_agents::opencode_major("/no/such/opencode"), 1);
}

// The form is days-hours:minutes:seconds with the larger units optional: 1-02:03:04 is 86400 +
// 7200 + 180 + 4 = 93784 seconds. An empty or non-numeric field rejects the whole text.
TEST(OpenCodeSession, ElapsedTimes) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> seconds;
  } cases[] = {{"05:07", 307},         {"1-02:03:04", 93784}, {"12", 12},
               {"1-", std::nullopt},   {"00:00", 0},          {"1-00:00:00", 86400},
               {"a:01", std::nullopt}, {"1::2", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(oc::parse_etime(c.text), c.seconds) << c.text;
}

// The rows hold id, title, time in ms and folder. A session qualifies by its folder, by a time not
// before the one given, and by its title.
TEST(OpenCodeSession, PicksTheAgentsSession) {
  const std::vector<oc::Listed> listed = {{"ses_a", "New session - 1", 1000, "/w"},
                                          {"ses_b", "New session - 2", 3000, "/w"},
                                          {"ses_c", "Fix the login page", 3000, "/w"},
                                          {"ses_d", "Fix the login page", 500, "/x"},
                                          {"ses_e", "Twin", 100, "/w"},
                                          {"ses_f", "Twin", 200, "/w"}};
  // Without a title only sessions still carrying the "New session" placeholder qualify, so ses_c
  // is passed over though it is as recent. From 2000 on that leaves ses_b; from 500 on ses_a
  // qualifies too, and two candidates are an error rather than a guess.
  EXPECT_EQ(oc::pick(listed, "/w", std::nullopt, 2000)->id, "ses_b");
  EXPECT_EQ(oc::pick(listed, "/w", std::nullopt, 500).error(),
            "two OpenCode conversations in its folder have the same title");
  // A title cut off with an ellipsis matches by its beginning. ses_d has the same title but lies
  // in another folder.
  EXPECT_EQ(oc::pick(listed, "/w", "Fix the lo\u2026", 0)->id, "ses_c");
  // The time settles equal titles: ses_e at 100 is before 150, ses_f at 200 is not.
  EXPECT_EQ(oc::pick(listed, "/w", "Twin", 150)->id, "ses_f");
  EXPECT_EQ(oc::pick(listed, "/y", std::nullopt, 0).error(), "its conversation hasn't been written yet");
}

// An id is "ses_" and 1 to 60 letters or digits, and the two lengths below pin that upper end. A
// path names a session only when it is exactly the relative folder and the id, with nothing before
// or after.
TEST(OpenCodeSession, SessionIds) {
  EXPECT_TRUE(oc::is_id("ses_abc"));
  EXPECT_FALSE(oc::is_id("ses_"));
  EXPECT_FALSE(oc::is_id("ses_a-b"));
  EXPECT_FALSE(oc::is_id("ses_" + std::string(61, 'a')));
  EXPECT_TRUE(oc::is_id("ses_" + std::string(60, 'a')));
  EXPECT_EQ(oc::id_in("opencode-session/ses_abc"), "ses_abc");
  EXPECT_EQ(oc::id_in("opencode-session/ses_abc/x"), std::nullopt);
  EXPECT_EQ(oc::id_in("/abs/opencode-session/ses_abc"), std::nullopt);
}

TEST(OpenCodeSession, BothShapesBecomeOne) {
  Json real = fixture("write_new.export.json");
  // An export already in the first shape comes back unchanged, so later readers need to know only
  // that shape.
  auto same = oc::normalize(real);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, real);
  EXPECT_TRUE(oc::said_anything((*same)["messages"]));
  EXPECT_EQ(oc::title(*same), "Fake session");

  // The two refusals differ: the first export names a version that is too new for its shape, the
  // second has a known version but no messages.
  EXPECT_EQ(oc::normalize(Json{{"info", {{"version", "2.0"}}}, {"messages", Json::array()}}).error(),
            "its OpenCode session is in a newer format than this Vorn reads");
  EXPECT_EQ(oc::normalize(Json{{"info", {{"version", "1.2"}}}}).error(),
            "its session isn't in a shape this version reads");

  // The second shape has no version, keeps the folder under location, and puts text and tools in
  // content. The system message, the image and the number among the files are there to be dropped.
  Json second = Json::parse(R"({
    "info": {"title": "New session - x", "location": {"directory": "/w"}},
    "messages": [
      {"type": "user", "text": "go", "time": {"created": 5}},
      {"type": "system"},
      {"type": "assistant", "time": {"created": 6}, "snapshot": {"files": ["a.c", 3]},
       "content": [{"type": "text", "text": "ok"}, {"type": "image"},
                   {"type": "tool", "name": "shell", "id": "c1", "state": {"status": "completed", "input": {"path": "x", "command": "ls"}},
                    "time": {"ran": null, "created": 7, "completed": 9}}]}]})");
  auto first = oc::normalize(second);
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["info"]["version"], "2");
  // A placeholder title counts as none, so it isn't shown as if the conversation had been named.
  EXPECT_EQ(oc::title(*first), std::nullopt);
  // Index 1 is the assistant's message because the system one is gone. Its three parts are the
  // text, the tool and a patch made from the snapshot.
  const Json& parts = (*first)["messages"][1]["parts"];
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1]["tool"], "bash");
  // Only the key "path" is renamed; the others pass through as they are.
  EXPECT_EQ(parts[1]["state"]["input"], (Json{{"filePath", "x"}, {"command", "ls"}}));
  // "ran" is null, so the start falls back to "created", 7; the end is "completed", 9.
  EXPECT_EQ(parts[1]["state"]["time"], (Json{{"start", 7}, {"end", 9}}));
  // The relative a.c is joined to the session's folder, /w, which makes it comparable with
  // absolute paths.
  EXPECT_EQ(parts[2], (Json{{"type", "patch"}, {"files", {"/w/a.c"}}}));
  auto done = oc::done_in(*first);
  // A command is dated by its own end, 9, while a changed file takes the time of its message, 6.
  EXPECT_EQ(done.commands, (std::vector<std::pair<std::string, std::uint64_t>>{{"ls", 9}}));
  EXPECT_EQ(done.files, (std::vector<std::pair<std::string, std::uint64_t>>{{"/w/a.c", 6}}));
}

TEST(OpenCodeSession, CallsAndTheirChatForm) {
  auto running =
      oc::call(Json{{"type", "tool"}, {"tool", "edit"}, {"id", "x"}, {"state", {{"input", {{"filePath", "a"}}}}}});
  ASSERT_TRUE(running);
  // A call whose state has no status counts as still running.
  EXPECT_TRUE(running->running);
  EXPECT_EQ(oc::chat_tool(*running), (std::pair<std::string, std::string>{"Edit", "a"}));
  // Without an id or a state this isn't taken for a call at all.
  EXPECT_FALSE(oc::call(Json{{"type", "tool"}, {"tool", "edit"}}));
  // With an id but no finished state, the call must not be reported as a command that was done.
  EXPECT_TRUE(oc::done_in(Json{{"messages", {{{"parts", {{{"type", "tool"}, {"tool", "bash"}, {"id", "x"}}}}}}}})
                  .commands.empty());
  // Synthetic text is left out of what is shown as said.
  EXPECT_EQ(oc::part_text(Json{{"type", "text"}, {"text", "t"}, {"synthetic", true}}), std::nullopt);
  auto failed = oc::done_in(fixture("write_new.export.json"));
  EXPECT_TRUE(failed.files.empty());  // the write was refused
}

// The major version chooses the command line: 1 exports with --pure, 2 with --standalone session
// export, and 3 is refused.
TEST(OpenCodeSession, ExportsThroughItsCommandLine) {
  StandIn one;
  auto exported = oc::export_(one.program, "ses_d7dc31dacffenu5dtjRg8rC0Gg");
  ASSERT_TRUE(exported);
  EXPECT_EQ(one.calls().back(), "--pure export ses_d7dc31dacffenu5dtjRg8rC0Gg");
  // The hyphen makes this id invalid, and the error names the id rather than a failed export.
  EXPECT_EQ(oc::export_(one.program, "ses_a-b").error(), "its session id isn't one OpenCode makes");
  auto listed = oc::list_in(one.program, one.home.dir().string());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].title, "Fake session");

  StandIn two("2.0.0");
  ASSERT_TRUE(oc::export_raw(two.program, "ses_abc"));
  EXPECT_EQ(two.calls().back(), "--standalone session export ses_abc");
  StandIn three("3.0.0");
  EXPECT_EQ(oc::export_(three.program, "ses_abc").error(),
            "its OpenCode session is in a newer format than this Vorn reads");
  // Listing has no such refusal: version 3 is still asked, in the --pure form.
  oc::list_in(three.program, three.home.dir().string());
  EXPECT_EQ(three.calls().back(), "--pure session list --format json");
  // Text that isn't JSON and no text at all give different errors, though the program ran both
  // times.
  panex_test::write_file(one.home.dir() / "bin/opencode.export", "not json");
  EXPECT_EQ(oc::export_(one.program, "ses_abc").error(), "its session isn't in a shape this version reads");
  panex_test::write_file(one.home.dir() / "bin/opencode.export", "");
  EXPECT_EQ(oc::export_(one.program, "ses_abc").error(), "OpenCode didn't give its conversation");
  EXPECT_EQ(oc::run(one.program, std::nullopt, {"fail", "x"}), std::nullopt);
}

TEST(OpenCodeSession, ACommandPastItsLimitIsKilled) {
  StandIn one;
  // The short limit keeps the test quick. A command that ran out of time gives the same empty
  // result as one that failed.
  EXPECT_EQ(oc::run(one.program, std::nullopt, {"hang", "x"}, std::chrono::milliseconds(20)), std::nullopt);
}

TEST(OpenCodeSession, ListingsAreCachedUnderTheDataStamp) {
  StandIn one;
  const fs::path data = one.home.dir() / "data";
  // The stamp is taken from the opencode folder under this data home, so the files written there
  // are what makes the cache look stale.
  one.given.set("XDG_DATA_HOME", data.string());
  panex_test::write_file(data / "opencode/opencode.db", "1");
  const auto lists = [&] {
    std::size_t n = 0;
    // Matched by substring, since the log also holds the version question.
    for (const auto& call : one.calls()) n += call.find("session list") != std::string::npos;
    return n;
  };
  // Time stands still until advance is called, so the waits below are exact and don't depend on
  // the machine's speed.
  clocks::Manual listing;
  oc::list_cached(one.program, one.home.dir().string(), one.given, listing);
  oc::list_cached(one.program, one.home.dir().string(), one.given, listing);
  EXPECT_EQ(lists(), 1u);
  // A moved stamp is listed again at the pace of a changing store: not at
  // once, and once it held still, 1.5 s after the last listing.
  panex_test::write_file(data / "opencode/opencode.db-wal", "more");
  // The stamp has moved but no time has passed, so the cached listing is given and the count stays
  // at 1.
  EXPECT_EQ(oc::list_cached(one.program, one.home.dir().string(), one.given, listing).size(), 1u);
  EXPECT_EQ(lists(), 1u);
  listing.advance(std::chrono::milliseconds(1500));
  EXPECT_EQ(oc::list_cached(one.program, one.home.dir().string(), one.given, listing).size(), 1u);
  EXPECT_EQ(lists(), 2u);

  // The transcript of a session is exported again only when the stamp moved
  // and 1.5 s passed.
  clocks::Manual clock;
  // The transcripts get a clock of their own, so the time already spent on listings doesn't count
  // towards their wait.
  session::Sessions sessions(clock, {}, one.given);
  // No such file exists; the path only carries the session id.
  const fs::path path = "opencode-session/ses_d7dc31dacffenu5dtjRg8rC0Gg";
  const session::Transcript* t = sessions.read(path);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->messages.size(), 4u);
  EXPECT_EQ(t->messages[0].text, "Please clean up the build folder");
  EXPECT_EQ(t->messages[1].name, "Bash");
  EXPECT_EQ(t->messages[1].detail, "rm -rf build");
  EXPECT_EQ(t->cwd, "/home/dev/demo-app");
  const auto exports = [&] {
    std::size_t n = 0;
    for (const auto& call : one.calls()) n += call.find("export") != std::string::npos;
    return n;
  };
  // The new text is a byte longer than "more", so the stamp's size differs even if the file's time
  // doesn't.
  panex_test::write_file(data / "opencode/opencode.db-wal", "moved");
  sessions.read(path);
  EXPECT_EQ(exports(), 1u);
  clock.advance(std::chrono::milliseconds(1500));
  sessions.read(path);
  EXPECT_EQ(exports(), 2u);
  // The last export was made under the current stamp, so a further read must not run the program.
  sessions.read(path);
  EXPECT_EQ(exports(), 2u);
}

// What OpenCode's commands get to read: a copy of the store, taken whole,
// that goes when the copy does; or why none.
TEST(OpenCodeSession, StoreCopies) {
  using Refusal = oc::StoreCopy::Refusal;
  // An empty refusal means that the copy must succeed, which includes a store folder with no files
  // in it.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // in the store
    bool linked = false;                                     // the database a link to a file
    bool huge = false;                                       // the database past the most copied
    std::optional<Refusal> refused;
  };
  const Case cases[] = {
      {"database and log", {{"opencode.db", "pages"}, {"opencode.db-wal", "log"}}},
      {"database alone", {{"opencode.db", "pages"}}},
      {"no store yet", {}},
      {"a link", {}, true, false, Refusal::failed},
      {"too big", {}, false, true, Refusal::too_big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    panex_test::TempHome home;
    const fs::path store = home.dir() / "data/opencode";
    const fs::path temp = home.dir() / "tmp";
    fs::create_directories(store);
    fs::create_directories(temp);
    for (const auto& [name, text] : c.files) panex_test::write_file(store / name, text);
    if (c.linked) {
      panex_test::write_file(home.dir() / "elsewhere.db", "pages");
      // The target is an ordinary readable file, so only the link itself can be the reason for the
      // refusal.
      fs::create_symlink(home.dir() / "elsewhere.db", store / "opencode.db");
    }
    if (c.huge) {
      panex_test::write_file(store / "opencode.db", "");
      // One byte over the limit, the smallest size that must be refused.
      fs::resize_file(store / "opencode.db", oc::kMostCopied + 1);  // sparse: nothing is written
    }
    {
      // The copy lives only in this inner block, so the check after it sees the temporary folder
      // once the copy is destroyed.
      auto copy = oc::StoreCopy::take(store, temp);
      if (c.refused) {
        ASSERT_FALSE(copy);
        EXPECT_EQ(copy.error(), *c.refused);
      } else {
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->stamp(), oc::stamp_of(store));
        // The files sit one level down, in "opencode", which lets the copy's folder serve as
        // XDG_DATA_HOME.
        const fs::path copied = copy->data_home() / "opencode";
        std::size_t count = 0;
        for (const auto& each : fs::directory_iterator(copied)) {
          ++count;
          const auto name = each.path().filename().string();
          EXPECT_EQ(panex_test::read_file(each.path()), panex_test::read_file(store / name)) << name;
        }
        // The loop compares only what was copied; the count shows that no file is missing.
        EXPECT_EQ(count, c.files.size());
        // The copy holds conversations, so no other user may open its folder.
        EXPECT_EQ(fs::status(copy->data_home()).permissions() & fs::perms::all, fs::perms::owner_all);
      }
    }
    EXPECT_TRUE(fs::is_empty(temp));  // the copy went with it
  }
}

// The commands run on the copy: what they write as they close (OpenCode
// folds its log into the database) never reaches the agent's store, whose
// stamp therefore moves only when the agent writes.
TEST(OpenCodeSession, CommandsLeaveTheAgentsStoreAlone) {
  StandIn one;
  const fs::path store = one.home.dir() / "data/opencode";
  const fs::path temp = one.home.dir() / "tmp";
  fs::create_directories(temp);
  panex_test::write_file(store / "opencode.db", "pages");
  panex_test::write_file(store / "opencode.db-wal", "log");
  // TMPDIR makes the copies land in a folder the test can inspect.
  env::Fixed given{{"XDG_DATA_HOME", store.parent_path().string()}, {"TMPDIR", temp.string()}};
  const oc::Stamp before = oc::stamp_of(store);
  ASSERT_TRUE(oc::export_(one.program, "ses_d7dc31dacffenu5dtjRg8rC0Gg", given));
  EXPECT_EQ(panex_test::read_file(one.home.dir() / "bin/opencode.seen"), "pages");
  EXPECT_EQ(oc::list_in(one.program, one.home.dir().string(), given).size(), 1u);
  // The stamp covers size and modification time, so even a rewrite with the same bytes would show.
  EXPECT_EQ(oc::stamp_of(store), before);
  EXPECT_EQ(panex_test::read_file(store / "opencode.db"), "pages");
  EXPECT_TRUE(fs::is_empty(temp));
}

// A name is kept if it starts with a lowercase letter and isn't too long; the last bad one has 33
// characters. Otherwise the id's last eight characters, lowercased, are used, or the whole id if
// it is shorter.
TEST(OpenCode, MovedNamesAndStartState) {
  EXPECT_EQ(opencode::move_name("my-agent_2", "ses_ABCDEFGHIJ"), "my-agent_2");
  for (const char* bad : {"Agent", "2agent", "a23456789012345678901234567890123"})
    EXPECT_EQ(opencode::move_name(bad, "ses_ABCDEFGHIJ"), "opencode-cdefghij") << bad;
  EXPECT_EQ(opencode::move_name("", "ses_A"), "opencode-ses_a");
  EXPECT_EQ(opencode::start_state("loading..."), opencode::StartState::starting);
  // The hint is recognised although terminal colour codes surround it.
  EXPECT_EQ(opencode::start_state("\x1b[2m  tab agents  ctrl+p commands\x1b[0m\n"), opencode::StartState::ready);
}

}  // namespace
