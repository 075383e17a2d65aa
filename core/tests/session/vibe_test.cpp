/*
 * Checks how a Vibe session is found on disk and turned into a conversation. A store is a folder
 * whose CURRENT file names a generation; that generation's manifest lists chunks of entries and
 * may point at a journal whose changes are applied on top. The lower-level tests look at finding,
 * entries and tool names one by one, and the last one goes through Sessions from store to summary.
 * Tests that change a store work on a copy of the fixture.
 */
#include "session/vibe.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/panex_fake.h"
#include "session/sessions.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// This is the fixture in the source tree and is shared by the tests, so anything that writes must
// go through Copy.
const fs::path kRoot = fs::path(test_paths::source_dir()) / "core/tests/fixtures/session/vibe/logs/session";
const fs::path kStore = kRoot / "unified/5e1f-00aa";

// A copy of the fixture store to change.
struct Copy {
  // Must be declared before store, whose path is built from it.
  panex_test::TempHome home;
  fs::path store = home.dir() / "store";
  Copy() { fs::copy(kStore, store, fs::copy_options::recursive); }
};

TEST(VibeSession, FindsTheSessionOfTheProcessOrAChild) {
  auto found = vibe::session::session_of_pid(kRoot, 4242, {});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, "5e1f-00aa");
  EXPECT_EQ(found->folder, kStore);
  // The session is matched through child 4242, but the pid reported is 1, the process asked about.
  EXPECT_EQ(vibe::session::session_of_pid(kRoot, 1, {4242})->pid, 1u);
  // A root without a match and a root that doesn't exist give different errors.
  EXPECT_EQ(vibe::session::session_of_pid(kRoot, 1, {2}).error(), "its Vibe session couldn't be found");
  EXPECT_EQ(vibe::session::session_of_pid(kRoot / "none", 1, {}).error(), "Vibe has no active session yet");
  // One pid a line, with blanks around it and a leading plus allowed. Words, empty lines and
  // numbers too big for 32 bits are skipped without losing the rest.
  EXPECT_EQ(vibe::session::child_ids("123\n 456 \nabc\n+7\n\n99999999999\n"),
            (std::vector<std::uint32_t>{123, 456, 7}));
}

TEST(VibeSession, EntriesWithTheJournalApplied) {
  auto entries = vibe::session::entries(kStore);
  ASSERT_TRUE(entries);
  std::vector<std::string> ids;
  for (const auto& e : *entries) ids.push_back(e["id"]);
  // These four entries include the journal's changes; the chunk alone gives three, as the last
  // check of the next test shows.
  EXPECT_EQ(ids, (std::vector<std::string>{"m1", "e1", "e2", "m2"}));
  auto failed = vibe::session::call((*entries)[2]);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->failed);
  EXPECT_FALSE(failed->running);
  auto states = vibe::session::states(kStore);
  ASSERT_EQ(states->size(), 2u);
  EXPECT_EQ((*states)[1]["usage"]["tokens"], 30);
  EXPECT_EQ(vibe::session::title(kStore), "Readme tidy");
  EXPECT_EQ(vibe::session::model(kStore), "devstral");
  EXPECT_EQ(vibe::session::working_directory(kStore), "/w");
}

