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

#include "json/read.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Has 64 characters, as many as the all-`f` secret that SecretLines sends as a wrong one, so that
// refusal can't come from length alone.
const std::string kSecret = "5f032b467a19ce57f086113f444a22b37bec917753e9c33f3ee3e5c508abcd63";
constexpr auto kPatience = 10s;  // only ever waited out when something is broken

// A connection to a socket, line by line.
class Line {
 public:
  // A failed connect is only recorded, never asserted, because Wendle::ready() builds one Line
  // after another until one gets through.
  explicit Line(const fs::path& path) {
    fd_ = process::Fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short of the field, so the path keeps
    // its terminator. A longer path would be cut, so home folders must stay short.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    connected_ = connect(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  bool connected() const { return connected_; }
  int fd() const { return fd_.get(); }
  // MSG_NOSIGNAL turns a write to a closed connection into a failed assertion instead of a SIGPIPE
  // that ends the whole test program. The assertion returns from send() only; the caller goes on.
  void send(const std::string& text) { ASSERT_EQ(::send(fd_.get(), text.data(), text.size(), MSG_NOSIGNAL), (ssize_t)text.size()); }
  // The next reply line, or none when the connection ends or stays quiet.
  std::optional<std::string> reply(std::chrono::milliseconds wait = 10000ms) {
    // One recv may bring several replies or part of one. Complete lines are served from the buffer
    // first, and what follows the newline stays there for the next call.
    for (;;) {
      if (auto nl = buf_.find('\n'); nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      pollfd p{fd_.get(), POLLIN, 0};
      // The wait applies to each poll, not to the whole call, so a reply arriving in pieces can
      // take longer than `wait`.
      if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
      char chunk[4096];
      ssize_t n = recv(fd_.get(), chunk, sizeof chunk, 0);
      if (n <= 0) return std::nullopt;
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Takes the next line as the answer without comparing ids, so earlier replies on this connection
  // must have been read first.
  std::optional<nlohmann::json> call(const std::string& line) {
    send(line + "\n");
    auto r = reply();
    if (!r) return std::nullopt;
    auto v = json::parse(*r);
    if (!v) return std::nullopt;
    return *v;
  }

 private:
  process::Fd fd_;
  bool connected_ = false;
  std::string buf_;
};

// dump() without an indent writes a single line and escapes newlines inside strings, so a request
// is always one line. The caller adds the ending newline.
std::string request(const std::string& id, const std::string& method, const std::string& secret = kSecret) {
  return nlohmann::json{{"id", id}, {"method", method}, {"secret", secret}}.dump();
}

// One wendle process with its own HOME, config folder and socket.
class Wendle {
 public:
  Wendle(const fs::path& home, std::vector<std::string> args, bool with_app = true) : home_(home) {
    process::Command c{.program = VORN_BUILD_DIR "/core/wendle", .args = std::move(args)};
    // Every path lies under `home`, so two processes given the same folder meet on the same
    // socket. ASecondCopyLeavesTheFirstAlone depends on that.
    c.env = {{"HOME", home.string()},
             {"XDG_CONFIG_HOME", (home / "config").string()},
             {"XDG_DATA_HOME", (home / "data").string()},
             {"XDG_RUNTIME_DIR", home.string()},
             {"VORN_SOCKET", socket().string()},
             {"VORN_AGENT_SOCKET", (home / "agents.sock").string()},
             {"VORN_EXIT_WITH_APP", with_app ? "1" : "0"}};
    c.unset = {"VORN_PROFILE", "VORN_TIMINGS"};
    auto child = process::spawn(c, {.in = process::Stream::pipe, .out = process::Stream::pipe, .err = process::Stream::pipe});
    EXPECT_TRUE(child) << child.error();
    if (child) child_ = std::move(*child);
  }
  // Once wait() has reaped the child its pid may belong to another process, so it is signalled
  // only while status_ is empty. The blocking waitpid makes sure the process is gone before
  // TearDown removes its folder.
  ~Wendle() {
    if (!status_ && child_.pid > 0) {
      kill(child_.pid, SIGKILL);
      waitpid(child_.pid, nullptr, 0);
    }
  }

  fs::path socket() const { return home_ / "wendle.sock"; }
  // Leaves the pipe open on purpose: end of input is one of the things that make the service exit.
  void write_stdin(const std::string& text) { ASSERT_EQ(write(child_.in.get(), text.data(), text.size()), (ssize_t)text.size()); }
  void close_stdin() { child_.in.reset(); }
  void signal(int sig) { kill(child_.pid, sig); }

  // Waits until the service prints its socket and accepts connections.
  bool ready() {
    // One deadline covers both stages, the printed line and the first accepted connection. Each
    // probe in the second stage is a real connection that closes at once without sending anything.
    auto deadline = Clock::now() + kPatience;
    while (out_.find("Listening on ") == std::string::npos) {
      if (!read_some(child_.out.get(), out_, deadline)) return false;
    }
    while (Clock::now() < deadline) {
      if (Line(socket()).connected()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  // The exit status, reading both outputs to their end.
  std::optional<int> wait() {
    // Both pipes are drained before the child is reaped, so out() and err() are complete once a
    // status is returned. All three loops share one deadline; when it passes, status_ stays empty
    // and the destructor kills the child.
    auto deadline = Clock::now() + kPatience;
    while (read_some(child_.out.get(), out_, deadline)) {
    }
    while (read_some(child_.err.get(), err_, deadline)) {
    }
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(child_.pid, &status, WNOHANG) == child_.pid) {
        // A death by signal is kept apart from a normal exit: an unhandled SIGTERM (15) gives 143,
        // so a test expecting 0 also proves that the signal was handled.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
  }

  const std::string& out() const { return out_; }
  // Filled by wait() alone; ready() reads only standard output.
  const std::string& err() const { return err_; }

 private:
  static bool read_some(int fd, std::string& into, Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    // A negative timeout would make poll wait forever, so a passed deadline is caught first. The
    // count is cut to whole milliseconds: 0.4 ms left counts as none.
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[4096];
    ssize_t n = read(fd, chunk, sizeof chunk);
    // A closed pipe also wakes poll, and the read then returns 0. Callers see the same false for
    // end of output, an error and a timeout.
    if (n <= 0) return false;
    into.append(chunk, static_cast<size_t>(n));
    return true;
  }

  fs::path home_;
  process::Child child_;
  std::string out_, err_;
  // Doubles as the mark that the child has been reaped.
  std::optional<int> status_;
};

class WendleServe : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/wendle-serve-test-XXXXXX";
    // mkdtemp fills in the X's in place, hence the writable array, and creates the folder with
    // access for its owner only.
    home_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(home_); }

  // A started service that holds the test's secret.
  std::unique_ptr<Wendle> start(std::vector<std::string> args = {"serve"}) {
    auto w = std::make_unique<Wendle>(home_, std::move(args));
    // Written before ready() because the pipe holds the line until the service reads it.
    w->write_stdin(kSecret + "\n");
    EXPECT_TRUE(w->ready()) << w->err();
    EXPECT_TRUE(takes_secret(w->socket()));
    return w;
  }

  // The secret is read on a thread of its own, so the socket can answer
  // (and refuse) before the line is read: wait until it has been taken.
  static bool takes_secret(const fs::path& socket) {
    auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      // A refusal is a reply too, one with `error` and no `result`, so it leads to another try on
      // a new connection.
      auto r = Line(socket).call(request("ready", "setup.status"));
      if (r && r->contains("result")) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  fs::path home_;
};

TEST_F(WendleServe, AnswersRequestLinesInOrder) {
  auto w = start();
  EXPECT_EQ(w->out(), "Listening on " + w->socket().string() + "\n");
  struct stat st {};
  ASSERT_EQ(lstat(w->socket().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Line line(w->socket());
  ASSERT_TRUE(line.connected());
  line.send("    \n");
  // A reply that came later than this short wait would still be caught: it would be read in place
  // of the bad_request reply below.
  EXPECT_EQ(line.reply(20ms), std::nullopt) << "a blank line gets no reply";
  // Three lines in one write: the malformed one must neither end the connection nor upset the
  // order of the replies after it. Its own reply has an empty id, as none could be read from it.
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
  // If connections were served one after another, this call would run out its ten seconds behind
  // the unfinished line and return nothing.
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
    if (c.allowed) ASSERT_TRUE(takes_secret(w.socket()));
    Line line(w.socket());
    // Only the third input has 32 characters, 31 letters and a newline. Its request carries those
    // same 31 letters, so the refusal shows that a short line isn't accepted even when the request
    // matches it. The other cases send kSecret.
    auto r = line.call(request("7", "setup.status", c.input.size() == 32 ? c.input.substr(0, 31) : kSecret));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->contains("result"), c.allowed) << c.input << " " << r->dump();
    if (!c.allowed) {
      EXPECT_EQ((*r)["id"], "7");
      EXPECT_EQ((*r)["error"]["code"], "not_allowed");
    }
    // In the second case this is exactly the second line written to standard input, so the refusal
    // proves that it did not take over.
    auto wrong = line.call(request("8", "setup.status", std::string(64, 'f')));
    EXPECT_EQ((*wrong)["error"]["code"], "not_allowed");
    // The cases share one home folder and socket, so each service must be gone before the next
    // starts; otherwise the new one would exit with status 1.
    w.signal(SIGTERM);
    EXPECT_EQ(w.wait(), 0);
  }
}

TEST_F(WendleServe, EndsCleanlyOnEndOfInputAndSignals) {
  struct Case {
    const char* how;
    int signal;  // 0: close standard input
  } cases[] = {{"end of input", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
  for (const auto& c : cases) {
    auto w = start();
    if (c.signal) w->signal(c.signal);
    else w->close_stdin();
    EXPECT_EQ(w->wait(), 0) << c.how << ": " << w->err();
    // symlink_status doesn't follow links, so even a dangling link left at the path would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(w->socket()))) << c.how;
  }
}

TEST_F(WendleServe, ASecondCopyLeavesTheFirstAlone) {
  auto first = start();
  Wendle second(home_, {"serve"});
  // Nothing is written to the second copy and its input stays open, so it has to exit by itself.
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
    // bind creates the socket file and closing the descriptor doesn't remove it. After this block
    // the file is there with nobody listening, as after a crash.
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
  // The folder and the socket are open to their owner only, which would already stop the other
  // user at connect. Widening both leaves the refusal to the service itself.
  chmod(home_.c_str(), 0755);
  chmod(w->socket().c_str(), 0666);
  pid_t pid = fork();
  if (pid == 0) {
    // The group has to change first: after setuid gives up root, setgid would no longer be
    // permitted.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    Line line(w->socket());
    if (!line.connected()) _exit(3);
    // The service may already have closed it: no assertion here, only whether a reply comes.
    std::string text = request("1", "setup.status") + "\n";
    [[maybe_unused]] ssize_t sent = ::send(line.fd(), text.data(), text.size(), MSG_NOSIGNAL);
    // _exit skips destructors, so the child's copy of `w` can't kill the service. Status 1 means a
    // reply came, 0 that the connection closed or stayed quiet; 2 and 3 mark a failed setup.
    _exit(line.reply(5000ms) ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "another user's connection must get no reply";
}

class WendleCommandLine : public WendleServe {};

// Mode names must match exactly: a capital letter, a trailing space or an empty argument is an
// unknown command, while no argument at all means serve. `hook` ends with 0 and prints nothing
// even when its socket is left out or doesn't exist.
TEST_F(WendleCommandLine, ModesTextsAndStatuses) {
  const std::string usage = "Usage: wendle mcp --agent-file <path>\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"Serve"}, 1, "No command Serve. Try `serve`, `agents`, `stop-terminals`, `host` or `mcp`.\n"},
      {{""}, 1, "No command . Try `serve`, `agents`, `stop-terminals`, `host` or `mcp`.\n"},
      {{"serve "}, 1, "No command serve . Try `serve`, `agents`, `stop-terminals`, `host` or `mcp`.\n"},
      {{"hook"}, 0, ""},
      {{"hook", "--socket"}, 0, ""},
      {{"hook", "x", "--socket", (std::string("/nonexistent/hook.sock"))}, 0, ""},
      {{"mcp"}, 1, usage},
      {{"mcp", "--agent-file"}, 1, usage},
      {{"mcp", "--agent", "x"}, 1, usage},
  };
  for (const auto& c : cases) {
    Wendle w(home_, c.args);
    // A mode that reads standard input meets its end at once instead of waiting for the test.
    w.close_stdin();
    EXPECT_EQ(w.wait(), c.status) << c.args[0];
    EXPECT_EQ(w.err(), c.err) << c.args[0];
    EXPECT_EQ(w.out(), "") << c.args[0];
  }
}

}  // namespace
