/*
 * Checks how a conversation is found from a pane and how its file is read. A fake panex answers
 * the process-info query, a session file under CLAUDE_CONFIG_DIR ties that pid to a session id and
 * folder, and these two give the transcript path. The Sessions tests go through a cache that
 * remembers both locations and how far each file has been read, so they count process-info calls
 * and compare read_to with the file size. The Locate tests call the finding steps directly, for
 * Claude Code and for Codex. Each test builds its own files in a temporary or fake home.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/panex_fake.h"
#include "session/sessions.h"
#include "sync/sync.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using panex_test::write_file;
using session::Message;
using session::Sessions;

// Builds the process-info reply for a pane with one foreground process: processes(5, "bash") gives
// pid 5, name bash and argv ["/usr/bin/bash"]. The pid goes in as a bare JSON number.
std::string processes(std::uint32_t pid, const std::string& name) {
  return R"({"result":{"process_info":{"foreground_processes":[{"pid":)" + std::to_string(pid) + R"(,"name":")" + name +
         R"(","argv":["/usr/bin/)" + name + R"("]}]}}})";
}

// The text goes into the JSON unescaped, so it must hold no quote or backslash. The line feed at
// the end is part of the record: a transcript line without it counts as still being written.
std::string user_line(const std::string& text) {
  return R"({"type":"user","timestamp":"2025-11-14T10:00:00Z","message":{"content":")" + text + "\"}}\n";
}

void append(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << bytes;
}

// Tells a cached location from a fresh one, since finding a Claude Code pane asks panex for its
// processes. The size check has to come first, because a call may have no second word.
std::size_t process_calls(const panex_test::FakePanex& fake) {
  std::size_t n = 0;
  for (const auto& call : fake.calls()) n += call.size() > 1 && call[1] == "process-info";
  return n;
}

// A pane running Claude Code as process `pid`, whose session file points
// at a transcript in /w.
struct ClaudePane {
  // The order of the fields matters: home is built from fake, and env and transcript from home,
  // and members are initialised in the order they are declared.
  panex_test::FakePanex fake;
  fs::path home = fake.dir() / "claude";
  env::Fixed env{{"CLAUDE_CONFIG_DIR", home.string()}};
  fs::path transcript = home / "projects" / "-w" / "abc.jsonl";

  // Writes the session file but only the folder for the transcript, so each test decides whether
  // the conversation exists and what stands in its place. The folder name "-w" is what the cwd
  // "/w" turns into.
  explicit ClaudePane(std::uint32_t pid = 999'999, const std::string& extra = "") {
    fake.on("process-info").says(processes(pid, "claude"));
    write_file(home / "sessions" / (std::to_string(pid) + ".json"), R"({"sessionId":"abc","cwd":"/w")" + extra + "}");
    fs::create_directories(transcript.parent_path());
  }
};

TEST(Sessions, OnlyKnownKinds) {
  Sessions sessions;
  auto found = sessions.path(panex::Flocket{}, "%1", "aider", std::nullopt);
  EXPECT_EQ(found.error(), "only Claude Code, Codex, Mistral Vibe, OpenCode and Grok conversations can be read so far");
}

TEST(Sessions, LocatesAgainAfterThreeSeconds) {
  ClaudePane pane;
  clocks::Manual clock;
  Sessions sessions(clock, {}, pane.env);
  EXPECT_EQ(sessions.path({}, "%1", "claude", "/w").error(), "its conversation hasn't been written yet");
  write_file(pane.transcript, "");
  // The failure found at 0 ms is remembered. At 2999 ms it is given again without asking panex,
  // although the transcript exists by now; at 3000 ms the pane is looked up anew and the second
  // process-info call is made.
  clock.advance(std::chrono::milliseconds(2999));
  EXPECT_FALSE(sessions.path({}, "%1", "claude", "/w"));
  EXPECT_EQ(process_calls(pane.fake), 1u);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(sessions.path({}, "%1", "claude", "/w"), pane.transcript);
  EXPECT_EQ(process_calls(pane.fake), 2u);
  // A fresh lookup with this folder would fail, as the session's cwd is "/w"; the remembered path
  // is returned without comparing folders again.
  EXPECT_EQ(sessions.path({}, "%1", "claude", "/elsewhere"), pane.transcript);  // still cached
}

TEST(Sessions, ReadsOnlyWhatWasAppended) {
  ClaudePane pane;
  Sessions sessions(clocks::real(), {}, pane.env);
  const std::string first = user_line("one");
  // The second record stops inside the word "two" and has no line feed, so the first read yields
  // one message. The append below completes it, and the next read must join both halves.
  write_file(pane.transcript, first + R"({"type":"user","message":{"content":"tw)");
  auto chat = sessions.chat({}, "%1", "claude", "/w");
  ASSERT_EQ(chat->size(), 1u);
  append(pane.transcript, "o\"}}\n");
  chat = sessions.chat({}, "%1", "claude", "/w");
  ASSERT_EQ(chat->size(), 2u);
  EXPECT_EQ(chat->back().text, "two");

  // Bytes already read are not read again: a change to them goes unseen.
  {
    // Opening for both input and output keeps the old contents; output alone would empty the file.
    std::fstream file(pane.transcript, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(0);
    // Blanks out the first record but leaves its line feed, so the file keeps its length and its
    // line boundaries. Were the file read again from its start, "one" would be gone from the chat.
    file << std::string(first.size() - 1, ' ');
  }
  append(pane.transcript, user_line("three"));
  chat = sessions.chat({}, "%1", "claude", "/w");
  ASSERT_EQ(chat->size(), 3u);
  EXPECT_EQ(chat->front().text, "one");
  EXPECT_EQ(sessions.read(pane.transcript)->read_to, fs::file_size(pane.transcript));

  // A file that shrank is read again from its start.
  write_file(pane.transcript, user_line("fresh"));
  // The one short record left is smaller than the offset already reached, and that is how the
  // replacement shows. The old three messages must go, not stay in front of "fresh".
  chat = sessions.chat({}, "%1", "claude", "/w");
  ASSERT_EQ(chat->size(), 1u);
  EXPECT_EQ(chat->front().text, "fresh");
}

// A read on the service's shared cache finds and reads the files with
// the cache's lock free, so a slow file or program holds up no other
// caller: the locating step here takes that lock itself.
TEST(Sessions, ReadsTheFilesWithTheLockFree) {
  panex_test::TempHome home;
  const fs::path transcript = home.dir() / "t.jsonl";
  write_file(transcript, user_line("one"));
  // The callback needs the cache that is being built with it, so it reaches it through this
  // pointer, set once the cache exists. It must be set before the first lookup.
  locks::Named<Sessions>* shared = nullptr;
  int looked = 0;
  locks::Named<Sessions> cache("sessions lock", clocks::real(), session::Outside{.transcript = [&](std::string_view) {
                                 shared->with([&](Sessions&) { ++looked; });
                                 return std::expected<fs::path, std::string>(transcript);
                               }});
  shared = &cache;
  // With outside set, the transcript is found through the callback given to the cache, so this
  // test needs no fake panex.
  const panex::Flocket outside{.outside = true};
  auto chat = session::read_shared(cache, outside, "p1", "claude", std::nullopt,
                                   [](Sessions&, const session::Read& read) { return Sessions::chat(read); });
  ASSERT_TRUE(chat);
  ASSERT_EQ(chat->size(), 1u);
  EXPECT_EQ(chat->front().text, "one");
  EXPECT_EQ(session::path_shared(cache, outside, "p1", "claude", std::nullopt), transcript);
  // The two shared calls ran the callback twice between them: the path found for the first is not
  // reused for the second.
  EXPECT_EQ(looked, 2);
}

// Two reads of one conversation at once: the one merged last but taken
// from an older copy leaves the newer in the cache.
TEST(Sessions, AnOlderReadLeavesTheNewerOne) {
  panex_test::TempHome home;
  const fs::path transcript = home.dir() / "t.jsonl";
  write_file(transcript, user_line("one"));
  Sessions sessions;
  // A read has three steps: take notes where the cache stands, fetch reads the file, merge puts
  // the result back. Both reads here are taken before either is merged, so both start from a cache
  // that knows nothing of this file.
  auto older = sessions.take(transcript);
  older.fetch();
  append(transcript, user_line("two"));
  auto newer = sessions.take(transcript);
  newer.fetch();
  EXPECT_EQ(sessions.merge(std::move(newer)).transcript->messages.size(), 2u);
  // This copy holds one message, fetched before "two" was appended. Merging it returns the two
  // messages already cached, so the order in which reads finish can't take the conversation back.
  EXPECT_EQ(sessions.merge(std::move(older)).transcript->messages.size(), 2u);
  EXPECT_EQ(sessions.read(transcript)->read_to, fs::file_size(transcript));
}

// What an agent may leave where its conversation should be: the read
// answers at once and nothing is taken from it.
TEST(Sessions, ReadsOnlyARegularTranscript) {
  // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so following
  // either could hang the read. The third case links to a well-formed transcript, which shows that
  // a link is refused whatever it leads to.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
      {"a link to a real file",
       [](const fs::path& at) {
         write_file(at.parent_path() / "real.jsonl", user_line("one"));
         fs::create_symlink(at.parent_path() / "real.jsonl", at);
       }},
  };
  for (const Case& c : cases) {
    ClaudePane pane;
    c.make(pane.transcript);
    Sessions sessions(clocks::real(), {}, pane.env);
    auto chat = sessions.chat({}, "%1", "claude", "/w");
    // Must stop the test here if a chat came back, because error() may be called only on a result
    // that holds no value.
    ASSERT_FALSE(chat) << c.what;
    EXPECT_EQ(chat.error(), "its conversation couldn't be read") << c.what;
  }
}

TEST(Sessions, ChatKeepsTheNewest400Lines) {
  ClaudePane pane;
  std::string lines;
  // Writes n0 to n449. With 400 kept, the oldest 50 go, n0 to n49, and n50 comes first.
  for (int i = 0; i < 450; ++i) lines += user_line("n" + std::to_string(i));
  write_file(pane.transcript, lines);
  Sessions sessions(clocks::real(), {}, pane.env);
  auto chat = sessions.chat({}, "%1", "claude", "/w");
  ASSERT_EQ(chat->size(), 400u);
  EXPECT_EQ(chat->front().text, "n50");
}

TEST(Sessions, EditsOfFinishedAndRunningCalls) {
  ClaudePane pane;
  // A call and its result are separate records joined by the id: edit writes the tool_use, result
  // the tool_result that names it. A call without a result is still running.
  auto edit = [](const std::string& id, const std::string& file) {
    return R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":")" + id +
           R"(","name":"Edit","input":{"file_path":")" + file + "\"}}]}}\n";
  };
  auto result = [](const std::string& id, bool error) {
    return R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":")" + id + R"(","is_error":)" +
           (error ? "true" : "false") + "}]}}\n";
  };
  // Call 1 on a.c succeeds and call 3 on the same file has no result, so a.c appears once, as
  // running. Call 2 failed, so /abs/b.c is left out. The file-history-delta record adds c.c, which
  // belongs to no call and so isn't running.
  write_file(pane.transcript, user_line("go") + edit("1", "a.c") + result("1", false) + edit("2", "/abs/b.c") +
                                  result("2", true) + edit("3", "a.c") +
                                  R"({"type":"file-history-delta","trackingPath":"c.c"})" + "\n");
  Sessions sessions(clocks::real(), {}, pane.env);
  auto edits = sessions.edits({}, "%1", "claude", "/w");
  ASSERT_TRUE(edits);
  ASSERT_EQ(edits->size(), 2u);
  // Relative paths are joined to the session's folder: a.c in /w becomes /w/a.c.
  EXPECT_EQ((*edits)[0].path, "/w/a.c");
  EXPECT_TRUE((*edits)[0].running);
  EXPECT_EQ((*edits)[1].path, "/w/c.c");
  EXPECT_FALSE((*edits)[1].running);
}

TEST(Sessions, KeepsOnlyLivePanes) {
  ClaudePane pane;
  write_file(pane.transcript, user_line("one"));
  Sessions sessions(clocks::real(), {}, pane.env);
  ASSERT_TRUE(sessions.chat({}, "%1", "claude", "/w"));
  // A pane is known by its origin and id together. The default Flocket counts as Yours, so this
  // keeps the pane, while Vorn with the same "%1" below is another pane and lets it go.
  sessions.retain_panes({{panex::Origin::Yours, "%1"}});
  EXPECT_EQ(sessions.read(pane.transcript)->read_to, fs::file_size(pane.transcript));
  sessions.retain_panes({{panex::Origin::Vorn, "%1"}});
  EXPECT_EQ(sessions.read(pane.transcript)->read_to, fs::file_size(pane.transcript));  // read afresh
  // Reading by path asks panex nothing, so the count stays at 1 even after the pane was dropped.
  // Only the chat call below has to find the pane again, which makes it 2.
  EXPECT_EQ(process_calls(pane.fake), 1u);
  ASSERT_TRUE(sessions.chat({}, "%1", "claude", "/w"));
  EXPECT_EQ(process_calls(pane.fake), 2u);
}

TEST(Sessions, SummaryOfAWorkingAgent) {
  ClaudePane pane;
  // One assistant record carries both words and a tool call, and both are used: the text becomes
  // last_said, the call the activity and the step. The call has no result, so it counts as
  // running.
  write_file(
      pane.transcript,
      user_line("fix the build") +
          R"({"type":"assistant","timestamp":"2025-11-14T10:00:05Z","message":{"content":[{"type":"text","text":"Running make."},{"type":"tool_use","id":"1","name":"Bash","input":{"command":"make"}}]}})" +
          "\n");
  Sessions sessions(clocks::real(), {}, pane.env);
  auto s = sessions.summary({}, "%1", "claude", "/w");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->title, "fix the build");
  EXPECT_EQ(s->activity, "running make");
  EXPECT_EQ(s->last_said, "Running make.");
  EXPECT_EQ(s->asked, "fix the build");
  // The time of the assistant record, 10:00:05Z, in milliseconds: five seconds after the request's
  // 1'763'114'400'000.
  EXPECT_EQ(s->latest_ms, 1'763'114'405'000u);
  EXPECT_EQ(s->step->doing, session::Doing::run);
  EXPECT_FALSE(sessions.summary({}, "%2", "aider", std::nullopt));
}

TEST(Locate, ClaudeCodeSessionFiles) {
  // The test's own pid is used because procStart is compared with the start of a real process,
  // which a made-up pid wouldn't have.
  const std::uint32_t me = static_cast<std::uint32_t>(getpid());
  const auto started = session::process_start(me);
  ASSERT_TRUE(started);
  // A procStart other than the process's own marks the file as left by an earlier process with the
  // same pid; null or no procStart skips that check. The folder is compared as written, so "/w/"
  // doesn't match "/w", and with no folder given that check is skipped too. A repeated key, a
  // session id with a path in it, an array or a missing id is refused as a shape.
  struct Case {
    std::uint32_t pid;
    std::string file;
    std::optional<std::string> folder;
    std::string error;
  } cases[] = {
      {me, R"({"sessionId":"abc","cwd":"/w","procStart":"1"})", "/w", "its session file belongs to an earlier process"},
      {me, R"({"sessionId":"abc","cwd":"/w","procStart":")" + *started + "\"}", "/w", ""},
      {me, R"({"sessionId":"abc","cwd":"/w","procStart":null})", "/w/", "its session is for a different folder"},
      {me, R"({"sessionId":"abc","cwd":"/w","cwd":"/x"})", "/w",
       "its session file isn't in a shape this version reads"},
      {me, R"({"sessionId":"../abc","cwd":"/w"})", "/w", "its session file isn't in a shape this version reads"},
      {me, R"(["abc","/w"])", "/w", "its session file isn't in a shape this version reads"},
      {me, R"({"cwd":"/w"})", std::nullopt, "its session file isn't in a shape this version reads"},
      {me, R"({"sessionId":"abc","cwd":"/w"})", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    panex_test::FakePanex fake;
    const env::Fixed config{{"CLAUDE_CONFIG_DIR", (fake.dir() / "c").string()}};
    fake.on("process-info").says(processes(c.pid, "claude"));
    write_file(fake.dir() / "c" / "sessions" / (std::to_string(c.pid) + ".json"), c.file);
    auto found = session::running({}, "%1", c.folder, config);
    EXPECT_EQ(found ? "" : found.error(), c.error) << c.file;
    if (found) {
      // The path is worked out from cwd and sessionId alone: no transcript is written here, and it
      // is found all the same. Whether the file exists is a separate question.
      EXPECT_EQ(found->transcript, fake.dir() / "c" / "projects" / "-w" / "abc.jsonl");
    }
  }
}

TEST(Locate, RealClaudeCodeSessionFile) {
  auto file = session::read_session_file(panex_test::read_file(
      fs::path(test_paths::source_dir()) / "core/tests/fixtures/session/claude/sessions/21456.json"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->sessionId, "a49aaeec-c291-4ab2-9e07-531769c82ba5");
  EXPECT_EQ(file->cwd, "/home/dev/demo-app");
  EXPECT_EQ(file->procStart, "371360");
}

TEST(Locate, NoClaudeCodeInThePane) {
  panex_test::FakePanex fake;
  fake.on("process-info").says(processes(5, "bash"));
  EXPECT_EQ(session::running({}, "%1", std::nullopt).error(), "no Claude Code process runs in its pane");
  // An answer without a claude process and a panex that fails must give different errors. The
  // failing program's own text, "nope", isn't passed on.
  panex_test::FakePanex broken;
  broken.on("process-info").fails(1, "nope");
  EXPECT_EQ(session::running({}, "%1", std::nullopt).error(), "panex couldn't say what runs in it");
}

TEST(Locate, SaidAnything) {
  panex_test::TempHome home;
  const fs::path t = home.dir() / "t.jsonl";
  // Neither line counts as something said: the first has another type, and the second isn't JSON
  // and is skipped without ending the search.
  write_file(t, R"({"type":"summary"})"
                "\nnot json\n");
  EXPECT_FALSE(session::claude_said(t));
  append(t, R"({"type":"assistant"})"
            "\n");
  EXPECT_TRUE(session::claude_said(t));
  EXPECT_FALSE(session::claude_said(home.dir() / "none.jsonl"));
  // Its last line needs no line feed; a FIFO there is no transcript.
  write_file(t, R"({"type":"user"})");
  EXPECT_TRUE(session::claude_said(t));
  ASSERT_EQ(::mkfifo((home.dir() / "fifo.jsonl").c_str(), 0600), 0);
  EXPECT_FALSE(session::claude_said(home.dir() / "fifo.jsonl"));
}

TEST(Locate, Homes) {
  env::Fixed given{{"HOME", "/h"}, {"CLAUDE_CONFIG_DIR", ""}};
  // HOME gets ".claude" added, while CLAUDE_CONFIG_DIR is taken as the folder itself. CODEX_HOME
  // gets "sessions" added.
  EXPECT_EQ(session::claude_home(given), fs::path("/h/.claude"));
  given.set("CLAUDE_CONFIG_DIR", "/c");
  EXPECT_EQ(session::claude_home(given), fs::path("/c"));
  given.set("CODEX_HOME", "/x");
  EXPECT_EQ(session::codex_sessions(given), fs::path("/x/sessions"));
  // Slash, blank and dot each become a dash. The replacement goes by characters, not bytes: the
  // accented letter takes two bytes in UTF-8 but gives one dash.
  EXPECT_EQ(session::project_folder("/tmp/my app.beta"), "-tmp-my-app-beta");
  EXPECT_EQ(session::project_folder("/caf\u00e9"), "-caf-");
}

TEST(Locate, CodexRollouts) {
  panex_test::TempHome home;
  const fs::path sessions = home.dir() / "sessions";
  const fs::path rollout =
      sessions / "2026/01/01/rollout-2026-01-01T00-00-00-01a2823a-0731-7522-a0c5-1544bd670fdb.jsonl";
  write_file(rollout, "");
  write_file(home.dir() / "out" / "x.jsonl", "");
  // One link leads out of the sessions folder and the other leads to it. A rollout is accepted
  // when the root is reached through a link, but a file reached through a link that leaves the
  // root is refused, even though it exists.
  fs::create_directory_symlink(home.dir() / "out", sessions / "linked");
  fs::create_directory_symlink(sessions, home.dir() / "via");
  EXPECT_TRUE(session::in_codex_sessions(sessions, rollout));
  EXPECT_TRUE(session::in_codex_sessions(home.dir() / "via", rollout));
  // Refused for its "..", although the path would resolve to a place inside the root.
  EXPECT_FALSE(session::in_codex_sessions(sessions, sessions / "2026/../2026/01/01/x.jsonl"));
  EXPECT_FALSE(session::in_codex_sessions(sessions, sessions / "a.json"));
  EXPECT_FALSE(session::in_codex_sessions(sessions, sessions / "linked/x.jsonl"));
  EXPECT_FALSE(session::in_codex_sessions(sessions, "relative.jsonl"));
  // The id is the UUID that ends the file name, after the rollout's timestamp. A name too short to
  // hold one gives its whole stem, as "short" does.
  EXPECT_EQ(session::codex_id(rollout), "01a2823a-0731-7522-a0c5-1544bd670fdb");
  EXPECT_EQ(session::codex_id("/s/short.jsonl"), "short");
  // Each line of this lsof output starts with a letter for its field. The n lines hold names: they
  // lose the letter and a trailing carriage return, while a blank inside a path is kept.
  EXPECT_EQ(session::open_files("p12\nfcwd\nn/a/b\r\nn/c d\n"), (std::vector<std::string>{"/a/b", "/c d"}));
}

TEST(Locate, CodexThroughLsof) {
  panex_test::FakePanex fake;
  const env::Fixed codex{{"CODEX_HOME", fake.dir().string()}};
  const fs::path rollout = fake.dir() / "sessions" / "rollout-x.jsonl";
  write_file(rollout, R"({"payload":{"role": "user"}})");
  // Stands in for lsof and lists two open files, so the rollout must be picked out from /dev/null
  // by its place under CODEX_HOME.
  write_file(fake.bin() / "lsof", "#!/bin/sh\necho p1\necho n/dev/null\necho n" + rollout.string() + "\n", true);
  fake.on("process-info").says(processes(7, "codex"));
  EXPECT_EQ(session::codex_session({}, "%1", codex), rollout);
  auto running = session::running_codex({}, "%1", codex);
  ASSERT_TRUE(running);
  EXPECT_EQ(running->id, "rollout-x");
  // The pid comes from panex's reply; the p1 printed by lsof plays no part in it.
  EXPECT_EQ(running->pid, 7u);
  EXPECT_FALSE(running->said);  // written with a blank after the colon
}

}  // namespace
