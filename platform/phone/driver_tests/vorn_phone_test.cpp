// vorn-phone run for real, in a folder of its own, against the Mac room
// over the relay stand-in on loopback: it pairs (both sides show one
// code), lists the Mac's question, signs an answer that reaches the core
// once and prints its outcome, and says so when no outcome comes.
#include "room_core.h"
#include "room_entries.h"
#include "room_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace VornSharedTest;
using namespace std::chrono_literals;

const std::string kPhone = std::string(VORN_BUILD_DIR) + "/platform/phone/vorn-phone";

// The program with a pipe on each side; ended when the test is done.
class Program {
 public:
  Program(const std::string& folder, std::vector<std::string> args) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      setenv("HOME", folder.c_str(), 1);
      setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(kPhone.c_str())};
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(kPhone.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Program() {
    close(in_);
    int status = 0;
    // Closed input ends it; a stuck one is ended.
    for (int tries = 0; tries < 500 && waitpid(pid_, &status, WNOHANG) == 0; ++tries) usleep(10'000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    close(out_);
  }

  void say(const std::string& line) {
    std::string text = line + "\n";
    EXPECT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Lines until one that starts with `start`, which it gives; none within 60 s.
  std::optional<std::string> until(const std::string& start) {
    return until([&](const std::string& line) { return line.starts_with(start); });
  }
  std::optional<std::string> until(const std::function<bool(const std::string&)>& fits) {
    auto end = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      for (auto at = buffer_.find('\n'); at != std::string::npos; at = buffer_.find('\n')) {
        std::string line = buffer_.substr(0, at);
        buffer_.erase(0, at + 1);
        seen.push_back(line);
        if (fits(line)) return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd ready{out_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      auto got = read(out_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  std::vector<std::string> seen;

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

class VornPhoneProgram : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    answering = &recording;
    room = started();
  }
  RecordingCore recording;
  std::unique_ptr<VornShared::MacRoom> room;
  TempFolder folder;
};

TEST_F(VornPhoneProgram, PairsAnswersOnceAndSaysWhenNoneCame) {
  Program phone(folder.path(), {"--yes", "--name", "Test phone", "--hold", "1", "--waits", "2"});
  auto invite = room->invite();
  ASSERT_TRUE(invite);
  phone.say("pair " + invite->text());
  ASSERT_TRUE(phone.until("Paired with Studio Mac."));
  ASSERT_EQ(asked().size(), 1u);
  EXPECT_EQ(asked()[0].deviceName, "Test phone");
  bool compared = std::ranges::any_of(
      phone.seen, [&](const std::string& line) { return line.ends_with("compare " + asked()[0].compareCode); });
  EXPECT_TRUE(compared) << testing::PrintToString(phone.seen);

  room->offer(std::vector<VornShared::Entry>{asking("w1", "q1")}, {}, false);
  // A line for the change, then the question in the list.
  ASSERT_TRUE(phone.until([](const std::string& line) {
    return line.find(" · questions ") != std::string::npos && line.find(" · questions 0") == std::string::npos;
  })) << testing::PrintToString(phone.seen);
  phone.say("list");
  auto listed = phone.until([](const std::string& line) { return line.find("Run the tests?") != std::string::npos; });
  ASSERT_TRUE(listed) << testing::PrintToString(phone.seen);
  EXPECT_TRUE(listed->starts_with("1. ")) << *listed;

  phone.say("answer 1 1");
  ASSERT_TRUE(phone.until("Confirm: "));
  auto outcome = phone.until("Outcome: ");
  ASSERT_TRUE(outcome) << testing::PrintToString(phone.seen);
  EXPECT_EQ(*outcome, "Outcome: Sent: Yes");
  EXPECT_EQ(recording.taken(), (std::vector<std::string>{"answer w1 q1 1"}));

  room->stop();
  phone.say("answer 1 1");
  EXPECT_TRUE(phone.until("No answer came.")) << testing::PrintToString(phone.seen);
  EXPECT_EQ(recording.count("answer"), 1u);
}

}  // namespace
