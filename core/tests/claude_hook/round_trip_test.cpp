// The permission hook end to end: `wendle hook` as Claude Code runs it,
// against a socket of the test's and against a running service, where the
// request becomes the outside agent's question in inbox.list and
// inbox.answer gives the hook its decision; and the hooks.* requests.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "sockets/sockets.h"
#include "support/wendle_run.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// The tests run the built program as a child process, feed it a request and compare what it
// prints. In the first group a thread plays the service and sends a fixed reply. In the second a
// real service runs, the hook waits in a thread of its own, and the test answers its question over
// the service's socket, so the hook can't end before that answer. These two strings are the exact
// lines expected for a yes and a no, so the order of their members counts.
const std::string kAllow =
    R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})";
const std::string kDeny =
    R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"The user declined this in Vorn."},)"
    R"("hookEventName":"PermissionRequest"}})";

// The code stays -1 when the program couldn't be started or was ended by a signal.
struct Ran {
  int code = -1;
  std::string out;
};

// `wendle hook ...` with `input` on its standard input, to its end.
Ran hook(const std::vector<std::string>& args, const std::string& input) {
  process::Command c{.program = test_paths::build_dir() + "/core/wendle", .args = args};
  auto child = process::spawn(c, {.in = process::Stream::pipe, .out = process::Stream::pipe});
  EXPECT_TRUE(child) << child.error();
  if (!child) return {};
  // The input is written whole before any output is read, so it has to be small enough for the
  // pipe to hold.
  EXPECT_EQ(::write(child->in.get(), input.data(), input.size()), (ssize_t)input.size());
  // Closing this end is what tells the child its input is over; without it a reader that waits for
  // the end would never go on.
  child->in.reset();
  Ran ran;
  char chunk[4096];
  // Reads until the child closes its output, and only then waits for it. The other way round, a
  // child with more output than the pipe holds would block.
  for (ssize_t n; (n = ::read(child->out.get(), chunk, sizeof chunk)) > 0;)
    ran.out.append(chunk, static_cast<size_t>(n));
  int status = 0;
  waitpid(child->pid, &status, 0);
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// The arguments an installed hook is run with, after the program's name.
std::vector<std::string> hook_args(const fs::path& socket) {
  return {"hook", "claude-permission", "--socket", socket.string(), "--vorn-hook"};
}

// A socket of the test's that reads one line and answers `reply`.
struct FakeService {
  // The socket is bound before the thread starts and before the constructor returns, so a client
  // started afterwards finds it there. The thread uses this object's members, so the object must
  // stay where it is until the thread is joined.
  explicit FakeService(fs::path at, std::string reply) : path(std::move(at)) {
    auto bound = sockets::bind_private(path.string());
    EXPECT_TRUE(bound) << bound.error();
    listener = std::move(*bound);
    serving = std::thread([this, reply] {
      // Serves a single connection and closes it when the thread ends. Joining waits for that, so
      // each of these needs one client to connect.
      process::Fd c(accept(listener.get(), nullptr, nullptr));
      char chunk[4096];
      // A line may come in several pieces, so it reads on until the line end, or until the client
      // closes or the read fails.
      while (!got.ends_with('\n')) {
        const ssize_t n = ::read(c.get(), chunk, sizeof chunk);
        if (n <= 0) break;
        got.append(chunk, static_cast<size_t>(n));
      }
      sockets::write_all(c.get(), reply);
    });
  }
  ~FakeService() {
    // The test may have joined the thread already through line(), and a thread can be joined only
    // once.
    if (serving.joinable()) serving.join();
  }
  // The line it read, once it has answered.
  std::string line() {
    // After the join the thread no longer touches the text, so it can be read without a lock. Call
    // this once: a second join throws.
    serving.join();
    return got;
  }
  fs::path path;
  process::Fd listener;
  std::string got;
  std::thread serving;
};

class HookClient : public wendle_test::WendleTest {};

TEST_F(HookClient, SendsTheInputAsOneLineAndPrintsTheDecision) {
  // Spread over lines and indented with both spaces and a tab. Each run of white space must become
  // one space, because the first line end would end the request for the service.
  const std::string input = "{\n  \"session_id\": \"s\",\n\t\"tool_name\": \"Bash\"\n}\n";
  struct Case {
    std::string reply;
    std::string printed;
  } cases[] = {{kDeny + "\n", kDeny + "\n"}, {"\n", ""}, {"  \n", ""}};
  // A blank reply means no decision, and then the hook prints nothing at all, not even an empty
  // line.
  for (const auto& c : cases) {
    const fs::path socket = home_ / "hooks.sock";
    FakeService service(socket, c.reply);
    const Ran ran = hook(hook_args(socket), input);
    EXPECT_EQ(service.line(), "{ \"session_id\": \"s\", \"tool_name\": \"Bash\" }\n");
    EXPECT_EQ(ran.out, c.printed);
    EXPECT_EQ(ran.code, 0);
  }
}

TEST_F(HookClient, PrintsNothingWhenNothingAnswers) {
  // A socket nobody listens on, no socket given, and an option without its value. All end with
  // code 0 and no output, so a hook that can't reach the service decides nothing and doesn't show
  // up as a failed one.
  for (const auto& args : {hook_args(home_ / "nobody.sock"), std::vector<std::string>{"hook", "claude-permission"},
                           std::vector<std::string>{"hook", "--socket"}}) {
    Ran ran = hook(args, "{}\n");
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.code, 0);
  }
}

