/*
 * Checks how the commands and file writes that agents made after a snapshot are gathered from the
 * agents' own records into one list. The first tests cover times, folder names and patch headers;
 * the CallsTest fixture then lays out transcripts in a temporary folder, or swaps in fake readers,
 * and compares the whole list. The last test goes through the everyday store with record files
 * under a temporary home. Expected entries hold their time as ISO text, so order, text and time
 * all have to match.
 */
#include "snapshot/after/calls.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "snapshot/snapshot.h"
#include "support/panex_fake.h"
#include "support/temp_tree.h"

namespace {
namespace fs = std::filesystem;
using snapshot::after::Call;
using snapshot::after::Timed;
using snapshot_test::TempDir;
using snapshot_test::write;

constexpr std::uint64_t kTaken = 1'735'689'600;  // 2025-01-01T00:00:00Z

Timed command(const std::string& line, const std::string& at) { return {Call{Call::Command{line}}, at}; }
Timed wrote(const std::string& path, const std::string& at) { return {Call{Call::Wrote{path}}, at}; }

TEST(CallsTimes, WritesSecondsAndMilliseconds) {
  EXPECT_EQ(snapshot::after::iso_seconds(kTaken), "2025-01-01T00:00:00.000Z");
  EXPECT_EQ(snapshot::after::iso_ms(1'735'689'600'678), "2025-01-01T00:00:00.678Z");
  // A value too large for a four-digit year is held at the last one, so the text keeps its width
  // and still sorts by time.
  EXPECT_EQ(snapshot::after::iso_ms(std::numeric_limits<std::uint64_t>::max()), "9999-12-31T23:59:59.999Z");
}

TEST(ProjectFolder, ReplacesEveryOtherCharacter) {
  EXPECT_EQ(snapshot::after::project_folder("/tmp/My Project"), "-tmp-My-Project");
  // In UTF-8 é is two bytes but gives one dash: characters are replaced, not bytes.
  EXPECT_EQ(snapshot::after::project_folder("/a/é"), "-a--");
}

TEST(PatchedFiles, ReadsHeadersOnRealAndEscapedBreaks) {
  using snapshot::after::patched_files;
  // A move names two files, and both are listed: the old path and the new one.
  EXPECT_EQ(patched_files("*** Begin Patch\n*** Update File: src/a.rs\n*** Move to: src/b.rs\n@@\n-x\n+y"),
            (std::vector<std::string>{"src/a.rs", "src/b.rs"}));
  // Here the break is a backslash and an n, as in a patch quoted inside a script, and the closing
  // quote, bracket and semicolon after the name are dropped.
  EXPECT_EQ(patched_files("*** Begin Patch\\n*** Add File: notes.txt\");\\n+hi"),
            (std::vector<std::string>{"notes.txt"}));
  EXPECT_EQ(patched_files("  *** Delete File: \"quoted.txt\"\n*** Add File:   \n"),
            (std::vector<std::string>{"\"quoted.txt"}));
}

class CallsTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder_); }
  // A transcript modified after the snapshot (files are new, so it is).
  void claude(const std::string& lines) {
    write(dir_ / "claude/projects" / snapshot::after::project_folder(folder_) / "s.jsonl", lines);
  }
  snapshot::after::Calls read(std::uint64_t since = kTaken) {
    snapshot::after::Locations where;
    where.claude = dir_ / "claude";
    where.codex = dir_ / "codex";
    // The same folder goes in twice, the second time with a trailing slash. No call may appear
    // twice for it.
    return snapshot::after::calls({folder_, folder_ / ""}, since, where);
  }
  TempDir dir_;
  // Members are initialised in the order declared, so dir_ has to stay above this one.
  fs::path folder_ = dir_ / "My Task";
};

