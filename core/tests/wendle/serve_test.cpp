// Runs the real wendle binary in a temporary folder of its own and talks
// to it over its socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "base/json/read.h"
#include "process/process.h"
#include "support/wendle_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace wendle_test;

class WendleServe : public WendleTest {};

TEST_F(WendleServe, AnswersRequestLinesInOrder) {
  auto w = start();
  EXPECT_EQ(w->out(), "Listening on " + w->socket().string() + "\n");
  struct stat st {};
  ASSERT_EQ(lstat(w->socket().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Line line(w->socket());
  ASSERT_TRUE(line.connected());
  line.send("    \n");
  EXPECT_EQ(line.reply(20ms), std::nullopt) << "a blank line gets no reply";
  line.send("hello\n" + request("a", "setup.status") + "\n" + request("b", "nope") + "\n");
  EXPECT_EQ(line.reply(), R"({"error":{"code":"bad_request","message":"expected value at line 1 column 1"},"id":""})");
  auto a = json::parse(*line.reply());
  EXPECT_EQ((*a)["id"], "a");
  // The keeper of the own pane server may already have found no panex.
  EXPECT_TRUE((*a)["result"]["state"] == "working" || (*a)["result"]["state"] == "failed") << *a;
  EXPECT_EQ(line.reply(), R"({"error":{"code":"unknown_method","message":"no method nope"},"id":"b"})");
}

TEST_F(WendleServe, ConnectionsRunSideBySide) {
  auto w = start();
  Line first(w->socket()), second(w->socket());
  first.send(R"({"id":"1","method":"setup.status",)");  // half a line keeps its thread waiting
  auto r = second.call(request("2", "setup.status"));
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["id"], "2");
  first.send("\"secret\":\"" + kSecret + "\"}\n");
  EXPECT_EQ((*json::parse(*first.reply()))["id"], "1");
}

TEST_F(WendleServe, NoArgumentIsServe) {
  auto w = start({});
  auto r = Line(w->socket()).call(request("x", "setup.status"));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->contains("result"));
}

TEST_F(WendleServe, SecretLines) {
  struct Case {
    std::string input;
    bool with_app;
    bool allowed;
  } cases[] = {
      {kSecret + "\n", true, true},
      {"  " + kSecret + "\t\n" + std::string(64, 'f') + "\n", true, true},  // a second line never replaces it
      {std::string(31, 'a') + "\n", true, false},
      {kSecret + "\n", false, false},  // only read when started by the app
  };
  for (const auto& c : cases) {
    Wendle w(home_, {"serve"}, c.with_app);
    w.write_stdin(c.input);
    ASSERT_TRUE(w.ready()) << w.err();
    if (c.allowed) {
      ASSERT_TRUE(takes_secret(w.socket()));
    }
    Line line(w.socket());
    auto r = line.call(request("7", "setup.status", c.input.size() == 32 ? c.input.substr(0, 31) : kSecret));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->contains("result"), c.allowed) << c.input << " " << r->dump();
    if (!c.allowed) {
      EXPECT_EQ((*r)["id"], "7");
      EXPECT_EQ((*r)["error"]["code"], "not_allowed");
    }
    auto wrong = line.call(request("8", "setup.status", std::string(64, 'f')));
    EXPECT_EQ((*wrong)["error"]["code"], "not_allowed");
    w.signal(SIGTERM);
    EXPECT_EQ(w.wait(), 0);
  }
}

TEST_F(WendleServe, EndsCleanlyOnEndOfInputAndSignals) {
  struct Case {
    const char* how;
    int signal;  // 0: close standard input
  } cases[] = {{"end of input", 0},  {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT},  {"SIGHUP", SIGHUP},
               {"SIGQUIT", SIGQUIT}, {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2}};
  for (const auto& c : cases) {
    auto w = start();
    if (c.signal)
      w->signal(c.signal);
    else
      w->close_stdin();
    EXPECT_EQ(w->wait(), 0) << c.how << ": " << w->err();
    EXPECT_FALSE(fs::exists(fs::symlink_status(w->socket()))) << c.how;
  }
}

// SIGTERM ends the service promptly however its connections stand: one
// answered and idle, one halfway through a line, one on the hook socket
// and one on the agent socket, each thread blocked reading. None is
// waited for; all see their end, and the socket files go.
TEST_F(WendleServe, EndsPromptlyOnSigtermWithConnectionsOpen) {
  auto w = start();
  Line answered(w->socket()), halfway(w->socket());
  ASSERT_TRUE(answered.call(request("1", "setup.status")));
  halfway.send(R"({"id":"2","method":"setup.st)");
  const fs::path hooks = home_ / "wendle-hooks.sock", agents = home_ / "agents.sock";
  const auto deadline = Clock::now() + kPatience;
  while ((!fs::exists(hooks) || !fs::exists(agents)) && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  Line hook(hooks), agent(agents);
  ASSERT_TRUE(hook.connected() && agent.connected()) << w->err();
  hook.send(R"({"session_id":"s)");
  agent.send(R"({"id":"3",)");
  std::this_thread::sleep_for(50ms);  // each connection's thread is in its read

  const auto sent = Clock::now();
  w->signal(SIGTERM);
  EXPECT_EQ(w->wait(), 0) << w->err();
  // TSan's runtime alone sleeps a second at exit; the rest is margin.
  EXPECT_LT(Clock::now() - sent, 5s);
  for (Line* line : {&answered, &halfway, &hook, &agent}) EXPECT_EQ(line->reply(1000ms), std::nullopt);
  for (const auto& file : {w->socket(), hooks, agents}) EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
}

// The app writes its secret and calls at once: the first request must
// not be refused because the secret line is still being read.
TEST_F(WendleServe, ARequestBeforeTheSecretIsReadWaitsForIt) {
  Wendle w(home_, {"serve"});
  ASSERT_TRUE(w.ready()) << w.err();
  Line line(w.socket());
  line.send(request("1", "setup.status") + "\n");
  w.write_stdin(kSecret + "\n");
  auto r = json::parse(line.reply().value_or(""));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->contains("result")) << r->dump();
}

