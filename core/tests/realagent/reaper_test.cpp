// The real-road tests' reaper: whatever a test started is gone when it
// goes, orphans and programs that ignore the polite signal included.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/panex_fake.h"
#include "support/real_agents.h"

namespace {

namespace fs = std::filesystem;

pid_t read_pid(const fs::path& file) {
  for (int tries = 0; tries < 1000; ++tries) {
    pid_t pid = 0;
    if (std::ifstream(file) >> pid && pid > 0) return pid;
    usleep(10 * 1000);
  }
  return 0;
}

// Gone: neither running nor left unreaped.
bool gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  return !stat;
}

TEST(Reaper, EndsWhatATestStartedAndWhatThatStarted) {
  struct Case {
    const char* what;
    const char* shell;  // writes the pid to check into $1
  };
  const Case cases[] = {
      {"an orphan whose parent has left", "sleep 600 & echo $! > \"$1\"; exit 0"},
      {"a child deaf to SIGTERM", "sh -c 'trap \"\" TERM; echo $$ > \"$1\"; while :; do sleep 1; done' x \"$1\""},
      {"a grandchild in a session of its own", "setsid sleep 600 & echo $! > \"$1\"; wait"},
      // Its children end while the reaper reads /proc, and the stat of a
      // process gone mid-read must not take the test down.
      {"a deaf shell starting short-lived children without pause",
       "sh -c 'trap \"\" TERM; echo $$ > \"$1\"; while :; do /bin/true; done' x \"$1\""},
  };
  panex_test::TempHome home;
  for (const Case& c : cases) {
    const fs::path file = home.dir() / "pid";
    fs::remove(file);
    pid_t pid = 0;
    {
      realagent::Reaper reaper;
      // std::system's own shell leaves at once: what it started is orphaned.
      std::string quoted;
      for (char ch : std::string(c.shell)) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
      ASSERT_EQ(std::system(("sh -c '" + quoted + "' x " + file.string() + " &").c_str()), 0) << c.what;
      pid = read_pid(file);
      ASSERT_GT(pid, 0) << c.what;
      ASSERT_FALSE(gone(pid)) << c.what;
    }
    EXPECT_TRUE(gone(pid)) << c.what;
    if (!gone(pid)) kill(pid, SIGKILL);
  }
}

}  // namespace
