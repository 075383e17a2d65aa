// Wiring agents to the talk tools: the words per kind, the files, the
// tokens table and the helper executable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/files/files.h"
#include "setup_agents/setup_agents.h"
#include "support/panex_fake.h"
#include "support/temp_tree.h"
#include "talk/talk.h"
#include "talk/wire.h"

namespace {

namespace fs = std::filesystem;
using snapshot_test::mode_of;
using snapshot_test::read;
using snapshot_test::TempDir;
using snapshot_test::write;

// The order of the members matters: wiring is built from dir and tokens, so both must be declared
// before it. The tokens are shared with the wiring, so what args() adds can be seen through this
// member.
struct Wired {
  TempDir dir;
  locks::Shared<talk::Tokens> tokens = locks::shared<talk::Tokens>("tokens lock");
  talk::Wiring wiring{dir.path(), "/run/wendle-agents.sock", "/opt/vorn/wendle", tokens};
  fs::path mcp() const { return dir / "mcp"; }
};

// Wiring Claude Code writes two files: a configuration, named on the command line, and the agent
// file it points to. The token is in the second alone, so it shows up neither among the arguments
// nor in the configuration.
TEST(TalkWire, ClaudeCodeGetsItsConfigurationFile) {
  Wired w;
  auto words = w.wiring.args("a", "claude");
  ASSERT_TRUE(words);
  const std::string config = (w.mcp() / "a.json").string();
  const std::string agent = (w.mcp() / "a.agent").string();
  EXPECT_EQ(*words, (std::vector<std::string>{"--mcp-config", config, "--allowedTools",
                                              "mcp__vorn__list_agents,mcp__vorn__ask_agent,mcp__vorn__reply,"
                                              "mcp__vorn__check_messages,mcp__vorn__post_note,mcp__vorn__read_notes"}));
  EXPECT_EQ(read(config), R"({
  "mcpServers": {
    "vorn": {
      "args": [
        "mcp",
        "--agent-file",
        ")" + agent + R"("
      ],
      "command": "/opt/vorn/wendle"
    }
  }
})");
  auto file = talk::agent_file_from(read(agent));
  ASSERT_TRUE(file);
  // The exact text is compared, so the order agent, token, socket and the two-space indent are
  // part of what is checked.
  EXPECT_EQ(read(agent), "{\n  \"agent\": \"a\",\n  \"token\": \"" + file->token +
                             "\",\n  \"socket\": \"/run/wendle-agents.sock\"\n}");
  // 64 lower-case hex digits, which is 32 bytes.
  EXPECT_EQ(file->token.size(), 64u);
  EXPECT_EQ(file->token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(w.tokens->with([&](talk::Tokens& t) { return t.agent(file->token); }), "a");
  // Both files must be readable by their owner alone, as one holds the token. A leftover
  // ".partial" would mean that a write wasn't finished by its rename.
  for (const auto& item : fs::directory_iterator(w.mcp())) {
    EXPECT_EQ(mode_of(item.path()), 0600u);
    EXPECT_NE(item.path().extension(), ".partial");
  }
}

TEST(TalkWire, CodexGetsEighteenWordsWithQuotedValues) {
  Wired w;
  // Quotes and a backslash in the path show that values are escaped as TOML strings; unescaped,
  // the quote would end the value early.
  w.wiring.helper = "/odd \"dir\"\\wendle";
  auto words = w.wiring.args("cx", "codex");
  ASSERT_TRUE(words);
  // Nine pairs of "-c" and a setting: command, args, enabled_tools and one approval mode for each
  // of the six tools. The settings sit at odd places, so the tools run from 7 to 17.
  ASSERT_EQ(words->size(), 18u);
  EXPECT_EQ((*words)[1], R"(mcp_servers.vorn.command="/odd \"dir\"\\wendle")");
  EXPECT_EQ((*words)[3],
            R"(mcp_servers.vorn.args=["mcp", "--agent-file", ")" + (w.mcp() / "cx.agent").string() + "\"]");
  EXPECT_EQ(
      (*words)[5],
      R"(mcp_servers.vorn.enabled_tools=["list_agents", "ask_agent", "reply", "check_messages", "post_note", "read_notes"])");
  EXPECT_EQ((*words)[7], R"(mcp_servers.vorn.tools.list_agents.approval_mode="approve")");
  EXPECT_EQ((*words)[17], R"(mcp_servers.vorn.tools.read_notes.approval_mode="approve")");
  for (std::size_t i = 0; i < words->size(); i += 2) EXPECT_EQ((*words)[i], "-c");
  // All of the configuration is in the words, so no JSON file is written; the agent file named in
  // args is still needed.
  EXPECT_FALSE(fs::exists(w.mcp() / "cx.json"));
}

// An empty list of words is a success and differs from a refusal: the token is made and the agent
// file written, and the command line just gets nothing added.
TEST(TalkWire, VibeAndGrokGetATokenButNoWords) {
  Wired w;
  for (const char* kind : {"vibe", "grok"}) {
    auto words = w.wiring.args(kind, kind);
    ASSERT_TRUE(words);
    EXPECT_TRUE(words->empty());
    EXPECT_TRUE(fs::exists(w.mcp() / (std::string(kind) + ".agent")));
  }
  EXPECT_EQ(w.tokens->with([](talk::Tokens& t) { return t.wired().size(); }), 2u);
}

