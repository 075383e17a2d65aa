// The README's and the manual's commands as a person types them from a
// fresh clone, each page's blocks in one shell in order, section by
// section: in a copy of the project whose build/ is this build and whose
// scripts/build.sh only checks that the targets it is given exist (and
// configures nothing), with a HOME of its own, the person's pane server
// running (scripts/run.sh starts it) and the stand-ins on loopback. A line that starts a script which
// stays in the terminal (run.sh, try-agent.sh, test.sh, sanitize.sh,
// fuzz.sh) is left out: the app's, the real agents' and CI's own tests run
// those.
#include "commands.h"
#include "bindings.h"
#include "screen.h"
#include "road_world.h"
#include "test_paths.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace VornKitTest {
namespace {

namespace fs = std::filesystem;

struct Section {
  std::string name;
  std::string commands;
};

// A page's "## " sections in order, each with its command blocks (lines
// indented by four spaces) as one script; a block that starts with "$ "
// shows a session and isn't run.
std::vector<Section> sectionsOf(const std::string& page) {
  const std::regex staying(R"((^|\s)scripts/(run|try-agent|test|sanitize|fuzz)\.sh)");
  std::vector<Section> out{{"", ""}};
  std::istringstream lines(page);
  std::string line;
  bool inBlock = false, shown = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("## ")) out.push_back({line.substr(3), ""});
    const bool command = line.starts_with("    ");
    if (command && !inBlock) shown = line.starts_with("    $ ");
    inBlock = command || (inBlock && line.empty());
    if (!command || shown) continue;
    const std::string text = line.substr(4);
    out.back().commands += (std::regex_search(text, staying) ? "# left out: " + text : text) + "\n";
  }
  return out;
}

// The README and every page of the manual, as paths from the source folder.
std::vector<std::string> pages() {
  std::vector<std::string> out;
  for (const auto& page : fs::directory_iterator(test_paths::source_dir() + "/doc"))
    if (page.path().extension() == ".md") out.push_back("doc/" + page.path().filename().string());
  std::ranges::sort(out);
  out.insert(out.begin(), "README.md");
  return out;
}

class ReadmeCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.startPaneServer();
    fs::create_directories(clone_ + "/scripts");
    fs::create_directory_symlink(kBuild, clone_ + "/build");
    for (const auto& script : fs::directory_iterator(test_paths::source_dir() + "/scripts"))
      if (script.path().filename() != "build.sh")
        fs::create_symlink(script.path(), clone_ + "/scripts/" + script.path().filename().string());
    std::ofstream(clone_ + "/scripts/build.sh")
        << "#!/bin/sh\n# The build is made: each target named must be one of it.\nset -e\n"
           "[ \"${1:-}\" = --configure-only ] && exit 0\n"
           "for target in \"$@\"; do ninja -C \"$(dirname \"$0\")/../build\" -t query \"$target\" >/dev/null; done\n";
    fs::permissions(clone_ + "/scripts/build.sh", fs::perms::owner_all);
  }

  // The script run in the clone by bash; what it printed, with "ran to its end" when it did.
  // It runs in a network namespace of its own: the stand-ins the pages start
  // take the ports they name, which a person following a page on this
  // machine, or another run of this test, may hold.
  std::string run(const std::string& script) {
    const std::string whole =
        "set -euo pipefail\n/sbin/ip link set lo up\ncd " + clone_ +
        "\ntrap 'kill $(jobs -p) 2>/dev/null || true' EXIT\n"
        "listening() { for _ in $(seq 600); do (exec 3<>/dev/tcp/127.0.0.1/$1) 2>/dev/null && return 0; sleep 0.1; "
        "done; return 1; }\n"
        "eventually() { for _ in $(seq 600); do \"$@\" && return 0; sleep 0.1; done; return 1; }\n" +
        script + "echo ran to its end\n";
    return world_.run("/usr/bin/unshare", {::geteuid() == 0 ? "-n" : "-rn", "--", "/bin/bash", "-c", whole});
  }

  World world_;
  const std::string clone_ = world_.dir + "/clone";
};