TEST(VibeSession, RefusesOtherFormats) {
  // Each case replaces one file and leaves the others as they are; a null leaves that file alone
  // too. Format v1 with minor 10 passes the version check, so the third case fails on its
  // generation, which must be all digits. A chunk name with a slash is refused as a name, while
  // "cd34" is well formed but has no file.
  struct Case {
    const char* current;
    const char* manifest;
    std::string error;
  } cases[] = {
      {R"({"store_format":"mistral.vibe.unified-session-store/v1","store_format_minor":9,"generation":"7"})", nullptr,
       "its Vibe session is in a newer format than this Vorn reads"},
      {R"({"store_format":"mistral.vibe.unified-session-store/v2","store_format_minor":10,"generation":"7"})", nullptr,
       "its Vibe session is in a newer format than this Vorn reads"},
      {R"({"store_format":"mistral.vibe.unified-session-store/v1","store_format_minor":10,"generation":"7a"})", nullptr,
       "its session has no generation"},
      {nullptr, R"({"projection_state":{"chunks":["ab/12"]}})", "its session lists an odd chunk"},
      {nullptr, R"({"projection_state":{"chunks":["cd34"]}})", "its session can't be read"},
      {"{", nullptr, "its session isn't in a shape this version reads"},
  };
  for (const auto& c : cases) {
    Copy copy;
    if (c.current) panex_test::write_file(copy.store / "CURRENT", c.current);
    if (c.manifest) panex_test::write_file(copy.store / "generations/7/manifest.json", c.manifest);
    EXPECT_EQ(vibe::session::entries(copy.store).error(), c.error) << (c.current ? c.current : c.manifest);
  }
  Copy object;
  // Valid JSON isn't enough: a chunk that holds an object is refused.
  panex_test::write_file(object.store / "chunks/ab12.json", "{}");
  EXPECT_EQ(vibe::session::entries(object.store).error(), "its session isn't in a shape this version reads");
  Copy odd_journal;
  panex_test::write_file(
      odd_journal.store / "generations/7/manifest.json",
      R"({"projection_state":{"chunks":["ab12"]},"recovery_journal_segment":{"path":"journal/x3.jsonl"}})");
  // A journal whose file name isn't a plain number is passed over without an error, leaving the
  // three entries of the chunk.
  EXPECT_EQ(vibe::session::entries(odd_journal.store)->size(), 3u);
}

TEST(VibeSession, ChatTools) {
  auto shown = [](const std::string& tool, Json input) {
    return vibe::session::chat_tool({.tool = tool, .input = std::move(input)});
  };
  using Pair = std::pair<std::string, std::string>;
  EXPECT_EQ(shown("x.y.run_shell", {{"command", "ls"}}), Pair("Bash", "ls"));
  EXPECT_EQ(shown("vibe.edit", {{"path", "a.c"}}), Pair("Edit", "a.c"));
  EXPECT_EQ(shown("ask_user_question", {{"questions", {{{"question", "Which?"}}}}}), Pair("AskUserQuestion", "Which?"));
  EXPECT_EQ(shown("todo", {}), Pair("todo", ""));
  EXPECT_EQ(vibe::session::message_text({{"content", "plain"}}), "");
  EXPECT_EQ(vibe::session::iso_ms(1'700'000'000'123), "2023-11-14T22:13:20.123Z");
  EXPECT_EQ(vibe::session::iso_ms(0), "1970-01-01T00:00:00.000Z");
  // A state with nothing in it means the call hasn't ended.
  auto running = vibe::session::call(
      {{"id", "1"}, {"type", "effect"}, {"detail", {{"kind", "tool"}, {"toolName", "t"}}}, {"state", Json::object()}});
  EXPECT_TRUE(running->running);
}

TEST(VibeSession, TranscriptRebuiltWhenTheStoreMoves) {
  Copy copy;
  session::Sessions sessions;
  const session::Transcript* t = sessions.read(copy.store);
  ASSERT_TRUE(t);
  // Two messages and two tool calls, in the order of the entries m1, e1, e2, m2.
  ASSERT_EQ(t->messages.size(), 4u);
  EXPECT_EQ(t->messages[0].text, "Tidy the readme");
  EXPECT_EQ(t->messages[1].name, "Read");
  EXPECT_EQ(t->messages[1].took_ms, 2500u);
  EXPECT_EQ(t->messages[2].status, session::ToolStatus::failed);
  EXPECT_EQ(t->edited, std::vector<std::string>{"README.md"});
  EXPECT_EQ(t->title, "Readme tidy");
  auto summary = session::summarize(*t, copy.store, 0);
  // The last entry is the agent's own words and ends in a question, so the summary waits for a
  // reply.
  EXPECT_EQ(summary.waiting_reply->question, "Anything else?");

  // The stream is a temporary, closed at the end of this statement, so the line is on disk before
  // the next read. It adds one entry to the journal and touches neither CURRENT nor the manifest;
  // the cached transcript must still be rebuilt, giving five messages.
  std::ofstream(copy.store / "journal/3.jsonl", std::ios::app)
      << R"({"payload":{"delta":[{"op":"append_entry","entry":{"id":"m3","type":"message","role":"assistant","content":[{"text":"Bye."}]}}]}})"
      << "\n";
  EXPECT_EQ(sessions.read(copy.store)->messages.size(), 5u);
}

}  // namespace
