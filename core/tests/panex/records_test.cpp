/*
 * Decodes literal panex replies into records and checks the fields that come out, or the exact
 * text of the error. A reply passes two stages: the envelope rule picks result, error or neither,
 * and then the result is read as the record type the caller asked for. Most shape faults fail the
 * whole reply, but the agent list drops a bad entry, notes it on stderr and keeps the rest. No
 * process is run here.
 */
#include <gtest/gtest.h>

#include "panex/error.h"
#include "panex/records.h"

namespace {

using panex::AgentState;
using panex::Error;

// What a reply decodes to, as one comparable text.
template <class T>
std::string record_outcome(const std::expected<T, Error>& r) {
  return r ? "ok" : r.error().text();
}

// Each way of failing has its own opening words, which users see. The elsewhere refusal is made by
// Vorn itself yet reads like one from panex, with `elsewhere` as its code.
TEST(PanexRecords, ErrorTexts) {
  struct Case {
    Error error;
    const char* text;
  } cases[] = {
      {Error::io("No such file or directory"),
       "Can't run panex: No such file or directory. Install it, then try again."},
      {Error::refused("agent_not_ready", "not yet"), "panex refused (agent_not_ready): not yet"},
      {Error::failed("{}"), "panex failed: {}"},
      {Error::reply("expected value at line 1 column 1"),
       "Can't read panex's reply: expected value at line 1 column 1"},
      {panex::elsewhere_refusal(),
       "panex refused (elsewhere): this agent runs outside Vorn's terminals, so Vorn only reads it"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
  // Only ENOENT means the program is missing; a permission error must not be taken for that.
  EXPECT_TRUE(Error::io_errno(ENOENT).not_found());
  EXPECT_FALSE(Error::io_errno(EACCES).not_found());
}

// A result wins over an error beside it, a null result counts as none, and unknown keys such as
// `id` are ignored. With neither, the trimmed reply is quoted. Columns count from 1 and point to
// where reading stopped: the stray `x` is character 25, and the second `result` key ends at
// character 31.
TEST(PanexRecords, EnvelopeRule) {
  struct Case {
    const char* reply;
    const char* outcome;
  } cases[] = {
      {R"({"id":"other","result":{"panes":[]}})"
       "\n",
       "ok"},
      {R"({"result":{"panes":[]},"error":{"code":"c","message":"m"}})", "ok"},
      {R"({"error":{"code":"busy","message":"try later"}})", "panex refused (busy): try later"},
      {R"({"result":null})"
       "\n",
       R"(panex failed: {"result":null})"},
      {"  {}  \n", "panex failed: {}"},
      {R"({"error":{"code":"c"}})", "Can't read panex's reply: missing field `message`"},
      {R"({"result":{}})", "Can't read panex's reply: missing field `panes`"},
      {R"({"result":{"panes":[]}} x)", "Can't read panex's reply: trailing characters at line 1 column 25"},
      {"", "Can't read panex's reply: EOF while parsing a value at line 1 column 0"},
      {R"({"result":{"panes":[]},"result":{"panes":[]}})",
       "Can't read panex's reply: duplicate field `result` at line 1 column 31"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(record_outcome(panex::decode_reply<panex::PaneList>(c.reply)), c.outcome) << c.reply;
}

// Optional fields may be left out: agent and title are then unset, and lists are empty.
TEST(PanexRecords, RecordShapes) {
  auto panes = panex::decode_reply<panex::PaneList>(R"({"result":{"panes":[{"pane_id":"%1"}]}})");
  ASSERT_TRUE(panes);
  EXPECT_EQ(panes->panes[0].pane_id, "%1");
  EXPECT_FALSE(panes->panes[0].agent);
  EXPECT_FALSE(panes->panes[0].terminal_title);

  auto info = panex::decode_reply<panex::ProcessInfoResult>(
      R"({"result":{"process_info":{"foreground_processes":[{"pid":7,"name":"claude"}]}}})");
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->process_info.foreground_processes[0].argv.empty());
  auto empty = panex::decode_reply<panex::ProcessInfoResult>(R"({"result":{"process_info":{}}})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->process_info.foreground_processes.empty());

  // Leaving out argv is fine, but an explicit null is refused, as it isn't a list. Numbers must
  // fit their field, so a pid of -1 fails.
  struct Case {
    const char* reply;
    const char* outcome;
  } bad[] = {
      {R"({"result":{"process_info":{"foreground_processes":[{"pid":7,"name":"x","argv":null}]}}})",
       "Can't read panex's reply: invalid type: null, expected a sequence"},
      {R"({"result":{"process_info":{"foreground_processes":[{"pid":-1,"name":"x"}]}}})",
       "Can't read panex's reply: invalid value: integer `-1`, expected u32"},
  };
  for (const auto& c : bad)
    EXPECT_EQ(record_outcome(panex::decode_reply<panex::ProcessInfoResult>(c.reply)), c.outcome) << c.reply;
  // Width is an unsigned 16-bit number, at most 65535, so 70000 is refused rather than wrapped to
  // 4464.
  EXPECT_EQ(record_outcome(panex::decode_reply<panex::LayoutResult>(
                R"({"result":{"layout":{"panes":[{"pane_id":"%1","rect":{"x":0,"width":70000,"height":2}}]}}})")),
            "Can't read panex's reply: invalid value: integer `70000`, expected u16");
}

// Of eight entries, two are kept, four are skipped with a line on stderr, and two, the pane
// without an agent and the bare 7, are dropped silently. State words are case-sensitive, so
// `Working` is refused.
TEST(PanexRecords, AgentListSkipsWhatDoesNotRead) {
  // Capture has to begin before decoding, since the skip lines are written while the list is read.
  testing::internal::CaptureStderr();
  auto list = panex::decode_reply<panex::AgentList>(R"({"result":{"agents":[
      {"pane_id":"%0"},
      7,
      {"pane_id":"%1","agent":"claude","agent_status":"Working"},
      {"pane_id":"%2","agent":"codex"},
      {"pane_id":3,"agent":"codex","agent_status":null},
      {"pane_id":"%4","agent":"claude","agent_status":{"working":null}},
      {"pane_id":"%5","agent":"vibe","agent_status":"blocked","name":"ann","cwd":"/w",
       "state_change_seq":3,"completion_seq":2,"extra":true},
      {"pane_id":"%6","agent":"claude","agent_status":{"idle":null,"done":null}}
  ]}})");
  // Taken before the first ASSERT, which would leave the test on failure with stderr still
  // captured.
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(list) << list.error().text();
  ASSERT_EQ(list->agents.size(), 2u);
  const auto& a = list->agents[0];
  // The state may also be written as a map with one key and a null value, so `{"working":null}`
  // reads as Working; two keys, as for %6, are refused.
  EXPECT_EQ(a.pane_id, "%4");
  EXPECT_EQ(a.agent_status, AgentState::Working);
  EXPECT_FALSE(a.name || a.cwd || a.state_change_seq || a.completion_seq);
  const auto& b = list->agents[1];
  // The unknown key `extra` in this entry doesn't stop it from being read.
  EXPECT_EQ(b.name, "ann");
  EXPECT_EQ(b.agent_status, AgentState::Blocked);
  EXPECT_EQ(b.cwd, "/w");
  EXPECT_EQ(b.state_change_seq, 3u);
  EXPECT_EQ(b.completion_seq, 2u);
  // Values are judged in key order: agent_status is reported before pane_id.
  EXPECT_EQ(err,
            "panex: skipping pane %1: its agent entry didn't parse (unknown variant `Working`, expected one of "
            "`idle`, `working`, `blocked`, `done`, `unknown`)\n"
            "panex: skipping pane %2: its agent entry didn't parse (missing field `agent_status`)\n"
            "panex: skipping pane ?: its agent entry didn't parse (invalid type: null, expected string or map)\n"
            "panex: skipping pane %6: its agent entry didn't parse (invalid value: map, expected map with a single "
            "key)\n");

  // Leniency covers the entries only: a missing `agents` field, or one that isn't a list, still
  // fails the whole reply.
  EXPECT_EQ(record_outcome(panex::decode_reply<panex::AgentList>(R"({"result":{}})")),
            "Can't read panex's reply: missing field `agents`");
  EXPECT_EQ(record_outcome(panex::decode_reply<panex::AgentList>(R"({"result":{"agents":{}}})")),
            "Can't read panex's reply: invalid type: map, expected a sequence");
}

// The order of the origins is checked as well as the words: Yours, then Vorn, then Elsewhere.
// Reordering them would change the result of comparisons made with `<`.
TEST(PanexRecords, Words) {
  EXPECT_EQ(json::word(panex::Origin::Elsewhere), "elsewhere");
  EXPECT_LT(panex::Origin::Yours, panex::Origin::Vorn);
  EXPECT_LT(panex::Origin::Vorn, panex::Origin::Elsewhere);
  EXPECT_EQ(json::word(AgentState::Unknown), "unknown");
}

}  // namespace