// Every page runs to its end, and after a section's commands what they made holds.
TEST_F(ReadmeCommands, EachPagesBlocksRunAsWritten) {
  struct Case {
    std::string page;
    std::string section;
    std::string then;  // what holds after its commands
  } cases[] = {
      {"doc/app.md", "Ask a question without npm: a fixture agent",
       "panex agent wait w1 --until blocked --timeout 60000 >/dev/null\n"
       "panex pane read \"$pane\" | grep -q 'rm -rf build'\n"},
      {"doc/app.md", "Have the model rate and explain each question",
       "listening 8787\n"
       "test \"$(cat ~/.local/share/vorn-keychain/dev.panex.wendle/ai-service)\" = demo\n"},
      {"doc/goal-in-parts.md", "Make a repository and a fixture agent",
       "git -C ~/shop log --oneline | grep -q start\n"
       "python3 -c 'import json, sys; json.load(open(sys.argv[1]))' ~/vorn-fixture/part.json\n"},
      {"doc/phone.md", "Start a relay and the app beside it", "listening 8765\n"},
      {"doc/cloud.md", "Start an agent there and see its question",
       "asks() { ask inbox.list | python3 -c 'import json, sys; sys.exit(not any(e[\"target\"] == \"cloud:demo\" and "
       "(e[\"question\"] or {}).get(\"command\") == \"rm -rf build\" for e in "
       "json.load(sys.stdin)[\"result\"][\"entries\"]))'; }\n"
       "eventually asks\n"},
  };
  const auto all = pages();
  for (const auto& c : cases) ASSERT_NE(std::ranges::find(all, c.page), all.end()) << c.page;
  for (const auto& page : all) {
    const auto sections = sectionsOf(readFile(test_paths::source_dir() + "/" + page));
    std::string script;
    for (const auto& section : sections) {
      script += section.commands;
      for (const auto& c : cases)
        if (c.page == page && c.section == section.name) script += c.then;
    }
    for (const auto& c : cases) {
      if (c.page == page) {
        EXPECT_NE(std::ranges::find(sections, c.section, &Section::name), sections.end()) << page << ": " << c.section;
      }
    }
    const std::string said = run(script);
    EXPECT_NE(said.find("ran to its end"), std::string::npos) << page << "\n" << script << said;
  }
}

TEST_F(ReadmeCommands, RunShBuildsTheNamedProgramsAndStartsTheApp) {
  const std::string said = run("scripts/run.sh --help\n");
  EXPECT_NE(said.find("run: built in"), std::string::npos) << said;
  EXPECT_NE(said.find("Usage: vorn-app"), std::string::npos) << said;
  EXPECT_NE(said.find("ran to its end"), std::string::npos) << said;
}

// A second run.sh of one build folder builds nothing and says which runs.
TEST_F(ReadmeCommands, RunShRunsOncePerBuildFolder) {
  const std::string build = world_.dir + "/build";
  fs::create_directories(build);
  fs::create_directory_symlink(kBuild + "/platform", build + "/platform");
  fs::create_symlink(kBuild + "/.ninja_log", build + "/.ninja_log");
  const std::string runs = "export VORN_BUILD=" + build +
                           "\n(exec 9>>$VORN_BUILD/run.lock; flock 9; echo 'process 4242 of /the/other/copy' "
                           ">$VORN_BUILD/run.lock.owner; touch $VORN_BUILD/held; exec sleep 600) &\n"
                           "until [ -e $VORN_BUILD/held ]; do sleep 0.01; done\n"
                           "scripts/run.sh --help && echo second ran || echo second refused\n";
  const std::string said = run(runs);
  EXPECT_NE(said.find("run: another scripts/run.sh runs from " + build + " (process 4242 of /the/other/copy)"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("second refused"), std::string::npos) << said;
  EXPECT_EQ(said.find("run: building"), std::string::npos) << said;
  // Once the other has ended, it runs.
  const std::string alone = run("export VORN_BUILD=" + build + "\nscripts/run.sh --help\n");
  EXPECT_NE(alone.find("Usage: vorn-app"), std::string::npos) << alone;
}

// The manual's "Every command" lists every group and command of the table,
// in the order "?" shows them, and no command the table doesn't hold.
TEST(VornAppReadme, ListsEveryCommandInTheOrderOfTheHelp) {
  const auto page = readFile(test_paths::source_dir() + "/doc/app.md");
  const auto start = page.find("## Every command\n");
  ASSERT_NE(start, std::string::npos);
  const auto section = page.substr(start, page.find("\n## ", start + 1) - start);
  std::size_t at = 0, listed = 0;
  for (const auto& group : VornApp::commandTable()) {
    at = section.find("\n- " + std::string(group.name) + ":\n", at);
    ASSERT_NE(at, std::string::npos) << group.name;
    for (const auto& command : group.commands) {
      std::string usage(command.name);
      if (!command.arguments.empty()) usage += " " + std::string(command.arguments);
      at = section.find("\n  - `" + usage + "`: " + std::string(command.help) + "\n", at);
      ASSERT_NE(at, std::string::npos) << usage;
      ++listed;
    }
  }
  std::size_t lines = 0;
  for (auto line = section.find("\n  - `"); line != std::string::npos; line = section.find("\n  - `", line + 1))
    ++lines;
  EXPECT_EQ(lines, listed) << "a command listed that the table doesn't hold";
}

TEST(VornAppReadme, ListsEveryKeyAsTheBindingsDo) {
  const auto page = readFile(test_paths::source_dir() + "/doc/app.md");
  const auto start = page.find("## Every key\n");
  ASSERT_NE(start, std::string::npos);
  const auto section = page.substr(start, page.find("\n## ", start + 1) - start);
  std::string table = "| key | what it does |\n|---|---|\n";
  for (const auto& [keys, does] : VornApp::keysListed()) table += fmt::format("| {} | {} |\n", keys, does);
  EXPECT_TRUE(section.ends_with("\n" + table)) << "the manual's key table, as the bindings have it:\n" << table;
}

}  // namespace
}  // namespace VornKitTest
