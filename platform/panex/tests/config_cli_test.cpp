/*
 * Checks how settings are read, where the socket path leads and how command words become requests,
 * all without a running server. parse_config and load_config hand back settings together with a
 * list of problems, so the tests look at both. paths::socket_path and cli::parse are given their
 * surroundings as arguments, which keeps the results independent of the machine's environment, and
 * they return an error with a code when they refuse.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cli.h"
#include "config.h"
#include "paths.h"

namespace panex {
namespace {

using nlohmann::json;

// An unknown key counts as a problem, so every key here has to stay known to the parser, including
// those whose values no test looks at.
const char* kVornConfig =
    "# Written by Vorn. Changes here are overwritten.\n"
    "onboarding = false\n\n[update]\nversion_check = false\nmanifest_check = false\n\n"
    "[server]\nheadless_cols = 132\nheadless_rows = 43\n\n"
    "[ui]\nsidebar_start_collapsed = true\nsidebar_collapsed_mode = \"hidden\"\n"
    "hide_tab_bar_when_single_tab = true\npane_outer_borders = false\npane_borders = \"off\"\n"
    "pane_scrollbars = false\npane_gaps = false\nmouse_capture = false\n\n[keys]\nprefix = \"ctrl+alt+b\"\n";

TEST(PanexConfig, TheServicesConfigIsUsable) {
  LoadedConfig loaded = parse_config(kVornConfig, "panex.toml");
  // The part after << is evaluated only when the check fails, so front is not called on an empty
  // list.
  EXPECT_TRUE(loaded.problems.empty()) << loaded.problems.front();
  EXPECT_EQ(loaded.config.cols, 132);
  EXPECT_EQ(loaded.config.rows, 43);
}

// Wrong types, values out of range and unknown keys each add a problem, and reading goes on to the
// next key. Broken syntax gives a single problem instead.
TEST(PanexConfig, ProblemsAreListedOneByOne) {
  struct Case {
    const char* text;
    std::vector<std::string> problems;
  } cases[] = {
      {"[server]\nheadless_cols = \"wide\"\nheadless_rows = 0\n",
       {"server.headless_cols must be a whole number from 1 to 1000",
        "server.headless_rows must be a whole number from 1 to 1000"}},
      {"onboarding = 1\n[ui]\ncolour = \"red\"\n",
       {"onboarding must be true or false", "ui.colour isn't a setting panex knows"}},
      {"[server\n", {}},
  };
  for (const auto& c : cases) {
    LoadedConfig loaded = parse_config(c.text, "x.toml");
    // An empty list marks the case with broken syntax: one problem is expected, and only the line
    // number it starts with is compared.
    if (c.problems.empty()) {
      ASSERT_EQ(loaded.problems.size(), 1u) << c.text;
      EXPECT_TRUE(loaded.problems[0].starts_with("line 1:")) << loaded.problems[0];
    } else {
      EXPECT_EQ(loaded.problems, c.problems) << c.text;
    }
    EXPECT_EQ(loaded.config.cols, Config{}.cols) << "a bad file changes nothing";
  }
}

// The second argument tells whether the path was asked for by name. Doing without a default file
// is ordinary, but a missing file that was named is reported.
TEST(PanexConfig, AMissingFileIsAProblemOnlyWhenNamed) {
  EXPECT_TRUE(load_config("/nonexistent/panex.toml", false).problems.empty());
  EXPECT_EQ(load_config("/nonexistent/panex.toml", true).problems.size(), 1u);
}

// Each entry could trap a plain read: opening a FIFO waits for a writer, /dev/zero has no end, a
// folder has no text and the last file is far too large. load_config has to turn them all down
// without hanging.
TEST(PanexConfig, AConfigThatIsNoFileIsAProblemAtOnce) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/panex-config-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  ASSERT_EQ(::mkfifo((dir / "fifo.toml").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.toml");
  std::filesystem::create_directory(dir / "folder.toml");
  { std::ofstream(dir / "huge.toml") << "onboarding = false\n"; }
  // Growing the file this way leaves a hole on file systems that support it, so 64 << 20 bytes, or
  // 64 MiB, need hardly any disk space.
  std::filesystem::resize_file(dir / "huge.toml", std::uintmax_t{64} << 20);
  for (const char* name : {"fifo.toml", "zero.toml", "folder.toml", "huge.toml"}) {
    const auto path = (dir / name).string();
    EXPECT_EQ(load_config(path, true).problems, std::vector<std::string>{path + " can't be read"}) << name;
    // The same entry is passed over without a word when it wasn't named.
    EXPECT_TRUE(load_config(path, false).problems.empty()) << name;
  }
  std::filesystem::remove_all(dir);
}

// Without a session the socket lies directly in the panex folder; a named session gets a folder of
// its own under sessions. XDG_CONFIG_HOME, once set to /x, takes the place of .config under HOME.
TEST(PanexPaths, SocketsLiveUnderTheConfigFolder) {
  env::Fixed given{{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}};
  EXPECT_EQ(paths::socket_path(std::nullopt, given).value(), "/h/.config/panex/panex.sock");
  given.set("XDG_CONFIG_HOME", "/x");
  EXPECT_EQ(paths::socket_path(std::string("vorn-work"), given).value(), "/x/panex/sessions/vorn-work/panex.sock");
  // The session name becomes a folder name, so ".." or a slash would lead the path somewhere else.
  for (const char* bad : {"..", "a/b", ".hidden", ""})
    EXPECT_FALSE(paths::socket_path(std::string(bad), given).has_value()) << bad;
  EXPECT_EQ(paths::socket_path(std::nullopt, env::Fixed{}).error().code, "no_home");
}

// Supplies /here as the caller's folder and %7 as its pane; they come back as cwd and caller_pane
// where the words name none. A failed parse is recorded and an empty command returned, so the
// remaining cases still run.
cli::Command parsed(const std::vector<std::string>& words) {
  auto command = cli::parse(words, {"/here", std::string("%7")});
  EXPECT_TRUE(command.has_value()) << (command ? "" : command.error().message);
  return command.value_or(cli::Command{});
}

// Whole parameter objects are compared, so a surplus key fails as well as a missing one. Numeric
// options become JSON numbers, --pane=%2 works like two separate words, and agent start carries
// args even when the list is empty.
TEST(PanexCli, VerbsBecomeRequests) {
  struct Case {
    std::vector<std::string> words;
    const char* method;
    json params;
  } cases[] = {
      {{"agent", "read", "bob", "--source", "recent", "--format", "ansi", "--lines", "400"},
       "agent.read",
       {{"target", "bob"}, {"source", "recent"}, {"format", "ansi"}, {"lines", 400}}},
      {{"pane", "report-agent", "%1", "--source", "custom:vorn", "--agent", "vibe", "--state", "idle", "--seq", "17"},
       "pane.report_agent",
       {{"pane_id", "%1"}, {"source", "custom:vorn"}, {"agent", "vibe"}, {"state", "idle"}, {"seq", 17}}},
      {{"agent", "start", "bob", "--kind", "claude", "--pane", "%1", "--timeout", "30000"},
       "agent.start",
       {{"name", "bob"}, {"kind", "claude"}, {"pane_id", "%1"}, {"timeout_ms", 30000}, {"args", json::array()}}},
      {{"workspace", "create", "--no-focus", "--cwd", "/w", "--label", "bob"},
       "workspace.create",
       {{"focus", false}, {"cwd", "/w"}, {"label", "bob"}}},
      {{"workspace", "create"}, "workspace.create", {{"cwd", "/here"}}},
      {{"pane", "current"}, "pane.current", {{"caller_pane", "%7"}}},
      {{"pane", "layout", "--pane=%2"}, "pane.layout", {{"pane_id", "%2"}}},
      {{"agent", "rename", "%3", "ann"}, "agent.rename", {{"target", "%3"}, {"name", "ann"}}},
  };
  for (const auto& c : cases) {
    cli::Command command = parsed(c.words);
    EXPECT_EQ(command.method, c.method);
    EXPECT_EQ(command.params, c.params) << command.params.dump();
  }
}

// A leading "--" is dropped when more words follow it; alone or after another word it is kept, so
// a, --, b becomes "a -- b". For agent start, the words after the first "--" become args, and a
// later "--" is one of them.
TEST(PanexCli, FreeTextIsNeverReadAsAnOption) {
  struct Case {
    std::vector<std::string> words;
    const char* key;
    json value;
  } cases[] = {
      {{"pane", "send-text", "%1", "--source"}, "text", "--source"},
      {{"pane", "send-text", "%1", "--", "-x", "two words"}, "text", "-x two words"},
      {{"pane", "send-text", "%1", "--"}, "text", "--"},
      {{"agent", "prompt", "bob", "--", "--"}, "text", "--"},
      {{"pane", "send-text", "%1", "a", "--", "b"}, "text", "a -- b"},
      {{"agent", "prompt", "bob", "--help"}, "text", "--help"},
      {{"pane", "run", "%1", "vibe --resume abc"}, "command", "vibe --resume abc"},
      {{"agent", "send-keys", "bob", "--", "enter"}, "keys", json::array({"enter"})},
      {{"agent", "send-keys", "bob", "enter", "--"}, "keys", json::array({"enter", "--"})},
      {{"agent", "start", "bob", "--kind", "claude", "--pane", "%1", "--", "--model", "opus", "--"},
       "args",
       json::array({"--model", "opus", "--"})},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.words).params[c.key], c.value) << c.words.back();
}

// Each entry breaks one rule, such as a missing verb, an unknown option, a number that isn't one
// or a word too many. All are refused while parsing, before there is a request to send.
TEST(PanexCli, BadWordsAreUsageErrors) {
  for (const auto& words : std::vector<std::vector<std::string>>{{"pane"},
                                                                 {"pane", "fly"},
                                                                 {"pane", "get"},
                                                                 {"agent", "read", "bob", "--colour", "red"},
                                                                 {"agent", "read", "bob", "--lines", "many"},
                                                                 {"agent", "read", "bob", "--lines"},
                                                                 {"agent", "get", "bob", "extra"},
                                                                 {"pane", "send-text", "%1"}}) {
    auto command = cli::parse(words, {});
    ASSERT_FALSE(command.has_value()) << words.back();
    EXPECT_EQ(command.error().code, "usage");
  }
}

// The client allows 30000 ms on top of the command's own timeout: 90000 + 30000 = 120000. With no
// margin it could give up just as the server's answer to the wait is due.
TEST(PanexCli, WaitingVerbsAllowForTheirTimeout) {
  EXPECT_EQ(parsed({"agent", "wait", "bob", "--until", "idle", "--timeout", "90000"}).reply_within_ms, 120000);
  EXPECT_EQ(parsed({"agent", "list"}).reply_within_ms, 30000);
}

}  // namespace
}  // namespace panex
