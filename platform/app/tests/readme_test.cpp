// The README's commands as a person types them from a fresh clone, each
// section's blocks in one shell in order: in a copy of the project whose
// build/ is this build and whose scripts/build.sh only checks that the
// targets it is given exist, with a HOME of its own, the person's pane
// server running (scripts/run.sh starts it) and the stand-ins on loopback.
// A line that starts a script which stays in the terminal (run.sh,
// try-agent.sh, test.sh, sanitize.sh, fuzz.sh) is left out: the app's, the
// real agents' and CI's own tests run those. Its Commands section lists
// every command of the table, in the order "?" shows them.
#include "commands.h"
#include "road_world.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace VornKitTest {
namespace {

namespace fs = std::filesystem;

// Each "## " section's command blocks (lines indented by four spaces), in
// order, as one script; a block that starts with "$ " shows a session and
// isn't run.
std::map<std::string, std::string> commandsBySection(const std::string& readme) {
  const std::regex staying(R"((^|\s)scripts/(run|try-agent|test|sanitize|fuzz)\.sh)");
  std::map<std::string, std::string> out;
  std::istringstream lines(readme);
  std::string section, line;
  bool inBlock = false, shown = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("## ")) section = line.substr(3);
    const bool command = line.starts_with("    ");
    if (command && !inBlock) shown = line.starts_with("    $ ");
    inBlock = command || (inBlock && line.empty());
    if (!command || shown) continue;
    const std::string text = line.substr(4);
    out[section] += (std::regex_search(text, staying) ? "# left out: " + text : text) + "\n";
  }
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
           "for target in \"$@\"; do ninja -C \"$(dirname \"$0\")/../build\" -t query \"$target\" >/dev/null; done\n";
    fs::permissions(clone_ + "/scripts/build.sh", fs::perms::owner_all);
  }

  // The script run in the clone by bash; what it printed, with "ran to its end" when it did.
  std::string run(const std::string& script) {
    const std::string whole =
        "set -euo pipefail\ncd " + clone_ +
        "\ntrap 'kill $(jobs -p) 2>/dev/null || true' EXIT\n"
        "listening() { for _ in $(seq 600); do (exec 3<>/dev/tcp/127.0.0.1/$1) 2>/dev/null && return 0; sleep 0.1; "
        "done; return 1; }\n" +
        script + "echo ran to its end\n";
    return world_.run("/bin/bash", {"-c", whole});
  }

  World world_;
  const std::string clone_ = world_.dir + "/clone";
};

TEST_F(ReadmeCommands, EachSectionsBlocksRunAsWritten) {
  const auto sections = commandsBySection(readFile(test_paths::source_dir() + "/README.md"));
  struct Case {
    std::string section;
    std::string then;  // what holds after its commands
  } cases[] = {
      {"Commands",
       "panex agent wait w1 --until blocked --timeout 60000 >/dev/null\n"
       "panex pane read \"$pane\" | grep -q 'rm -rf build'\n"
       "listening 8787\n"
       "test \"$(cat ~/.local/share/vorn-keychain/dev.panex.wendle/ai-service)\" = demo\n"},
      {"A goal in parts",
       "git -C ~/shop log --oneline | grep -q start\n"
       "python3 -c 'import json, sys; json.load(open(sys.argv[1]))' ~/vorn-fixture/part.json\n"},
      {"Pairing an iPhone with the app", "listening 8765\n"},
  };
  for (const auto& c : cases) {
    auto found = sections.find(c.section);
    ASSERT_NE(found, sections.end()) << c.section;
    const std::string said = run(found->second + c.then);
    EXPECT_NE(said.find("ran to its end"), std::string::npos) << c.section << "\n" << found->second << said;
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

// The README's "Commands" lists every group and command of the table, in the order "?" shows them.
TEST(VornAppReadme, ListsEveryCommandInTheOrderOfTheHelp) {
  const auto readme = readFile(test_paths::source_dir() + "/README.md");
  const auto start = readme.find("## Commands");
  ASSERT_NE(start, std::string::npos);
  const auto section = readme.substr(start, readme.find("\n## ", start + 1) - start);
  std::size_t at = 0;
  for (const auto& group : VornApp::commandTable()) {
    at = section.find("- " + std::string(group.name) + ":\n", at);
    ASSERT_NE(at, std::string::npos) << group.name;
    for (const auto& command : group.commands) {
      std::string usage(command.name);
      if (!command.arguments.empty()) usage += " " + std::string(command.arguments);
      at = section.find("  - `" + usage + "`: " + std::string(command.help) + "\n", at);
      ASSERT_NE(at, std::string::npos) << usage;
    }
  }
}

}  // namespace
}  // namespace VornKitTest