// A call takes the time of its result when there is one: make was called at second 1 and gets
// second 7, while the two edits have no result and keep second 1. Whether a call is after the
// snapshot goes by its own line, so "rm old" is left out although its result came at second 5. A
// Read is no write, a tool_use in a user line doesn't count, and the last line, cut off midway, is
// skipped without losing the others.
TEST_F(CallsTest, ClaudeCallsTakeTheirResultsTime) {
  claude(
      R"({"type":"assistant","timestamp":"2024-12-31T23:59:59.000Z","message":{"content":[{"type":"tool_use","id":"old","name":"Bash","input":{"command":"rm old"}}]}})"
      "\n"
      R"({"type":"user","timestamp":"2025-01-01T00:00:05.000Z","message":{"content":[{"type":"tool_result","tool_use_id":"old"}]}})"
      "\n"
      R"({"type":"assistant","timestamp":"2025-01-01T00:00:01.000Z","message":{"content":[{"type":"text","text":"hi"},{"type":"tool_use","id":"b","name":"Bash","input":{"command":"make"}},{"type":"tool_use","id":"e","name":"Edit","input":{"file_path":"/x/a.txt"}},{"type":"tool_use","id":"n","name":"NotebookEdit","input":{"notebook_path":"n.ipynb"}},{"type":"tool_use","id":"r","name":"Read","input":{"file_path":"r"}}]}})"
      "\r\n"
      R"({"type":"user","timestamp":"2025-01-01T00:00:07.000Z","message":{"content":[{"type":"tool_result","tool_use_id":"b"}]}})"
      "\n"
      R"({"type":"user","timestamp":"2025-01-01T00:00:08.000Z","message":{"content":[{"type":"tool_use","id":"u","name":"Bash","input":{"command":"not an assistant"}}]}})"
      "\n"
      R"({"type":"assistant","timestamp":"2025-01-01T00:00:09.000Z","message":{"content":[{"type":"tool_use","name":"Bash","input":{"comm)");
  auto got = read();
  EXPECT_TRUE(got.found);
  // The list follows the order of the calls, not their times, so second 7 stands before second 1.
  EXPECT_EQ(got.timed, (std::vector<Timed>{command("make", "2025-01-01T00:00:07.000Z"),
                                           wrote("/x/a.txt", "2025-01-01T00:00:01.000Z"),
                                           wrote("n.ipynb", "2025-01-01T00:00:01.000Z")}));
}

TEST_F(CallsTest, OldTranscriptsAreNotRead) {
  claude(
      R"({"type":"assistant","timestamp":"2025-01-01T00:00:01.000Z","message":{"content":[{"type":"tool_use","id":"b","name":"Bash","input":{"command":"make"}}]}})");
  // 4000000000 is in the year 2096, later than the file's modification time, so the transcript is
  // passed over whole and found stays false.
  auto got = read(4'000'000'000);  // a snapshot taken after the file's time
  EXPECT_FALSE(got.found);
  EXPECT_TRUE(got.timed.empty());
}

TEST_F(CallsTest, CodexRolloutsOfTheFolder) {
  // cwd ties a rollout to its folder. Both rollouts hold the same calls, so anything taken from
  // the second, with another cwd, would show up as doubles.
  std::string meta = R"({"type":"session_meta","payload":{"cwd":")" + folder_.string() + R"("}})";
  // arguments is JSON text inside JSON and has to be parsed a second time. bash -lc gives just its
  // script, "rm -rf build"; other commands are joined with spaces, so "bash -l x" stays whole. c1
  // takes its output's time, second 3; the rest have no output and keep their own. One patch with
  // a move gives two writes.
  std::string body =
      R"({"type":"response_item","timestamp":"2025-01-01T00:00:01.000Z","payload":{"type":"function_call","call_id":"c1","name":"shell","arguments":"{\"command\":[\"bash\",\"-lc\",\"rm -rf build\"]}"}})"
      "\n"
      R"({"type":"response_item","timestamp":"2025-01-01T00:00:03.000Z","payload":{"type":"function_call_output","call_id":"c1"}})"
      "\n"
      R"({"type":"response_item","timestamp":"2025-01-01T00:00:04.000Z","payload":{"type":"function_call","call_id":"c2","name":"shell","arguments":"{\"command\":[\"ls\",\"-la\",\"src\"]}"}})"
      "\n"
      R"({"type":"response_item","timestamp":"2025-01-01T00:00:05.000Z","payload":{"type":"function_call","call_id":"c3","name":"shell","arguments":"{\"command\":[\"bash\",\"-l\",\"x\"]}"}})"
      "\n"
      R"({"type":"response_item","timestamp":"2025-01-01T00:00:06.000Z","payload":{"type":"custom_tool_call","call_id":"c4","name":"apply_patch","input":"*** Begin Patch\n*** Update File: src/a.rs\n*** Move to: src/b.rs\n"}})";
  write(dir_ / "codex/2025/01/01/rollout-1.jsonl", "garbage\n" + meta + "\n" + body);
  write(dir_ / "codex/2025/01/01/rollout-2.jsonl", R"({"type":"session_meta","payload":{"cwd":"/somewhere/else"}})"
                                                   "\n" +
                                                       body);
  auto got = read();
  EXPECT_TRUE(got.found);
  EXPECT_EQ(got.timed,
            (std::vector<Timed>{
                command("rm -rf build", "2025-01-01T00:00:03.000Z"), command("ls -la src", "2025-01-01T00:00:04.000Z"),
                command("bash -l x", "2025-01-01T00:00:05.000Z"), wrote("src/a.rs", "2025-01-01T00:00:06.000Z"),
                wrote("src/b.rs", "2025-01-01T00:00:06.000Z")}));
}

