/*
 * Checks how a parsed conversation is boiled down to a short status: what the agent is doing,
 * whether it waits for an answer, whether it keeps hitting one error, and what the work is called.
 * The tests fill a Transcript by hand through request, push and finish_tool, with no conversation
 * file, then read fields of the summary made from it. Order matters, since several fields depend
 * on which line is newest.
 */
#include <gtest/gtest.h>

#include "session/sessions.h"

namespace {

using session::Message;
using session::ToolStatus;
using session::Transcript;

// Message::tool makes a line that is still running, so any other status has to be set afterwards.
Message tool(const std::string& id, const std::string& name, const std::string& detail, ToolStatus status,
             std::vector<std::string> files = {}) {
  Message m = Message::tool(id, name, detail, "", std::move(files));
  m.status = status;
  return m;
}

// Summarises without reading a conversation file: what the tests check comes from the Transcript
// itself.
session::Summary of(const Transcript& t) { return session::summarize(t, "/nowhere/t.jsonl", 0); }

TEST(Summary, ActivityOfTheRunningTool) {
  // Only a running tool gives an activity; a finished one or plain words give none. A detail is
  // clipped to 40 characters, so 45 letters become 39 and an ellipsis. A tool without a phrase of
  // its own is shown by name, as "using Frob".
  struct Case {
    Message line;
    std::optional<std::string> activity;
  } cases[] = {
      {tool("1", "Grep", "x", ToolStatus::running), "searching the code"},
      {tool("1", "Read", std::string(45, 'a'), ToolStatus::running), "reading " + std::string(39, 'a') + "\u2026"},
      {tool("1", "Edit", "", ToolStatus::running), "editing "},
      {tool("1", "Agent", "", ToolStatus::running), "handing work to a helper"},
      {tool("1", "Frob", "", ToolStatus::running), "using Frob"},
      {tool("1", "Bash", "ls", ToolStatus::done), std::nullopt},
      {Message::agent("hi", ""), std::nullopt},
  };
  for (const auto& c : cases) {
    Transcript t;
    t.push(c.line);
    EXPECT_EQ(of(t).activity, c.activity) << c.line.name;
  }
}

TEST(Summary, EndsAsking) {
  // The question is the last sentence of the last line, without list or emphasis marks. The dot in
  // "1.2" ends no sentence, as no blank follows it. A closing quote after the question mark is
  // dropped, but the opening one stays.
  struct Case {
    const char* text;
    std::optional<std::string> question;
  } cases[] = {
      {"Done.\n**Shall I push it?**  ", "Shall I push it?"},
      {"I fixed it. Want me to run the tests?", "Want me to run the tests?"},
      {"Is 1.2?", "Is 1.2?"},
      {"- Should I go on?", "Should I go on?"},
      {"All done.", std::nullopt},
      {"", std::nullopt},
      {"\u201CReady?\u201D", "\u201CReady?"},
  };
  for (const auto& c : cases) EXPECT_EQ(session::ends_asking(c.text), c.question) << c.text;
}

TEST(Summary, WaitingReplyOnlyFromTheNewestLine) {
  Transcript t;
  t.request("go", "");
  t.push(Message::agent("Shall I?", ""));
  ASSERT_TRUE(of(t).waiting_reply);
  EXPECT_EQ(of(t).waiting_reply->from, session::ReplyFrom::words);
  EXPECT_EQ(of(t).last_said, "Shall I?");
  // A tool line after the question means the agent went on, so its words no longer count as
  // waiting. A reply set by the app, below, counts even though the newest line is a tool.
  t.push(tool("1", "Bash", "ls", ToolStatus::done));
  EXPECT_FALSE(of(t).waiting_reply);
  t.reply = session::Reply{.question = "Pick", .choices = {"a"}};
  EXPECT_EQ(of(t).waiting_reply->from, session::ReplyFrom::app);
}

TEST(Summary, SameError) {
  Transcript t;
  t.request("go", "");
  // Each pass is a new call with its own id but the same command and error text, and that makes
  // three repeats.
  for (const char* id : {"a", "b", "c"}) {
    t.push(tool(id, "Bash", "make", ToolStatus::running));
    t.finish_tool(id, true, "", "error 1");
  }
  auto same = of(t).same_error;
  ASSERT_TRUE(same);
  EXPECT_EQ(same->repeats, 3u);
  EXPECT_EQ(same->back, 0u);
  // One success of the same command ends the run of errors.
  t.push(tool("d", "Bash", "make", ToolStatus::done));
  EXPECT_FALSE(of(t).same_error);
}

TEST(Summary, Steps) {
  auto step_of = [](std::vector<Message> lines) {
    Transcript t;
    t.request("go", "");
    for (auto& l : lines) t.push(l);
    return of(t).step;
  };
  // Three reads of two different files count as 2, and with more than one file no single name is
  // given.
  auto reads =
      step_of({tool("1", "Read", "a", ToolStatus::done, {"src/a.c"}), tool("2", "Read", "b", ToolStatus::done, {"b.c"}),
               tool("3", "Read", "a", ToolStatus::done, {"src/a.c"})});
  ASSERT_TRUE(reads);
  EXPECT_EQ(reads->doing, session::Doing::read);
  EXPECT_EQ(reads->count, 2u);
  EXPECT_EQ(reads->what, std::nullopt);
  auto edit = step_of({tool("1", "Edit", "x", ToolStatus::done, {"src/main.cpp"})});
  // With a single file the step names it without its folder.
  EXPECT_EQ(edit->what, "main.cpp");
  // Words between two commands don't split the step, so both are counted. The text shown is the
  // newer command without its leading "cd /w &&".
  auto runs = step_of({tool("1", "Bash", "ls", ToolStatus::done), Message::agent("next", ""),
                       tool("2", "Bash", "cd /w && npm test", ToolStatus::running)});
  EXPECT_EQ(runs->count, 2u);
  EXPECT_EQ(runs->what, "npm test");
  EXPECT_FALSE(step_of({Message::agent("just words", "")}));
  // An unknown tool gives no step, though it does give an activity.
  EXPECT_FALSE(step_of({tool("1", "Frob", "", ToolStatus::running)}));
}

TEST(Summary, TitleFallsBackToTheFirstRequest) {
  Transcript t;
  t.request(std::string(70, 'w'), "2025-11-14T10:00:00Z");
  auto s = of(t);
  // The title is clipped to 60 characters, 59 and the ellipsis, while asked keeps all 70. A title
  // set on the transcript goes before the request.
  EXPECT_EQ(s.title, std::string(59, 'w') + "\u2026");
  EXPECT_EQ(s.asked, std::string(70, 'w'));
  EXPECT_EQ(s.turn_started_ms, 1'763'114'400'000u);
  t.title = "Named";
  EXPECT_EQ(of(t).title, "Named");
  // Takes the first line that isn't blank and folds each run of blanks into one.
  EXPECT_EQ(session::asked_line("\n  \n  two   words \n more"), "two words");
  EXPECT_EQ(session::asked_line(" \n "), std::nullopt);
}

}  // namespace
