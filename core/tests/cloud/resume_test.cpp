// The list of agents to bring back after a pause: its file, how it is
// rebuilt from the inbox, and the arguments that resume a session.
#include "cloud/resume/resume.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "panex/server.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using cloud::resume::Resume;
using cloud::resume::Row;
using Json = nlohmann::json;
using snapshot_test::read;
using snapshot_test::TempDir;
using snapshot_test::write;

// A row with a session id and no task. Values go by position: kind, name, session id, folder, task
// id, title and last state. A change in that order changes the rows written out in these tests.
const Row kRow{"claude", "api", "0f3c-77", "/w/api", std::nullopt, "Fix it", "working"};

TEST(ResumeFile, WrittenWithNullsAndReadBack) {
  TempDir dir;
  // One row has a session and no task, the other a task and no session, so both optional ids are
  // written and read in both states.
  Resume list{1, {kRow, Row{"codex", "web", std::nullopt, "/w/web", "t1", std::nullopt, "idle"}}};
  ASSERT_TRUE(Resume::save(list, dir / "data/resume.json"));
  struct stat st {};
  ASSERT_EQ(stat((dir / "data/resume.json").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: 0600 lets only the owner read or
  // write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = read(dir / "data/resume.json");
  // The text itself is pinned, indent and key order included. A plain nlohmann object sorts its
  // keys, which would put agents before v.
  EXPECT_TRUE(text.starts_with("{\n  \"v\": 1,\n  \"agents\": [\n    {\n      \"kind\": \"claude\",\n      \"name\""))
      << text;
  EXPECT_NE(text.find("\"session_id\": null"), std::string::npos);
  EXPECT_EQ(Resume::load(dir / "data/resume.json"), list);
}

TEST(ResumeFile, ReadLeniently) {
  struct Case {
    std::string text;
    size_t rows;  // 0: read as empty
  };
  // A row may be an object or a list by position, the whole file may be a list, and an unknown key
  // is skipped. A repeated key, a missing folder, a name that isn't text or a missing or negative
  // version leaves no rows.
  const std::vector<Case> cases = {
      {R"({"v":1,"agents":[{"kind":"claude","name":"a","cwd":"/w","was":"idle","extra":1}]})", 1},
      {R"({"v":1,"agents":[["codex","a",null,"/w",null,null,"waiting"]]})", 1},
      {R"([1,[{"kind":"claude","name":"a","cwd":"/w","was":"idle"}]])", 1},
      {R"({"v":1,"agents":[{"kind":"claude","name":"a","cwd":"/w","was":"idle","was":"working"}]})", 0},
      {R"({"v":1,"agents":[{"kind":"claude","name":"a","was":"idle"}]})", 0},
      {R"({"v":1,"agents":[{"kind":"claude","name":7,"cwd":"/w","was":"idle"}]})", 0},
      {R"({"agents":[]})", 0},
      {R"({"v":-1,"agents":[]})", 0},
      {"not json", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write(dir / "resume.json", c.text);
    auto list = Resume::load(dir / "resume.json");
    EXPECT_EQ(list.agents.size(), c.rows) << c.text;
    // Holds for the unreadable texts too: with v at -1 in the file, the list that comes back still
    // says 1.
    EXPECT_EQ(list.v, 1u);
  }
  EXPECT_EQ(Resume::load("/nowhere/resume.json"), Resume{});
}

TEST(ResumeFromInbox, OnlyOurClaudeAndCodexAgents) {
  TempDir dir;
  const panex::Owned panes = panex::Owned::vorn(dir / "panex.toml");
  // Three of the nine survive. Three drop out for their kind, two for their origin and the last
  // because its folder is a number. The third has no target and is still kept.
  const Json inbox = Json::parse(R"({"entries":[
    {"kind":"claude","origin":"vorn","cwd":"/w/api","target":"api","pane_id":"w1:p1","reported":"working"},
    {"kind":"codex","origin":"vorn","cwd":"/w/web","target":"web","needs_you":true,"task_id":"t1","title":"T"},
    {"kind":"claude","origin":"vorn","cwd":"/w/x","reported":"done"},
    {"kind":"opencode","origin":"vorn","cwd":"/w/o","target":"o"},
    {"kind":"vibe","origin":"vorn","cwd":"/w/v","target":"v"},
    {"kind":"grok","origin":"vorn","cwd":"/w/g","target":"g"},
    {"kind":"claude","origin":"yours","cwd":"/w/y","target":"y"},
    {"kind":"claude","origin":"elsewhere","cwd":"/w/e","target":"e"},
    {"kind":"claude","origin":"vorn","cwd":7,"target":"n"}]})");
  // The live sessions can't be read here: the first row of the same name
  // and folder gives its id.
  const Resume previous{1,
                        {Row{"claude", "api", "first-id", "/w/api", {}, {}, "idle"},
                         Row{"claude", "api", "second-id", "/w/api", {}, {}, "idle"},
                         Row{"codex", "web", "other", "/w/elsewhere", {}, {}, "idle"}}};
  // The lookup needs both name and folder. For api in /w/api two old rows match and first-id wins;
  // web was in /w/elsewhere, so its old id isn't taken over.
  auto list = Resume::from_inbox(previous, inbox, panes);
  EXPECT_EQ(list.v, 1u);
  ASSERT_EQ(list.agents.size(), 3u);
  EXPECT_EQ(list.agents[0], (Row{"claude", "api", "first-id", "/w/api", {}, {}, "working"}));
  EXPECT_EQ(list.agents[1], (Row{"codex", "web", {}, "/w/web", "t1", "T", "waiting"}));
  // Without a target the name is empty, and a reported done becomes idle.
  EXPECT_EQ(list.agents[2], (Row{"claude", "", {}, "/w/x", {}, {}, "idle"}));
  EXPECT_EQ(Resume::from_inbox(previous, Json{{"entries", "no"}}, panes), Resume{});
}

TEST(ResumeArgs, SessionOrTheLastOne) {
  struct Case {
    std::string kind;
    std::optional<std::string> session;
    std::vector<std::string> args;
  };
  // Without a usable id both programs are asked for their latest session: codex by --last, claude
  // by --continue. An empty id and one of 513 characters count as none.
  const std::vector<Case> cases = {
      {"codex", "0f3c-77", {"resume", "0f3c-77"}},
      {"codex", std::nullopt, {"resume", "--last"}},
      {"claude", "0f3c-77", {"--resume", "0f3c-77"}},
      {"claude", std::nullopt, {"--continue"}},
      // Any id goes as one argument of its own, never through a shell.
      {"claude", "ses_01JX; rm -rf ~", {"--resume", "ses_01JX; rm -rf ~"}},
      {"codex", "rollout 7", {"resume", "rollout 7"}},
      // One the program would read as an option, or that spans lines: as if none were known.
      {"codex", "--last", {"resume", "--last"}},
      {"claude", "--dangerously-skip-permissions", {"--continue"}},
      {"claude", "a\nb", {"--continue"}},
      {"claude", "", {"--continue"}},
      {"claude", std::string(513, 'a'), {"--continue"}},
  };
  for (const auto& c : cases) {
    Row row = kRow;
    row.kind = c.kind;
    row.session_id = c.session;
    EXPECT_EQ(Row::args(row), c.args) << c.kind << " " << c.session.value_or("none");
  }
}

}  // namespace
