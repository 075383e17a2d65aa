/*
 * Checks how Grok's sessions are read, against one recorded home that the tests only read. A
 * process id leads to a session folder, the folder gives title, working directory and finished
 * calls, and its updates.jsonl, read through session::Sessions, gives a transcript with the same
 * title and directory.
 */
#include "session/grok.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include "grok/grok.h"
#include "session/sessions.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const fs::path kHome = fs::path(test_paths::source_dir()) / "core/tests/fixtures/session/grok";
const fs::path kFolder = kHome / "sessions/2025-11/0a1b-2c";

TEST(GrokSession, FindsTheNewestSessionOfTheProcess) {
  auto found = grok::session::session_of_pid(kHome, 77);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, "0a1b-2c");
  EXPECT_EQ(found->folder, kFolder);
  // A process without a findable conversation and a home without any give different messages, so
  // the two must stay distinct.
  EXPECT_EQ(grok::session::session_of_pid(kHome, 78).error(), "its Grok conversation couldn't be found");
  EXPECT_EQ(grok::session::session_of_pid(kHome, 79).error(), "its Grok conversation couldn't be found");
  EXPECT_EQ(grok::session::session_of_pid(kHome / "none", 77).error(), "Grok has no open conversation yet");
}

TEST(GrokSession, ReadsTheFolder) {
  EXPECT_TRUE(grok::session::said_anything(kFolder));
  EXPECT_EQ(grok::session::title(kFolder), "Listing files");
  EXPECT_EQ(grok::session::working_directory(kFolder), "/g");
  auto calls = grok::session::completed_calls(kFolder);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].title, "list_dir");
  EXPECT_EQ(calls[0].at_ms, 1'700'000'002'500u);
  // The timestamp is in seconds and becomes milliseconds, 1'700'000'000 to 1'700'000'000'000; an
  // entry without one gives 0.
  EXPECT_EQ(grok::session::at_ms(Json{{"timestamp", 1'700'000'000}}), 1'700'000'000'000u);
  EXPECT_EQ(grok::session::at_ms(Json::object()), 0u);
  using Shown = std::optional<std::pair<std::string, std::string>>;
  // A known tool gets its chat name, one kept out of the chat gives nothing, and an unknown one
  // keeps its own name.
  EXPECT_EQ(grok::session::chat_tool("run_terminal_command", Json::object()), Shown({"Bash", ""}));
  EXPECT_EQ(grok::session::chat_tool("todo_write", Json::object()), std::nullopt);
  EXPECT_EQ(grok::session::chat_tool("mystery", Json::object()), Shown({"mystery", ""}));
}

TEST(GrokSession, TranscriptOfTheLog) {
  session::Sessions sessions;
  const session::Transcript* t = sessions.read(kFolder / "updates.jsonl");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->messages.size(), 4u);
  EXPECT_EQ(t->messages[0].text, "List the files");
  EXPECT_EQ(t->messages[1].name, "Glob");
  EXPECT_EQ(t->messages[1].took_ms, 1500u);
  EXPECT_EQ(t->messages[2].status, session::ToolStatus::failed);
  EXPECT_EQ(t->messages[3].text, "Two files.");
  EXPECT_EQ(t->title, "Listing files");
  EXPECT_EQ(t->cwd, "/g");
}

TEST(GrokSession, MovedNames) {
  EXPECT_EQ(grok::move_name("fixer", "ABCDEF123456"), "fixer");
  // The capital rules the name out, so the id's first eight characters, lowercased, replace it. A
  // shorter id is used whole.
  EXPECT_EQ(grok::move_name("Fixer", "ABCDEF123456"), "grok-abcdef12");
  EXPECT_EQ(grok::move_name("", "AB"), "grok-ab");
}

}  // namespace
