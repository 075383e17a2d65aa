// The stand-ins' command lines, and the test reaper's and the fixture
// agent's: --help and -h print the usage on standard output with status 0;
// an option a program doesn't know prints it on standard error with status 2.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_paths.h"

namespace {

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

Ran run(const std::string& program, const std::string& argument) {
  char folder[] = "/tmp/vsh-XXXXXX";
  const std::string dir = mkdtemp(folder);
  const std::string path = test_paths::build_dir() + "/platform/" + program;
  const int raw = std::system(
      ("HOME=" + dir + " " + path + " " + argument + " >" + dir + "/out 2>" + dir + "/err </dev/null").c_str());
  Ran ran{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read(dir + "/out"), read(dir + "/err")};
  std::filesystem::remove_all(dir);
  return ran;
}

TEST(StandinCommandLines, HelpIsAskedForAndAMistakeIsNamed) {
  for (const std::string program :
       {"services/ai-standin", "services/relay-standin", "services/transfer-standin", "services/control-standin",
        "services/services-standin", "reaper/test-reaper", "agents/fixture-agent"}) {
    const std::string name = std::filesystem::path(program).filename();
    for (const std::string asked : {"--help", "-h"}) {
      const auto ran = run(program, asked);
      EXPECT_EQ(ran.status, 0) << program << " " << asked << "\n" << ran.err;
      EXPECT_TRUE(ran.out.starts_with("Usage: " + name)) << program << " " << asked << "\n" << ran.out;
      EXPECT_EQ(ran.err, "") << program << " " << asked;
    }
    // The reaper runs any program it is given, and the fixture agent records other words.
    if (name == "test-reaper" || name == "fixture-agent") continue;
    const auto wrong = run(program, "--bogus");
    EXPECT_EQ(wrong.status, 2) << program;
    EXPECT_EQ(wrong.out, "") << program;
    EXPECT_TRUE(wrong.err.starts_with("Usage: " + name)) << program << "\n" << wrong.err;
  }
}

}  // namespace