TEST_F(CallsTest, SessionReadersOfVibeOpenCodeAndGrok) {
  snapshot::after::Locations where;
  where.vibe = dir_ / "vibe";
  where.opencode = dir_ / "opencode";
  where.grok = dir_ / "grok";
  fs::create_directories(dir_ / "vibe/unified/s1");
  fs::create_directories(dir_ / "grok/day/g1");
  auto& r = where.readers;
  r.vibe_working_directory = [&](const fs::path&) { return folder_.string(); };
  r.vibe_entries = [](const fs::path&) { return std::vector<nlohmann::json>{1, 2, 3}; };
  r.vibe_call = [](const nlohmann::json& entry) -> std::optional<snapshot::after::VibeCall> {
    int n = entry.get<int>();
    // 1735689601000 is in milliseconds, one second after kTaken, and comes out as 00:00:01.
    if (n == 1) return snapshot::after::VibeCall{"tools.run_bash", {{"command", "make"}}, 1'735'689'601'000};
    if (n == 2) return snapshot::after::VibeCall{"builtin.edit", {{"path", "a.txt"}}, 1'735'689'602'000};
    return snapshot::after::VibeCall{"tools.run_bash", {{"command", "running"}}, 1'735'689'603'000, true};
  };
  int exports = 0;
  r.opencode_list_in = [&](const fs::path&, const fs::path& folder) {
    // Both forms of the folder get the same session id, so the export count shows whether repeated
    // ids are dropped.
    return std::vector<snapshot::after::OpenCodeSession>{{"ses_1", 1'735'689'609'000, folder.string()}};
  };
  r.opencode_export = [&](const fs::path&, const std::string&) -> std::optional<nlohmann::json> {
    ++exports;
    return nlohmann::json::object();
  };
  r.opencode_done_in = [](const nlohmann::json&) {
    // The first list is commands, the second written paths. 1000 ms is just after the start of
    // 1970, so /p/b.txt predates the snapshot and is dropped.
    return std::pair<snapshot::after::Done, snapshot::after::Done>{{{"ls", 1'735'689'604'000}}, {{"/p/b.txt", 1'000}}};
  };
  r.grok_summary = [&](const fs::path&) -> std::optional<nlohmann::json> {
    return nlohmann::json{{"info", {{"cwd", folder_.string()}}}};
  };
  r.grok_completed_calls = [](const fs::path&) {
    return std::vector<snapshot::after::GrokCall>{{"write", {{"file_path", "g.txt"}}, 1'735'689'605'000},
                                                  {"run_terminal_command", {{"command", "old"}}, 1'000}};
  };
  auto got = snapshot::after::calls({folder_, folder_ / ""}, kTaken, where);
  EXPECT_TRUE(got.found);
  EXPECT_EQ(exports, 1);  // one session seen under both folder forms is read once
  EXPECT_EQ(got.timed, (std::vector<Timed>{command("make", "2025-01-01T00:00:01.000Z"),
                                           wrote((folder_ / "a.txt").string(), "2025-01-01T00:00:02.000Z"),
                                           command("ls", "2025-01-01T00:00:04.000Z"),
                                           wrote((folder_ / "g.txt").string(), "2025-01-01T00:00:05.000Z")}));
}

}  // namespace

// The everyday store reads Mistral Vibe and Grok through the session
// readers, from where each agent keeps its records under HOME.
TEST(EverydayCalls, ReadVibeAndGrokFromTheirHomes) {
  panex_test::TempHome home;
  env::Fixed given(env::process());
  // A value set outside would send the readers away from the temporary home.
  given.unset("VIBE_HOME").unset("GROK_HOME");
  const fs::path folder = home.dir() / "proj";
  fs::create_directories(folder);
  // dump gives the path with its quotes and escapes, so it is pasted into the JSON below as it
  // stands.
  const std::string cwd = nlohmann::json(folder.string()).dump();
  const fs::path vibe = home.dir() / ".vibe/logs/session/unified/s1";
  // The files lead to each other: CURRENT names generation 1, its manifest names chunk c and the
  // journal, and the calls are in chunks/c.json.
  write(vibe / "CURRENT",
        R"({"store_format": "mistral.vibe.unified-session-store/v1", "store_format_minor": 10, "generation": "1"})");
  write(vibe / "generations/1/manifest.json",
        R"({"projection_state": {"chunks": ["c"]}, "recovery_journal_segment": {"path": "journal/1.jsonl"}})");
  write(vibe / "journal/1.jsonl", "");
  write(vibe / "meta.json", R"({"environment": {"working_directory": )" + cwd + "}}");
  write(vibe / "chunks/c.json", R"([
    {"id": "e1", "type": "effect", "updatedAt": 1735689601000, "state": {"status": "succeeded"},
     "detail": {"kind": "tool", "toolName": "vibe.tools.bash", "input": {"command": "make"}}},
    {"id": "e2", "type": "effect", "updatedAt": 1735689602000, "state": {"status": "succeeded"},
     "detail": {"kind": "tool", "toolName": "vibe.tools.edit", "input": {"path": "a.txt"}}}])");
  const fs::path grok = home.dir() / ".grok/sessions/day/g1";
  write(grok / "summary.json", R"({"info": {"cwd": )" + cwd + "}}");
  // The call line holds the input but no time; the completed update with the same toolCallId gives
  // it. This timestamp is in seconds, where updatedAt above is in milliseconds.
  write(
      grok / "updates.jsonl",
      R"({"params": {"update": {"sessionUpdate": "tool_call", "toolCallId": "t1", "title": "write", "rawInput": {"file_path": "g.txt"}}}})"
      "\n"
      R"({"timestamp": 1735689603, "params": {"update": {"sessionUpdate": "tool_call_update", "toolCallId": "t1", "status": "completed"}}})"
      "\n");

  snapshot::Record record{
      .task_id = "t1", .folder = folder.string(), .real_folder = folder.string(), .taken_at = kTaken};
  auto got = snapshot::Store::everyday(given).calls(record);
  EXPECT_TRUE(got.found);
  EXPECT_EQ(got.timed, (std::vector<Timed>{command("make", "2025-01-01T00:00:01.000Z"),
                                           wrote((folder / "a.txt").string(), "2025-01-01T00:00:02.000Z"),
                                           wrote((folder / "g.txt").string(), "2025-01-01T00:00:03.000Z")}));
}
