// Reading what a delivered question led to: the prompt records of a
// Claude Code transcript, the turn after the thread's notice, and which
// shell commands change something.
#include <gtest/gtest.h>

#include "talk/deliver.h"

namespace {

using Json = nlohmann::json;
using talk::Turn;

// One transcript record for something the user side sent. dump() without an indent writes a single
// line and escapes line breaks, which the format of one record per line needs.
std::string prompt(const std::string& text) { return Json{{"type", "user"}, {"message", {{"content", text}}}}.dump(); }
// These globals are built in the order they stand in this file, so each may use the helpers and
// values above it. The "(thread t1)" in the text is what ties the notice to its thread.
const std::string kQuestionPrompt = prompt("A question from ada via Vorn (thread t1): another agent, not your user.");
const std::string kOther = prompt("Something else");

// An assistant record. The stop reason "end_turn" is added on request, since it is what marks the
// turn as over; a record without it leaves the turn running.
std::string uses(const Json& tools, bool ends = false) {
  Json message = {{"content", tools}};
  if (ends) message["stop_reason"] = "end_turn";
  return Json{{"type", "assistant"}, {"message", message}}.dump();
}
// A record with a single tool call and no end of turn, so a change must be found from the call
// itself.
std::string tool(const std::string& name, const Json& input) {
  return uses(Json::array({{{"type", "tool_use"}, {"name", name}, {"input", input}}}));
}
const std::string kEnd = uses(Json::array({{{"type", "text"}, {"text", "Port 8080."}}}), true);

// Ends each record with a line break, so that results can be joined with broken lines between
// them.
std::string lines(std::initializer_list<std::string> records) {
  std::string out;
  for (const auto& r : records) out += r + "\n";
  return out;
}

// The scan starts at the last notice of the thread and reads on to a change, an end of turn or
// another prompt. A change is reported at once, without waiting for the turn to end. A write after
// someone else's prompt isn't charged to the question. With a second notice the earlier turn no
// longer counts, so its end doesn't make the new one ended. Thread t12 must not match t1, though
// the one id begins with the other.
TEST(TalkWatchScan, TheTurnAfterTheNotice) {
  const Turn open{}, ended{Turn::Kind::ended, {}};
  // The text is what the person gets to read. A command is cut to 80 characters: "rm " is three,
  // so 77 of the 100 x remain.
  auto changed = [](std::string text) { return Turn{Turn::Kind::changed, std::move(text)}; };
  struct Case {
    const char* name;
    std::string transcript;
    Turn turn;
  } cases[] = {
      {"empty", "", open},
      {"no notice yet", lines({kOther, kEnd}), open},
      {"still running", lines({kQuestionPrompt, tool("Read", {{"file_path", "/w/a"}})}), open},
      {"ended without changes", lines({kQuestionPrompt, tool("Bash", {{"command", "git status"}}), kEnd}), ended},
      {"another prompt ends it", lines({kQuestionPrompt, kOther, tool("Write", {{"file_path", "/w/x"}})}), ended},
      {"a write", lines({kQuestionPrompt, tool("Write", {{"file_path", "/w/port.txt"}})}),
       changed("edited /w/port.txt")},
      {"a notebook", lines({kQuestionPrompt, tool("NotebookEdit", {{"notebook_path", "/w/n.ipynb"}})}),
       changed("edited /w/n.ipynb")},
      {"a file unnamed", lines({kQuestionPrompt, tool("MultiEdit", Json::object())}), changed("edited a file")},
      {"a changing command", lines({kQuestionPrompt, tool("Bash", {{"command", "npm install left-pad"}})}),
       changed("ran `npm install left-pad`")},
      {"a long command is cut", lines({kQuestionPrompt, tool("Bash", {{"command", "rm " + std::string(100, 'x')}})}),
       changed("ran `rm " + std::string(77, 'x') + "`")},
      {"a later notice of the same thread",
       lines({kQuestionPrompt, kEnd, kQuestionPrompt, tool("Edit", {{"file_path", "/w/b"}})}), changed("edited /w/b")},
      {"a later notice still running", lines({kQuestionPrompt, kEnd, kQuestionPrompt}), open},
      {"another thread's notice", lines({prompt("A question from ada via Vorn (thread t12): x"), tool("Edit", {})}),
       open},
      {"lines that aren't JSON are skipped", "not json\n" + lines({kQuestionPrompt}) + "{broken\n" + lines({kEnd}),
       ended},
  };
  for (const auto& c : cases) EXPECT_EQ(talk::scan_turn(c.transcript, "t1"), c.turn) << c.name;
}

// The scan ends a turn at the next prompt, so this decides what may do that. Tool results also
// come as "user" records and must not count, or a turn would seem to end after its first tool
// call. Records marked isMeta are left out too.
TEST(TalkWatchScan, WhatCountsAsAPrompt) {
  struct Case {
    Json record;
    // Text blocks are joined with a line break. Content of an unexpected type, or a record with no
    // message, gives no text and no exception.
    std::optional<std::string> text;
  } cases[] = {
      {{{"type", "user"}, {"message", {{"content", "hi"}}}}, "hi"},
      {{{"type", "user"}, {"isMeta", true}, {"message", {{"content", "hi"}}}}, std::nullopt},
      {{{"type", "assistant"}, {"message", {{"content", "hi"}}}}, std::nullopt},
      {{{"type", "user"},
        {"message",
         {{"content", Json::array({{{"type", "text"}, {"text", "a"}}, {{"type", "text"}, {"text", "b"}}})}}}},
       "a\nb"},
      {{{"type", "user"}, {"message", {{"content", Json::array({{{"type", "tool_result"}, {"text", "a"}}})}}}},
       std::nullopt},
      {{{"type", "user"}, {"message", {{"content", Json::array({{{"type", "image"}}})}}}}, std::nullopt},
      {{{"type", "user"}, {"message", {{"content", 3}}}}, std::nullopt},
      {{{"type", "user"}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(talk::prompt_text(c.record), c.text) << c.record;
}

// A line is split at &&, pipes and line breaks, and one changing part is enough: "ls | tee log"
// counts because of tee. In each part the program is found behind assignments, sudo, env or time,
// and a path is cut to its last name, so "/usr/bin/git status" is judged as git. Redirecting into
// a file is a change; redirecting to /dev/null or to another stream isn't.
TEST(TalkWatchScan, CommandsThatChangeSomething) {
  struct Case {
    const char* command;
    // For some programs the arguments decide: "git branch" lists and "git branch topic" creates,
    // "cargo fmt --check" reads and "cargo fmt" rewrites. curl prints unless told to save, while
    // wget saves by default. A program that isn't known to change files, such as a Python script,
    // counts as no change.
    bool changes;
  } cases[] = {
      {"ls -la", false},
      {"echo hi > out.txt", true},
      {"make 2>/dev/null", false},
      {"make >/dev/null 2>&1", false},
      {"make &>/dev/null", false},
      {"ls && rm -f a", true},
      {"ls | tee log", true},
      {"FOO=1 BAR=2 sudo rm -rf /tmp/x", true},
      {"/usr/bin/git status", false},
      {"env -i git log", false},
      {"git", false},
      {"git branch", false},
      {"git branch topic", true},
      {"git remote", false},
      {"git remote -v", false},
      {"git remote add o url", true},
      {"git config --get user.name", false},
      {"git config user.name me", true},
      {"git commit -m x", true},
      {"cargo fmt --check", false},
      {"cargo fmt", true},
      {"cargo build", false},
      {"cargo add serde", true},
      {"curl https://x", false},
      {"curl -o f https://x", true},
      {"curl --output=f https://x", true},
      {"curl -ofile https://x", false},
      {"wget https://x", true},
      {"sed -i s/a/b/ f", true},
      {"sed s/a/b/ f", false},
      {"perl -pi -e s/a/b/ f", false},
      {"perl -i.bak -pe s/a/b/ f", true},
      {"npm test", false},
      {"npm ci", true},
      {"pip3 install x", true},
      {"uv run x", false},
      {"brew upgrade", true},
      {"time touch f", true},
      {"python3 script.py", false},
      {"ls\nmkdir x", true},
  };
  for (const auto& c : cases) EXPECT_EQ(talk::changes(c.command), c.changes) << c.command;
}

}  // namespace