// No client can use up the service's threads: past the cap a connection
// is told so and closed, and the ones being served go on.
// Past the cap a fresh caller waits for a place while the connections
// silent between requests are closed to make room: more silent connections
// than the cap keep no one out.
TEST_F(WendleServe, CapsItsConnections) {
  auto w = start();
  std::vector<std::unique_ptr<Line>> held;
  for (int i = 0; i < 300; ++i) held.push_back(std::make_unique<Line>(w->socket()));
  Line fresh(w->socket());
  fresh.send(request("fresh", "setup.status") + "\n");
  // Generous: the silent ones go after two seconds, a waiting caller is
  // refused only after thirty.
  auto answered = json::parse(fresh.reply(60000ms).value_or(""));
  ASSERT_TRUE(answered);
  EXPECT_TRUE(answered->contains("result")) << answered->dump();
  held.clear();
  EXPECT_TRUE(takes_secret(w->socket())) << "a closed connection gives its place back";
}

// A line without its end can't grow without bound: past 16 MiB the
// request is refused and the connection closed.
TEST_F(WendleServe, RefusesALineLongerThanSixteenMebibytes) {
  auto w = start();
  Line line(w->socket());
  const std::string chunk(1 << 20, 'x');
  // The service closes as soon as the line is too long: later sends may fail.
  for (int i = 0; i <= 16; ++i) [[maybe_unused]]
    auto sent = ::send(line.fd(), chunk.data(), chunk.size(), MSG_NOSIGNAL);
  auto r = json::parse(line.reply().value_or(""));
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["error"]["code"], "bad_request");
  EXPECT_EQ(line.reply(100ms), std::nullopt);
}

TEST_F(WendleServe, ASecondCopyLeavesTheFirstAlone) {
  auto first = start();
  Wendle second(home_, {"serve"});
  EXPECT_EQ(second.wait(), 1);
  EXPECT_EQ(second.err(), "Vorn's service is already running on " + first->socket().string() +
                              ". This one is exiting and leaves it alone.\n");
  EXPECT_EQ(second.out(), "");
  auto r = Line(first->socket()).call(request("1", "setup.status"));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->contains("result"));
}

TEST_F(WendleServe, ReplacesTheSocketOfACrashedService) {
  {
    process::Fd stale(socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, (home_ / "wendle.sock").c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(stale.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  ASSERT_TRUE(fs::exists(fs::symlink_status(home_ / "wendle.sock")));
  auto w = start();
  EXPECT_TRUE(Line(w->socket()).call(request("1", "setup.status")));
}

TEST_F(WendleServe, RefusesPeersOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto w = start();
  chmod(home_.c_str(), 0755);
  chmod(w->socket().c_str(), 0666);
  // Made before the fork: the child of a threaded process makes only system calls.
  const std::string text = request("1", "setup.status") + "\n";
  const fs::path path = w->socket();
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    Line line(path);
    if (!line.connected()) _exit(3);
    // The service may already have closed it: no assertion here, only whether a reply comes.
    [[maybe_unused]] ssize_t sent = ::send(line.fd(), text.data(), text.size(), MSG_NOSIGNAL);
    pollfd p{line.fd(), POLLIN, 0};
    char byte = 0;
    _exit(poll(&p, 1, 5000) > 0 && ::recv(line.fd(), &byte, 1, 0) > 0 ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "another user's connection must get no reply";
}

class WendleCommandLine : public WendleServe {};

TEST_F(WendleCommandLine, ModesTextsAndStatuses) {
  const std::string usage = "Usage: wendle mcp --agent-file <path>\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
    std::string out_starts = "";
  } cases[] = {
      {{"Serve"}, 1, "No command Serve. Try `serve`, `agents`, `stop-terminals`, `host`, `hook` or `mcp`.\n"},
      {{""}, 1, "No command . Try `serve`, `agents`, `stop-terminals`, `host`, `hook` or `mcp`.\n"},
      {{"serve "}, 1, "No command serve . Try `serve`, `agents`, `stop-terminals`, `host`, `hook` or `mcp`.\n"},
      {{"--help"}, 0, "", "Usage: wendle [MODE]\n"},
      {{"--version"}, 0, "", "wendle 0.1\n"},
      {{"hook"}, 0, ""},
      {{"hook", "--socket"}, 0, ""},
      {{"hook", "x", "--socket", (std::string("/nonexistent/hook.sock"))}, 0, ""},
      {{"mcp"}, 1, usage},
      {{"mcp", "--agent-file"}, 1, usage},
      {{"mcp", "--agent", "x"}, 1, usage},
  };
  for (const auto& c : cases) {
    Wendle w(home_, c.args);
    w.close_stdin();
    EXPECT_EQ(w.wait(), c.status) << c.args[0];
    EXPECT_EQ(w.err(), c.err) << c.args[0];
    EXPECT_EQ(w.out().substr(0, c.out_starts.size()), c.out_starts) << c.args[0];
    if (c.out_starts.empty()) {
      EXPECT_EQ(w.out(), "") << c.args[0];
    }
  }
  // Every mode is in the help.
  Wendle help(home_, {"--help"});
  help.close_stdin();
  help.wait();
  for (const char* mode : {"serve", "agents", "stop-terminals", "host", "hook", "mcp"})
    EXPECT_NE(help.out().find(std::string("  ") + mode + " "), std::string::npos) << mode;
}

}  // namespace
