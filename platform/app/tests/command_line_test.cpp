// vorn-app's command line: help and version on standard output with
// status 0, a mistake as one line on standard error with status 2, before
// anything starts. The stand-ins', the test reaper's and the fixture
// agent's --help too.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_paths.h"

namespace {

const std::string kApp = std::string(test_paths::build_dir()) + "/platform/app/Vorn.app/Contents/MacOS/vorn-app";

struct Ran {
  int status = -1;
  std::string out, err;
};

std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Ran run(const std::string& arguments, const std::string& program = kApp) {
  char folder[] = "/tmp/vac-XXXXXX";
  const std::string dir = mkdtemp(folder);
  // A home of its own: nothing it might start reaches the person's.
  const int raw = std::system(("HOME=" + dir + " XDG_RUNTIME_DIR= " + program + " " + arguments + " >" + dir +
                               "/out 2>" + dir + "/err </dev/null")
                                  .c_str());
  Ran ran{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read(dir + "/out"), read(dir + "/err")};
  std::filesystem::remove_all(dir);
  return ran;
}

TEST(VornAppCommandLine, HelpVersionAndMistakes) {
  struct Case {
    std::string arguments;
    int status;
    std::string outStarts;
    std::string err;
  } cases[] = {
      {"--help", 0, "Usage: vorn-app [--lines]", ""},
      {"-h", 0, "Usage: vorn-app [--lines]", ""},
      {"--version", 0, "vorn-app 0.1\n", ""},
      {"--bogus", 2, "", "vorn-app: no option --bogus (vorn-app --help lists them)\n"},
      {"--poll", 2, "", "vorn-app: --poll needs a number of seconds\n"},
      {"--undo 0", 2, "", "vorn-app: --undo takes a number of seconds above 0, not \"0\"\n"},
      {"--notice soon", 2, "", "vorn-app: --notice takes a number of seconds above 0, not \"soon\"\n"},
  };
  for (const auto& c : cases) {
    auto ran = run(c.arguments);
    EXPECT_EQ(ran.status, c.status) << c.arguments;
    EXPECT_EQ(ran.out.substr(0, c.outStarts.size()), c.outStarts) << c.arguments << "\n" << ran.out;
    if (c.outStarts.empty()) {
      EXPECT_EQ(ran.out, "") << c.arguments;
    }
    EXPECT_EQ(ran.err, c.err) << c.arguments;
  }
}

// --help and -h print the usage on standard output with status 0; an
// option a stand-in doesn't know prints it on standard error with status 2.
TEST(StandinCommandLines, HelpIsAskedForAndAMistakeIsNamed) {
  for (const std::string program :
       {"services/ai-standin", "services/relay-standin", "services/transfer-standin", "services/control-standin",
        "services/services-standin", "reaper/test-reaper", "agents/fixture-agent"}) {
    const std::string path = std::string(test_paths::build_dir()) + "/platform/" + program;
    const std::string name = std::filesystem::path(program).filename();
    for (const std::string asked : {"--help", "-h"}) {
      const auto ran = run(asked, path);
      EXPECT_EQ(ran.status, 0) << program << " " << asked << "\n" << ran.err;
      EXPECT_TRUE(ran.out.starts_with("Usage: " + name)) << program << " " << asked << "\n" << ran.out;
      EXPECT_EQ(ran.err, "") << program << " " << asked;
    }
    // The reaper runs any program it is given, and the fixture agent records other words.
    if (name == "test-reaper" || name == "fixture-agent") continue;
    const auto wrong = run("--bogus", path);
    EXPECT_EQ(wrong.status, 2) << program;
    EXPECT_EQ(wrong.out, "") << program;
    EXPECT_TRUE(wrong.err.starts_with("Usage: " + name)) << program << "\n" << wrong.err;
  }
}

// The reaper passes on its program's status; with --no-leftovers a program
// that left a process running fails, even one that succeeded, and the
// process is ended all the same; one that ends by itself a moment later
// wasn't left.
TEST(TestReaper, NoLeftoversFailsAProgramThatLeftOneRunning) {
  const std::string reaper = std::string(test_paths::build_dir()) + "/platform/reaper/test-reaper";
  char folder[] = "/tmp/vrp-XXXXXX";
  const std::string dir = mkdtemp(folder);
  const std::string pid = dir + "/pid";
  struct Case {
    std::string arguments;
    int status;
    std::string err;
  } cases[] = {
      {"/bin/sh -c 'exit 3'", 3, ""},
      {"/bin/sh -c 'sleep 600 & echo $! >" + pid + "'", 0, ""},
      {"--no-leftovers /bin/sh -c 'exit 0'", 0, ""},
      {"--no-leftovers /bin/sh -c 'exit 3'", 3, ""},
      // One on its way out as the program ends isn't left running.
      {"--no-leftovers /bin/sh -c 'sleep 0.2 & exit 0'", 0, ""},
      {"--no-leftovers /bin/sh -c 'sleep 600 & echo $! >" + pid + "'", 1,
       "test-reaper: /bin/sh left 1 process running\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(pid);
    auto ran = run(c.arguments, reaper);
    EXPECT_EQ(ran.status, c.status) << c.arguments << "\n" << ran.err;
    EXPECT_EQ(ran.err, c.err) << c.arguments;
    // Whatever was left is gone once the reaper has returned.
    if (std::filesystem::exists(pid)) {
      EXPECT_FALSE(std::filesystem::exists("/proc/" + read(pid).substr(0, read(pid).find('\n')))) << c.arguments;
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