// An OpenCode stand-in that says its version.
void fake_opencode(const fs::path& bin, const std::string& version) {
  write(bin / "opencode", "#!/bin/sh\necho " + version + "\n");
  // Without the execute bit the program isn't found and its version couldn't be asked.
  fs::permissions(bin / "opencode", fs::perms::owner_all);
}

TEST(TalkWire, OpenCodesLayoutFollowsItsMajorVersion) {
  Wired w;
  // The bin folder has no opencode yet, so the first call can't learn a version and falls back to
  // the older layout.
  panex_test::TempHome home(w.dir / "bin");
  auto words = w.wiring.args("oc", "opencode");
  ASSERT_TRUE(words);
  const fs::path config = w.mcp() / "oc.opencode.json";
  // This word is an environment assignment and not an option, so whoever starts the agent must
  // treat it differently from the words for the other kinds.
  EXPECT_EQ(*words, std::vector<std::string>{"OPENCODE_CONFIG=" + config.string()});
  auto first = nlohmann::json::parse(read(config));
  EXPECT_EQ(first["mcp"]["vorn"]["enabled"], true);
  EXPECT_EQ(first["mcp"]["vorn"]["command"][0], "/opt/vorn/wendle");
  EXPECT_EQ(first["permission"].size(), 6u);
  EXPECT_EQ(first["permission"]["vorn_read_notes"], "allow");

  // Major version 2 moves the server under mcp.servers and turns the permissions from an object
  // keyed by tool into a list of rules. The version is asked again for the second agent, not
  // remembered from the first.
  fake_opencode(w.dir / "bin", "2.0.1");
  ASSERT_TRUE(w.wiring.args("oc2", "opencode"));
  auto second = nlohmann::json::parse(read(w.mcp() / "oc2.opencode.json"));
  EXPECT_EQ(second["mcp"]["servers"]["vorn"]["codemode"], false);
  EXPECT_EQ(second["permissions"][0].dump(), R"({"action":"vorn_list_agents","effect":"allow","resource":"*"})");
  EXPECT_EQ(second["permissions"].size(), 6u);
}

// The name becomes a file name in the mcp folder, so a slash or ".." could reach outside it, and a
// leading dot would hide the file. The longest name allowed has 100 characters.
TEST(TalkWire, NamesThatArentOnePlainComponentAreRefused) {
  Wired w;
  for (const char* name : {"", ".hidden", "../up", "a/b", "sp ace", "é"})
    EXPECT_FALSE(w.wiring.args(name, "claude")) << name;
  EXPECT_FALSE(w.wiring.args(std::string(101, 'a'), "claude"));
  EXPECT_TRUE(w.wiring.args(std::string(100, 'a'), "codex"));
  EXPECT_TRUE(w.wiring.args("A-b_c.1", "codex"));
  // Just the two accepted names have tokens, so a refusal comes before a token is made.
  EXPECT_EQ(w.tokens->with([](talk::Tokens& t) { return t.wired().size(); }), 2u);
}

TEST(TalkWire, TokensLastAcrossARestartAndGoWhenTheNameIsWiredAgain) {
  Wired w;
  ASSERT_TRUE(w.wiring.args("ada", "claude"));
  // Read now because wiring the same name again overwrites the file.
  const auto first = talk::agent_file_from(read(w.mcp() / "ada.agent"))->token;
  ASSERT_TRUE(w.wiring.args("bob", "codex"));
  // Loading must pass over files it can't use: this one has no token or socket, and the next has
  // the wrong extension. The third is an array holding agent, token and socket in that order and
  // is accepted, so ada, bob and cy make three.
  write(w.mcp() / "junk.agent", "{\"agent\": \"x\"}");
  write(w.mcp() / "other.txt", "{\"agent\": \"y\", \"token\": \"t\", \"socket\": \"s\"}");
  write(w.mcp() / "list.agent", R"(["cy", "abc", "/s"])");
  auto loaded = talk::Tokens::load(w.dir.path());
  EXPECT_EQ(loaded.agent(first), "ada");
  EXPECT_EQ(loaded.agent("abc"), "cy");
  EXPECT_EQ(loaded.wired().size(), 3u);

  // A name has one token at a time, so wiring it again ends the old one at once and a process
  // still using it is no longer known.
  ASSERT_TRUE(w.wiring.args("ada", "claude"));
  const auto second = talk::agent_file_from(read(w.mcp() / "ada.agent"))->token;
  w.tokens->with([&](talk::Tokens& t) {
    EXPECT_FALSE(t.agent(first));
    EXPECT_EQ(t.agent(second), "ada");
    std::string near = second;
    // Changes the last digit and nothing else, so a match on part of the token would be caught.
    near.back() = near.back() == '0' ? '1' : '0';
    EXPECT_FALSE(t.agent(near));
    EXPECT_FALSE(t.agent(""));
  });
}

