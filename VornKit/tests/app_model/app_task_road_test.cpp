// The demonstration app with the real programs: vorn-app starts wendle
// through its supervisor, a ready-made task goes to a fixture agent in the
// service's own pane server, the app follows it until it is done, commits
// the file it left and undoes the task, all through typed commands.
#include "road_world.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace VornKitTest {
namespace {

class App {
 public:
  App(World& world) : world_(world), out_(world.dir + "/app.out") {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    int fd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    auto started = world.launcher->launch(
        {kBuild + "/platform/app/Vorn.app/Contents/MacOS/vorn-app", {"--poll", "0.2"}, world.environment, pipe[0], fd},
        nullptr);
    ::close(fd);
    ::close(pipe[0]);
    input_ = pipe[1];
    if (!started) throw std::runtime_error("vorn-app didn't start: " + started.error());
    child_ = *started;
  }
  ~App() {
    if (input_ >= 0) ::close(input_);
    if (child_ && !eventually([&] { return !child_->isRunning(); }, std::chrono::seconds(20))) child_->kill();
    if (child_) child_->waitUntilExit();
  }

  void type(const std::string& line) {
    std::string text = line + "\n";
    ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The first match of `pattern` in what the app printed after `from`, once it is there.
  std::optional<std::smatch> printed(const std::string& pattern, std::size_t from = 0) {
    std::regex wanted(pattern);
    std::optional<std::smatch> found;
    eventually(
        [&] {
          output_ = readFile(out_);
          std::smatch match;
          if (from > output_.size() || !std::regex_search(output_.cbegin() + from, output_.cend(), match, wanted))
            return false;
          found = match;
          return true;
        },
        kWithin);
    return found;
  }
  std::size_t length() { return (output_ = readFile(out_)).size(); }
  const std::string& output() const { return output_; }

 private:
  World& world_;
  std::string out_;
  std::string output_;
  int input_ = -1;
  std::shared_ptr<VornKit::Child> child_;
};

TEST(VornAppTaskRoad, StartFollowCommitAndUndo) {
  World world;
  const std::string work = world.dir + "/home/work";
  std::filesystem::create_directories(work);
  auto git = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-C", work});
    return world.run("/usr/bin/git", args);
  };
  git({"init", "-q", "-b", "main"});
  git({"config", "user.name", "Test"});
  git({"config", "user.email", "test@example.invalid"});
  std::ofstream(work + "/README.md") << "# site\n";
  git({"add", "README.md"});
  git({"commit", "-q", "-m", "First"});
  ASSERT_NE(git({"log", "--oneline"}).find("First"), std::string::npos) << "git made no commit";
  // The agent works long enough for the test to leave a file, then says it is done.
  std::ofstream(world.dir + "/script.json")
      << R"({"steps": [{"screen": "idle", "until": "prompt"}, {"screen": "working", "until": "3000ms", "every_ms": 200},
                       {"screen": "idle", "said": "Done.", "until": "prompt"}]})";
  world.environment["FIXTURE_SCRIPT"] = world.dir + "/script.json";

  App app(world);
  // Started once the service answers and its own pane server is up: until then a start is refused.
  std::string task;
  auto deadline = std::chrono::steady_clock::now() + kWithin;
  while (task.empty() && std::chrono::steady_clock::now() < deadline) {
    auto from = app.length();
    app.type("starter explain " + work);
    auto started = app.printed(R"(Started (t[0-9]+-[0-9]+)|Not started: )", from);
    ASSERT_TRUE(started) << app.output();
    if ((*started)[1].matched)
      task = (*started)[1];
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  ASSERT_FALSE(task.empty()) << app.output() << readFile(world.dir + "/home/Library/Logs/Vorn/core.log");
  std::ofstream(work + "/notes.txt") << "what the agent found\n";

  auto done = app.printed(R"(1\. )" + task + R"( · \S+ · Done\. · [0-9]+ changed · commit)");
  ASSERT_TRUE(done) << app.output();

  auto from = app.length();
  app.type("commit 1");
  ASSERT_TRUE(app.printed(R"(\[x\] added notes\.txt)", from)) << app.output().substr(from);
  app.type("commit 1 go");
  ASSERT_TRUE(app.printed(R"(Committed [0-9a-f]+ to main\.)", from)) << app.output().substr(from);
  auto log = git({"log", "--oneline"});
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;

  from = app.length();
  app.type("undo 1 anyway");
  ASSERT_TRUE(app.printed(R"(Put back (notes\.txt|[0-9]+ changes)\.)", from)) << app.output().substr(from);
  EXPECT_FALSE(std::filesystem::exists(work + "/notes.txt")) << "the folder is as it was before the task";
  app.type("q");
}

}  // namespace
}  // namespace VornKitTest
