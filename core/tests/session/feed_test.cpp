/*
 * Feeds Claude Code, Codex and Grok records into a Transcript and checks the messages, tool
 * statuses, files, errors and times it gathers. Text may arrive cut at any point: the unfinished
 * tail waits in pending, and a record is read once its line break comes. A tool call and its
 * result are separate records joined by the call's id, so a later record can change an earlier
 * message. The inline records cover single rules, and the last two tests read whole fixture files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "session/transcript.h"
#include "test_paths.h"

namespace {

using session::Message;
using session::ToolStatus;
using session::Transcript;

// A missing file gives an empty string here and shows up as a wrong number of messages in the test
// that uses it.
std::string fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(test_paths::source_dir()) / "core/tests/fixtures/session" / name,
                   std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Each record in the text needs its line break, the last one too, or it stays in pending and is
// never read.
Transcript fed(const std::string& lines) {
  Transcript t;
  t.feed(lines);
  return t;
}

TEST(Feed, WaitsForTheLineBreak) {
  Transcript t;
  t.feed(R"({"type":"user","timestamp":"2025-11-14T10:00:00Z","message":{"content":"fi)");
  EXPECT_TRUE(t.messages.empty());
  // Completes the cut record, which ends in a carriage return and a line feed, and adds an empty
  // line and one that isn't JSON. Both of those are skipped without an error, so one message is
  // left.
  t.feed("x it\"}}\r\n\n{not json}\n");
  ASSERT_EQ(t.messages.size(), 1u);
  EXPECT_EQ(t.messages[0].text, "fix it");
  EXPECT_TRUE(t.pending.empty());
}

// A line longer than the cap, fed in slices as a file is read, is skipped
// without being held; the lines around it are read, a long one within the
// cap too.
TEST(Feed, SkipsALineLongerThanTheCap) {
  const std::string head = R"({"type":"user","timestamp":"2025-11-14T10:00:00Z","message":{"content":")";
  auto user = [&](const std::string& text) { return head + text + "\"}}\n"; };
  // The 4 stands for the closing quote, the two braces and the line break that user() adds, so the
  // whole record with its break is exactly kMaxLine bytes long.
  const std::string within = std::string(Transcript::kMaxLine - head.size() - 4, 'w');
  const std::string slice(1 << 20, 'x');
  Transcript t;
  t.feed(user("before"));
  t.feed(head);
  // Starts at the size of the head, which has already been fed, and stops once more than kMaxLine
  // bytes of this line have gone in.
  for (std::size_t fed = head.size(); fed <= Transcript::kMaxLine; fed += slice.size()) t.feed(slice);
  // The capacity is checked rather than the size, because a string that was only cleared can keep
  // its memory.
  EXPECT_LT(t.pending.capacity(), slice.size()) << "the long line is not held";
  // More of the same line after it was given up: this must be skipped as well and not taken for
  // the start of a new record.
  t.feed(slice);
  // The line break ends the skipped line, and the ten bytes behind it in the same slice already
  // belong to the next record. They must be kept until the rest arrives.
  t.feed("\"}}\n" + user("after").substr(0, 10));
  t.feed(user("after").substr(10));
  const std::string whole = user(within);
  for (std::size_t at = 0; at < whole.size(); at += slice.size())
    t.feed(std::string_view(whole).substr(at, slice.size()));
  ASSERT_EQ(t.messages.size(), 3u);
  EXPECT_EQ(t.messages[0].text, "before");
  EXPECT_EQ(t.messages[1].text, "after");
  EXPECT_EQ(t.messages[2].text.size(), within.size());
  EXPECT_TRUE(t.pending.empty());
}

TEST(Feed, ClaudeCodeRecords) {
  Transcript t = fed(
      R"({"type":"user","cwd":"/w","permissionMode":"acceptEdits","timestamp":"2025-11-14T10:00:00Z","message":{"content":"go"}})"
      "\n"
      R"({"type":"assistant","timestamp":"2025-11-14T10:00:01Z","message":{"content":[{"type":"text","text":" Sure. "},)"
      R"({"type":"tool_use","id":"t1","name":"Bash","input":{"command":"/w/run.sh a\nb"}},)"
      R"({"type":"tool_use","id":"t2","name":"Edit","input":{"file_path":"/w/a.c"}}]}})"
      "\n"
      R"({"type":"user","timestamp":"2025-11-14T10:00:03Z","message":{"content":[{"type":"tool_result","tool_use_id":"t1","is_error":true,"content":[{"text":"exit 1"}]},)"
      R"({"type":"tool_result","tool_use_id":"nobody","is_error":true,"content":"lost"}]}})"
      "\n"
      R"({"type":"user","isMeta":true,"timestamp":"2025-11-14T10:00:09Z","message":{"content":"<meta>"}})"
      "\n"
      R"({"type":"ai-title","aiTitle":"Fixing"})"
      "\n"
      R"({"type":"file-history-delta","trackingPath":"/w/b.c"})"
      "\n");
  // The prompt, the reply's text and its two tool calls. One assistant record gives three
  // messages, while the tool results and the meta record give none.
  ASSERT_EQ(t.messages.size(), 4u);
  EXPECT_EQ(t.messages[1].text, "Sure.");
  // Only the first line of the command is shown, and the working folder is cut from its front:
  // "/w/run.sh a\nb" becomes "run.sh a".
  EXPECT_EQ(t.messages[2].detail, "run.sh a");
  EXPECT_EQ(t.messages[2].status, ToolStatus::failed);
  // From the call at 10:00:01 to its result at 10:00:03.
  EXPECT_EQ(t.messages[2].took_ms, 2000u);
  EXPECT_EQ(t.messages[3].files, std::vector<std::string>{"/w/a.c"});
  EXPECT_EQ(t.edited, std::vector<std::string>{"/w/a.c"});
  EXPECT_EQ(t.call_files.at("t2"), std::vector<std::string>{"/w/a.c"});
  EXPECT_EQ(t.errors.at("t1"), "exit");
  // An error is kept under its id even when no call with that id was seen.
  EXPECT_EQ(t.errors.at("nobody"), "lost");
  // The tracked file comes from its own kind of record and isn't counted among the edited ones,
  // which here come from the Edit call.
  EXPECT_EQ(t.tracked, std::vector<std::string>{"/w/b.c"});
  EXPECT_EQ(t.cwd, "/w");
  EXPECT_EQ(t.mode, "acceptEdits");
  EXPECT_EQ(t.title, "Fixing");
  EXPECT_EQ(t.latest_ms, 1'763'114'409'000u);  // the meta record's time
}

TEST(Feed, LongDetailsAreClippedAndSideChainsOnlyMoveTime) {
  const std::string command(200, 'x');
  Transcript t = fed(
      R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"1","name":"Bash","input":{"command":")" +
      command + R"("}}]}})" + "\n" +
      R"({"isSidechain":true,"type":"assistant","timestamp":"1970-01-01T00:00:05Z","message":{"content":[{"type":"text","text":"hidden"}]}})" +
      "\n");
  ASSERT_EQ(t.messages.size(), 1u);
  // 119 characters and the ellipsis make 120 in all.
  EXPECT_EQ(t.messages[0].detail, std::string(119, 'x') + "\u2026");
  // The first record has no time, so the 5 seconds come from the side chain's record, whose text
  // stays hidden.
  EXPECT_EQ(t.latest_ms, 5000u);
}

TEST(Feed, WrapUpLeavesAReply) {
  Transcript t = fed(
      R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"w","name":"mcp__ccd_turn__wrap_up","input":{"ask":" Ship it? ","actions":[{"label":"Yes"},{"action":"not_now"},{},{"label":" ","action":"a_b"},{"label":"5"},{"label":"6"}]}}]}})"
      "\n");
  ASSERT_TRUE(t.reply);
  EXPECT_EQ(t.reply->question, "Ship it?");
  // An action without a label is shown with spaces for its underscores, and a blank label counts
  // as none, so "a_b" gives "a b". The empty entry is skipped, and "6" is left out because four
  // choices are already there.
  EXPECT_EQ(t.reply->choices, (std::vector<std::string>{"Yes", "not now", "a b", "5"}));
  t.feed(
      R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"mcp__ccd_turn__wrap_up","input":{}}]}})"
      "\n");
  // A later wrap-up with nothing in it takes the earlier reply away.
  EXPECT_FALSE(t.reply);
}

TEST(Feed, CodexRecords) {
  Transcript t = fed(
      R"({"type":"session_meta","payload":{"cwd":"/w"}})"
      "\n"
      R"({"type":"response_item","timestamp":"2025-11-14T10:00:00Z","payload":{"type":"message","role":"user","content":[{"text":"go"}]}})"
      "\n"
      R"({"type":"response_item","timestamp":"2025-11-14T10:00:01Z","payload":{"type":"function_call","name":"exec_command","call_id":"c1","arguments":"{\"cmd\":\"make test\"}"}})"
      "\n"
      R"({"type":"response_item","timestamp":"2025-11-14T10:00:02Z","payload":{"type":"function_call","name":"exec_command","call_id":"c2","arguments":"{\"cmd\": \"spaced\"}"}})"
      "\n"
      R"({"type":"response_item","payload":{"type":"function_call","name":"exec","call_id":"c3","arguments":"no tools here"}})"
      "\n"
      R"({"type":"response_item","payload":{"type":"custom_tool_call","name":"apply_patch","call_id":"c4","input":"*** Update File: a.c\n*** Add File: b.c"}})"
      "\n"
      R"({"type":"response_item","timestamp":"2025-11-14T10:00:04Z","payload":{"type":"function_call_output","call_id":"c1","output":"aborted by user"}})"
      "\n"
      R"({"type":"response_item","payload":{"type":"function_call","name":"write_stdin","call_id":"c5"}})"
      "\n");
  // The prompt and the calls c1, c2 and c4. The exec call without a tool in its script and the
  // write_stdin call are not shown.
  ASSERT_EQ(t.messages.size(), 4u);
  EXPECT_EQ(t.cwd, "/w");
  EXPECT_EQ(t.messages[1].detail, "make test");
  // The record has no error flag; the output "aborted by user" is what marks the call as failed.
  EXPECT_EQ(t.messages[1].status, ToolStatus::failed);
  // The arguments of c2 have a space after the colon, and the call is listed with no detail.
  EXPECT_EQ(t.messages[2].detail, "");
  EXPECT_EQ(t.messages[3].name, "Edit");
  // The files are read from the "Update File" and "Add File" lines of the patch, in the order they
  // appear.
  EXPECT_EQ(t.messages[3].files, (std::vector<std::string>{"a.c", "b.c"}));
  EXPECT_EQ(t.call_files.at("c4"), (std::vector<std::string>{"a.c", "b.c"}));
}

TEST(Feed, CodexToolNames) {
  using Shown = std::optional<std::pair<std::string, std::string>>;
  EXPECT_EQ(session::codex_tool("exec", R"(tools.exec_command({cmd:"ls -l"}))"), Shown({"Bash", "ls -l"}));
  // No value means that the call isn't shown at all, unlike a pair with an empty detail, which is
  // shown by its name alone.
  EXPECT_EQ(session::codex_tool("exec", "nothing"), std::nullopt);
  EXPECT_EQ(session::codex_tool("wait", ""), std::nullopt);
  EXPECT_EQ(session::codex_tool("request_user_input", R"({"title":"Pick \"one\"\nnow"})"),
            Shown({"AskUserQuestion", "Pick \"one\"\nnow"}));
  EXPECT_EQ(session::codex_tool("", ""), Shown({"", ""}));
  EXPECT_EQ(session::codex_tool("view_image", "{}"), Shown({"view_image", ""}));
}

TEST(Feed, GrokChunksJoin) {
  // The extra fields continue the object that is already open, so each text passed in starts with
  // a comma.
  auto record = [](const std::string& kind, const std::string& more) {
    return R"({"method":"session/update","timestamp":1700000000,"params":{"update":{"sessionUpdate":")" + kind + "\"" +
           more + "}}}\n";
  };
  Transcript t =
      fed(record("user_message_chunk", R"(,"content":{"text":" hello"})") +
          record("user_message_chunk", R"(,"content":{"text":" there"})") +
          record("agent_message_chunk", R"(,"content":{"text":"  Hi, "})") +
          record("agent_thought_chunk", R"(,"content":{"text":"hmm"})") +
          record("agent_message_chunk", R"(,"content":{"text":"you.  "})") +
          record("tool_call", R"(,"toolCallId":"g1","title":"search_replace","rawInput":{"file_path":"a.c"})") +
          record("tool_call", R"(,"toolCallId":"g2","title":"todo_write")") +
          record("tool_call_update", R"(,"toolCallId":"g1","status":"completed")"));
  ASSERT_EQ(t.messages.size(), 3u);
  EXPECT_EQ(t.messages[0].text, "hello there");
  // The chunks are joined before the ends are trimmed: "  Hi, " and "you.  " keep the space
  // between them.
  EXPECT_EQ(t.messages[1].text, "Hi, you.");
  EXPECT_EQ(t.messages[1].at, "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(t.messages[2].name, "Edit");
  // The status comes from the later update, matched by the id g1.
  EXPECT_EQ(t.messages[2].status, ToolStatus::done);
  EXPECT_EQ(t.edited, std::vector<std::string>{"a.c"});
  EXPECT_EQ(t.latest_ms, 1'700'000'000'000u);
}

TEST(Feed, RealClaudeCodeTranscripts) {
  Transcript t = fed(fixture("claude/bash_rm.jsonl"));
  ASSERT_EQ(t.messages.size(), 4u);
  EXPECT_EQ(t.messages[0].text, "Please clean up the build folder");
  EXPECT_EQ(t.messages[1].name, "Bash");
  EXPECT_EQ(t.messages[1].detail, "rm -rf build");
  EXPECT_EQ(t.messages[1].status, ToolStatus::done);
  EXPECT_EQ(t.messages[2].text, "then list what is left");
  EXPECT_EQ(t.messages[3].text, "I removed the build folder.");
  EXPECT_EQ(t.title, "Fake session");
  EXPECT_EQ(t.mode, "default");
  EXPECT_EQ(t.cwd, "/home/dev/demo-app");

  Transcript asking = fed(fixture("claude/ask_single.jsonl"));
  ASSERT_EQ(asking.messages.size(), 2u);
  EXPECT_EQ(asking.messages[1].name, "AskUserQuestion");
  EXPECT_EQ(asking.messages[1].status, ToolStatus::running);
}

TEST(Feed, RealCodexRollout) {
  Transcript t = fed(fixture("codex/patch_add.jsonl"));
  EXPECT_EQ(t.cwd, "/home/dev/demo-app");
  std::vector<std::string> shown;
  // Tools are listed by name and everything else by its text, so one comparison checks the order
  // and the content of the whole session.
  for (const auto& m : t.messages) shown.push_back(m.role == Message::Role::tool ? m.name : m.text);
  EXPECT_EQ(shown, (std::vector<std::string>{"Add a notes file", "Edit", "ok", "I added docs/NOTES.md."}));
  EXPECT_EQ(t.messages[1].files, std::vector<std::string>{"NOTES.md"});
  EXPECT_EQ(t.messages[1].status, ToolStatus::failed);  // the person interrupted it
}

}  // namespace
