/*
 * Checks the in-memory record of a conversation and the helpers that fill it. Requests open turns
 * and reset what belongs to the turn before, pushed lines add to a capped list, and finishing a
 * tool finds its line by id and sets status, length and error. The latest time moves with these
 * calls and is what turn lengths are measured to. The remaining tests cover the text, file and
 * JSON helpers that turn raw records into such lines.
 */
#include "session/transcript.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::json;
using session::Message;
using session::ToolStatus;
using session::Transcript;

// The limit counts characters, not bytes, and includes the ellipsis: at 5, "abc  fghij" keeps four
// characters, loses the blank at the end and becomes "abc" with an ellipsis. Text of exactly the
// limit is left alone.
TEST(Transcript, ClipsByCharacters) {
  EXPECT_EQ(session::clip("abcdefghij", 10), "abcdefghij");
  EXPECT_EQ(session::clip("abc  fghij", 5), "abc\u2026");
  EXPECT_EQ(session::clip("\u00e9\u00e9\u00e9", 3), "\u00e9\u00e9\u00e9");
  EXPECT_EQ(session::clip("\u00e9\u00e9\u00e9\u00e9", 3), "\u00e9\u00e9\u2026");
}

TEST(Transcript, KeepsTheNewest400Lines) {
  Transcript t;
  for (int i = 0; i < 401; ++i) t.push(Message::agent(std::to_string(i), ""));
  ASSERT_EQ(t.messages.size(), 400u);
  EXPECT_EQ(t.messages.front().text, "1");
}