// A running service that knows one outside Claude Code agent "ext" by the
// session "s-round": a program named claude with its session file.
class HookRoundTrip : public wendle_test::WendleTest {
 protected:
  void SetUp() override {
    WendleTest::SetUp();
    fs::create_directories(home_ / "bin");
    fs::create_directories(home_ / "ext");
    // A copy of sleep under this name gives a harmless process that is called claude and lives
    // long enough for the test.
    fs::copy_file("/bin/sleep", home_ / "bin/claude");
    auto child = process::spawn({.program = (home_ / "bin/claude").string(), .args = {"600"}}, {});
    ASSERT_TRUE(child) << child.error();
    agent_ = child->pid;
    fs::create_directories(home_ / ".claude/sessions");
    // The session file is named after the process id and also holds it, so it can be written only
    // once the process runs. The stream is a temporary, closed at the end of this statement, so
    // the file is complete before the service starts.
    std::ofstream(home_ / (".claude/sessions/" + std::to_string(agent_) + ".json"))
        << Json{{"pid", agent_}, {"sessionId", "s-round"}, {"cwd", (home_ / "ext").string()}, {"status", "waiting"}};
    service_ = start();
  }
  void TearDown() override {
    service_.reset();
    // The check matters: kill with 0 would signal the test's own process group. The wait then
    // reaps the child, so no dead process is left behind.
    if (agent_ > 0) kill(agent_, SIGKILL), waitpid(agent_, nullptr, 0);
  }

  // Opens a new connection for each request. Without a reply it gives a null value.
  Json call(const std::string& method, const Json& params = nullptr) {
    auto r =
        wendle_test::Line(service_->socket()).call(wendle_test::request("r", method, wendle_test::kSecret, params));
    return r ? *r : Json();
  }
  // Asks again every 20 ms until an outside agent's entry passes the test, for up to 20 seconds,
  // and then gives no value. Polling is needed because the service finds agents and takes in hook
  // requests in its own time.
  std::optional<Json> entry_when(const std::function<bool(const Json&)>& test) {
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      for (const Json& e : call("inbox.list").value("result", Json::object()).value("entries", Json::array()))
        if (e.value("origin", "") == "elsewhere" && test(e)) return e;
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

  int agent_ = 0;
  std::unique_ptr<wendle_test::Wendle> service_;
};

TEST_F(HookRoundTrip, TheAnswerInTheInboxIsTheHooksDecision) {
  // The request names only a session, so the agent that has it must be known before the hook is
  // run.
  ASSERT_TRUE(entry_when([](const Json&) { return true; })) << "the outside agent is seen\n" << service_->err();
  const Json request = {{"session_id", "s-round"},
                        {"tool_name", "Bash"},
                        {"tool_input", {{"command", "rm -rf build"}, {"description", "Clean up"}}}};
  for (auto [key, printed] : {std::pair{1, kAllow}, std::pair{2, kDeny}}) {
    Ran ran;
    // The hook blocks until it is answered, so it runs beside the test. Its result is written by
    // that thread and must not be read before the join.
    std::thread client([&] { ran = hook(hook_args(home_ / "wendle-hooks.sock"), request.dump(2)); });
    auto asked = entry_when([](const Json& e) { return e["question"].is_object(); });
    ASSERT_TRUE(asked) << service_->err();
    const Json& q = (*asked)["question"];
    EXPECT_EQ(q["subject"], "Bash command");
    EXPECT_EQ(q["command"], "rm -rf build");
    EXPECT_EQ(q["detail"], "Clean up");
    Json answered = call("inbox.answer", {{"target", (*asked)["target"]}, {"key", key}, {"question", q["id"]}});
    EXPECT_EQ(answered["result"]["sent"], key) << answered.dump();
    client.join();
    EXPECT_EQ(ran.out, printed + "\n");
    EXPECT_EQ(ran.code, 0);
    // Waiting for this also keeps the second round from picking up the first round's question.
    EXPECT_TRUE(entry_when([](const Json& e) { return e["question"].is_null(); })) << "the question is cleared";
  }
}

TEST_F(HookRoundTrip, TheHookRequestsEditClaudeCodesSettings) {
  const fs::path settings = home_ / ".claude/settings.json";
  EXPECT_EQ(call("hooks.status")["result"], (Json{{"installed", false}, {"path", settings.string()}}));
  EXPECT_EQ(call("hooks.install")["result"], (Json{{"installed", true}, {"path", settings.string()}}));
  std::ifstream in(settings);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The installed command has to name the running program by its resolved path, so the expected
  // one is resolved too, in case the build folder is reached through a link.
  EXPECT_NE(
      text.find("\"command\": \"'" + fs::canonical(test_paths::build_dir() + "/core/wendle").string() +
                "' hook claude-permission --socket '" + (home_ / "wendle-hooks.sock").string() + "' --vorn-hook\""),
      std::string::npos)
      << text;
  EXPECT_EQ(call("hooks.status")["result"]["installed"], true);
  EXPECT_EQ(call("hooks.remove")["result"], (Json{{"installed", false}, {"path", settings.string()}}));
  // Removing again is no error and gives the same state.
  EXPECT_EQ(call("hooks.remove")["result"]["installed"], false);

  // The removal may already have deleted the file the install made; removing a missing path is no
  // error here.
  fs::remove(settings);
  fs::create_directories(settings);  // a folder where the file should be
  Json failed = call("hooks.install");
  EXPECT_EQ(failed["error"]["code"], "hook_failed") << failed.dump();
}

}  // namespace