TEST(TalkWire, SameBytesAndTheHelperCopy) {
  TempDir dir;
  write(dir / "a", "");
  write(dir / "b", "");
  EXPECT_TRUE(files::same_bytes(dir / "a", dir / "b"));
  // A file that can't be read counts as different, which makes the helper be copied rather than
  // trusted.
  EXPECT_FALSE(files::same_bytes(dir / "a", dir / "missing"));
  write(dir / "b", "x");
  EXPECT_FALSE(files::same_bytes(dir / "a", dir / "b"));

  const fs::path running = dir / "app/wendle";
  // Three MiB, so the content is long enough for a comparison that stopped early to miss the
  // changed byte in the middle.
  write(running, std::string(3 << 20, 'w'));
  // Not writable, like an installed program. The copy takes over these permissions, so write
  // access has to be added before the helper can be altered below.
  fs::permissions(running, fs::perms::owner_read | fs::perms::owner_exec);
  const fs::path helper = talk::helper_exe(dir.path(), running);
  EXPECT_EQ(helper, dir / "bin/wendle");
  EXPECT_TRUE(files::same_bytes(helper, running));
  EXPECT_EQ(fs::status(helper).permissions(), fs::status(running).permissions());
  fs::permissions(helper, fs::perms::owner_write, fs::perm_options::add);
  std::string bytes = read(helper);
  // One bit flipped and the size unchanged, so comparing sizes wouldn't notice; the next call must
  // compare the bytes and replace the helper.
  bytes[bytes.size() / 2] ^= 1;
  write(helper, bytes);
  EXPECT_FALSE(files::same_bytes(helper, running));
  EXPECT_EQ(talk::helper_exe(dir.path(), running), helper);
  EXPECT_TRUE(files::same_bytes(helper, running));
  EXPECT_FALSE(fs::exists(dir / "bin/wendle.partial"));
  // Running from the helper itself: nothing to copy.
  EXPECT_EQ(talk::helper_exe(dir.path(), helper), helper);
  // No copy can be made: the running executable's own path.
  write(dir / "blocked/bin", "a file, not a folder");
  // "bin" is a file here, so the folder can't be made. The running program's path is returned in
  // place of an error, and agents can still be wired.
  EXPECT_EQ(talk::helper_exe(dir / "blocked", running), running);
}

TEST(SetupAgents, FindingAProgram) {
  TempDir dir;
  panex_test::TempHome home(dir / "bin");
  write(dir / "bin/codex", "#!/bin/sh\n");
  EXPECT_FALSE(setup_agents::find(setup_agents::Kind::codex));  // no execute bit
  fs::permissions(dir / "bin/codex", fs::perms::owner_exec, fs::perm_options::add);
  EXPECT_EQ(setup_agents::find(setup_agents::Kind::codex), dir / "bin/codex");
  fs::create_symlink(dir / "bin/codex", dir / "bin/claude");
  // The link's own path is returned and not its target, so a link that is later pointed at a new
  // version goes on working.
  EXPECT_EQ(setup_agents::find(setup_agents::Kind::claude), dir / "bin/claude");
  const fs::path fallback = home.dir() / ".opencode/bin/opencode";
  write(fallback, "#!/bin/sh\n");
  fs::permissions(fallback, fs::perms::owner_all);
  // Nothing in the search path matches, so the program's usual folder under the home directory is
  // tried.
  EXPECT_EQ(setup_agents::find(setup_agents::Kind::open_code), fallback);
  EXPECT_FALSE(setup_agents::find(setup_agents::Kind::open_code, env::Fixed{{"HOME", home.dir().string()}}))
      << "no search path, not even the fallback";
  const fs::path grok = dir / "grok-home/bin/grok";
  write(grok, "#!/bin/sh\n");
  fs::permissions(grok, fs::perms::owner_all);
  // The search path holds no grok, so it is found through GROK_HOME, in its bin folder.
  EXPECT_EQ(setup_agents::find(setup_agents::Kind::grok, env::Fixed{{"PATH", (dir / "bin").string()},
                                                                    {"GROK_HOME", (dir / "grok-home").string()}}),
            grok);
}

// A version is a number with dots: a leading "v" and the words around it are dropped, and a bare
// 12 isn't enough.
TEST(SetupAgents, VersionsAndShortRuns) {
  EXPECT_EQ(setup_agents::version_in("codex-cli 0.46.0"), "0.46.0");
  EXPECT_EQ(setup_agents::version_in("opencode v1.19.5\n"), "1.19.5");
  EXPECT_EQ(setup_agents::version_in("2.1.348 (Claude Code)"), "2.1.348");
  EXPECT_FALSE(setup_agents::version_in("version unknown, 12"));
  // The first value tells whether the program exited with 0. Output is kept even on failure, and a
  // program that can't be started gives no result at all.
  EXPECT_EQ(setup_agents::run_briefly("/bin/sh", {"-c", "echo hi; exit 3"}), std::pair(false, std::string("hi\n")));
  EXPECT_FALSE(setup_agents::run_briefly("/no/such/program", {"x"}));
}

}  // namespace