TEST(Transcript, RequestsOpenTurns) {
  Transcript t;
  t.reply = session::Reply{.question = "Go?"};
  // Blank text, command markup and an interruption notice are not requests: they add no line and
  // leave the pending reply in place.
  for (const char* nothing : {"  \n", "<command-name>/clear</command-name>", "[Request interrupted by user]"})
    EXPECT_FALSE(t.request(nothing, "2025-11-14T10:00:00Z"));
  EXPECT_TRUE(t.messages.empty());
  EXPECT_TRUE(t.reply);

  EXPECT_TRUE(t.request("  fix it ", "2025-11-14T10:00:00Z"));
  t.push(Message::agent("on it", "2025-11-14T10:03:00Z"));
  t.edited = {"a.c"};
  t.errors["x"] = "boom";
  t.request("and test it", "2025-11-14T10:05:00Z");
  EXPECT_EQ(t.first_request, "fix it");
  EXPECT_EQ(t.last_request, "and test it");
  // A turn lasts from its request to the last line seen before the next request: 10:00 to 10:03 is
  // 180'000 ms, and the two idle minutes until 10:05 don't count.
  EXPECT_EQ(std::vector(t.turn_ms.begin(), t.turn_ms.end()), std::vector<std::uint64_t>{180'000});
  EXPECT_FALSE(t.reply);
  EXPECT_TRUE(t.edited.empty());
  EXPECT_TRUE(t.errors.empty());
  EXPECT_EQ(t.messages.back().role, Message::Role::you);
  EXPECT_EQ(t.messages.back().text, "and test it");

  // Each request closes the turn before it, which would give more than 60 lengths; just 50 are
  // kept.
  for (int i = 0; i < 60; ++i) t.request("again", "2025-11-14T10:06:00Z");
  EXPECT_EQ(t.turn_ms.size(), 50u);
}

TEST(Transcript, FinishedToolsGetTheirTimeAndErrors) {
  Transcript t;
  t.push(Message::tool("a", "Bash", "make", "2025-11-14T10:00:00.250Z", {}));
  t.finish_tool("a", false, "2025-11-14T10:00:02Z", std::nullopt);
  EXPECT_EQ(t.messages.back().status, ToolStatus::done);
  // From 0.250 s to 2 s is 1750 ms.
  EXPECT_EQ(t.messages.back().took_ms, 1750u);

  // No length is given when the end is on another day, has an offset other than Z, or comes before
  // the start. Fractions are cut to milliseconds, so .250999 against .250 gives 0.
  struct Case {
    const char* end;
    std::optional<std::uint64_t> took;
  } ends[] = {{"2025-11-15T00:01:00Z", std::nullopt},
              {"2025-11-14T10:00:02+01:00", std::nullopt},
              {"2025-11-14T09:00:00Z", std::nullopt},
              {"2025-11-14T10:00:00.250999Z", 0}};
  for (const auto& c : ends) {
    // The id is used again on purpose: the newest line that carries it must be the one finished.
    t.push(Message::tool("b", "Bash", "make", "2025-11-14T10:00:00.250Z", {}));
    t.finish_tool("b", true, c.end, "Error: 42 failed\n   again");
    EXPECT_EQ(t.messages.back().took_ms, c.took) << c.end;
    EXPECT_EQ(t.messages.back().status, ToolStatus::failed);
  }
  // Numbers are dropped and white space is folded, so errors that differ just in a number come out
  // the same.
  EXPECT_EQ(t.errors.at("b"), "Error: failed again");
  EXPECT_EQ(t.error_of("b", "Bash", "make"), "Bash\nError: failed again");
  // A call with no recorded error falls back to its detail, here the command.
  EXPECT_EQ(t.error_of("never", "Bash", "make"), "Bash\nmake");

  // A call the user declined is no error. It is stored as an entry without text, which differs
  // from no entry at all: error_of then gives nothing, not the fallback.
  t.finish_tool("c", true, "2025-11-16T00:00:00Z", "  The user doesn't want to proceed with this tool use.");
  EXPECT_EQ(t.errors.at("c"), std::nullopt);
  EXPECT_EQ(t.error_of("c", "Bash", "make"), std::nullopt);
  EXPECT_EQ(t.latest_ms, 1'763'251'200'000u);  // moved even without a line for the call
}

TEST(Transcript, ToolLinesWithALengthMoveTheLatestTime) {
  Transcript t;
  Message line = Message::tool("a", "Bash", "make", "1970-01-01T00:00:01Z", {});
  line.took_ms = 500;
  t.push(line);
  // The line starts at 1000 ms and took 500, so it ends at 1500. The older line pushed next
  // doesn't move the time back.
  EXPECT_EQ(t.latest_ms, 1500u);
  t.push(Message::agent("", "1970-01-01T00:00:00Z"));
  EXPECT_EQ(t.latest_ms, 1500u);
}

TEST(Transcript, FilesOfPatchesAndSteps) {
  // In this raw string each \n is a backslash and a letter, as in a patch still inside JSON; the
  // next call has real line feeds. Both must split into lines.
  EXPECT_EQ(session::patch_files(R"(*** Begin Patch\n*** Update File: a.c\n@@\n*** Add File: b.c\n*** End Patch)"),
            (std::vector<std::string>{"a.c", "b.c"}));
  EXPECT_EQ(session::patch_files("*** Update File: \"\"\n*** Delete File: c.c\\\"\n*** Update File: c.c"),
            (std::vector<std::string>{"c.c"}));
  // Unlike patch_files, this keeps order and repeats, so a.c appears twice. It also takes the
  // target of a move.
  EXPECT_EQ(session::patched_files("  *** Update File: a.c\n*** Move to: d.c\n*** Update File: a.c"),
            (std::vector<std::string>{"a.c", "d.c", "a.c"}));
  EXPECT_EQ(session::files_of("Read", " src/a.c "), (std::vector<std::string>{"src/a.c"}));
  EXPECT_TRUE(session::files_of("Bash", "ls").empty());
  EXPECT_TRUE(session::files_of("Edit", "  ").empty());
}

TEST(Transcript, ContentText) {
  // Only items with a string under "text" count: the image, the number and the bare string are
  // passed over.
  const Json three = Json::parse(R"([{"text":"a"},{"type":"image"},{"text":"b"},{"text":7},"c"])");
  EXPECT_EQ(session::content_text(three), "a\nb");
  EXPECT_EQ(session::content_text(Json::array()), "");
  EXPECT_EQ(session::content_text(Json("a string")), "");
  EXPECT_EQ(session::result_text(Json("as it is")), "as it is");
  EXPECT_EQ(session::result_text(three), "a\nb");
  // A result may also be a bare string, taken as it is, where content_text accepts just an array.
  EXPECT_EQ(session::result_text(Json(7)), "");
}

TEST(Transcript, ChatRecordsAsJson) {
  Message tool = Message::tool("id", "Bash", "ls", "t", {"f"});
  // Keys come out in alphabetical order, as nlohmann::json sorts them, so whole strings can be
  // compared. The file list isn't written, and took_ms appears once it is set.
  EXPECT_EQ(Json(tool).dump(), R"({"at":"t","detail":"ls","name":"Bash","role":"tool","status":"running"})");
  tool.status = ToolStatus::failed;
  tool.took_ms = 5;
  EXPECT_EQ(Json(tool)["took_ms"], 5);
  EXPECT_EQ(Json(tool)["status"], "failed");
  EXPECT_EQ(Json(Message::you("hi", "t")).dump(), R"({"at":"t","role":"you","text":"hi"})");
  EXPECT_EQ(Json(Message::agent("yo", "")).dump(), R"({"at":"","role":"agent","text":"yo"})");
  EXPECT_EQ(Json(session::Step{session::Doing::look_up, std::nullopt, 2}).dump(), R"({"count":2,"doing":"look_up"})");
  EXPECT_EQ(Json(session::Reply{"Go?", {"Yes"}, session::ReplyFrom::app}).dump(),
            R"({"choices":["Yes"],"from":"app","question":"Go?"})");
}

}  // namespace
