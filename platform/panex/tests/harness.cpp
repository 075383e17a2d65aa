/*
 * Runs the real panex program for a test, as a background server or as a single command, inside a
 * temporary folder that the constructor builds and the destructor removes. Spawned processes get
 * env_ as their whole environment, so a change made through env() reaches only those started after
 * it. start_server remembers the session, and socket_path derives from it the address that call,
 * result and workspace use, so those come after it. panex() takes its session as an argument and
 * doesn't look at the remembered one. Connection stands apart from Harness: it keeps one socket
 * open and cuts what arrives into lines.
 */
#include "harness.h"
#include "test_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client.h"

namespace panex::testing {

using nlohmann::json;

namespace {

const std::string kPanex = test_paths::build_dir() + "/platform/panex/panex";
const std::string kFixture = test_paths::build_dir() + "/platform/agents/fixture-agent";

std::vector<std::string> env_lines(const std::map<std::string, std::string>& env) {
  std::vector<std::string> lines;
  for (const auto& [name, value] : env) lines.push_back(name + "=" + value);
  return lines;
}

// The pointers aim into `words`, which must stay alive and unchanged until the spawn is done; the
// null at the end is how argv and envp mark theirs.
std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> out;
  for (auto& word : words) out.push_back(word.data());
  out.push_back(nullptr);
  return out;
}

// End of file comes only once all copies of the pipe's write end are closed. A read error ends the
// loop too, with what was gathered so far.
std::string drain(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

}  // namespace

Harness::Harness() {
  char name[] = "/tmp/pxt-XXXXXX";  // short: socket paths have a length limit
  // mkdtemp writes the chosen name over the X's, which is why `name` is a writable array.
  dir_ = mkdtemp(name);
  chmod(dir_.c_str(), 0700);
  for (const char* sub : {"/home", "/config", "/run", "/bin", "/work"}) mkdir((dir_ + sub).c_str(), 0700);
  env_ = {{"HOME", dir_ + "/home"},
          {"XDG_CONFIG_HOME", dir_ + "/config"},
          {"XDG_RUNTIME_DIR", dir_ + "/run"},
          {"PATH", dir_ + "/bin:/usr/local/bin:/usr/bin:/bin"},
          {"SHELL", "/bin/sh"},
          {"LANG", "C.UTF-8"}};
}

Harness::~Harness() {
  // server_ is -1 when no server was started and again once wait_server has collected it, so a
  // test that stopped its server sends no signal to a number that may since belong to another
  // process.
  if (server_ > 0) {
    kill(server_, SIGTERM);
    wait_server();
  }
  // With an error_code, a failed removal doesn't throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

// Session "s" gives <dir>/config/panex/sessions/s/panex.sock; no session gives
// <dir>/config/panex/panex.sock.
std::string Harness::socket_path() const {
  return dir_ + "/config/panex" + (session_ ? "/sessions/" + *session_ : "") + "/panex.sock";
}

void Harness::start_server(const std::optional<std::string>& session) {
  session_ = session;
  std::vector<std::string> words = {kPanex};
  if (session) words.insert(words.end(), {"--session", *session});
  words.push_back("server");
  auto argv = pointers(words);
  auto lines = env_lines(env_);
  auto envp = pointers(lines);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string log = dir_ + "/server.log";
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_EQ(posix_spawn(&server_, kPanex.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // A successful spawn says nothing about the socket, so the server counts as up once pane.list
  // gets a reply. If it never does, the failure shows its stderr from server.log.
  ASSERT_TRUE(eventually([&] {
    return client::exchange(socket_path(), json{{"method", "pane.list"}}, 1000).has_value();
  })) << read_file("server.log");
}

int Harness::wait_server() {
  int status = 0;
  // Clearing server_ keeps the destructor from signalling and waiting a second time.
  if (server_ > 0 && waitpid(server_, &status, 0) == server_) server_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Ran Harness::panex(const std::vector<std::string>& words, const std::optional<std::string>& session) const {
  std::vector<std::string> all = {kPanex};
  if (session) all.insert(all.end(), {"--session", *session});
  all.insert(all.end(), words.begin(), words.end());
  auto argv = pointers(all);
  auto lines = env_lines(env_);
  auto envp = pointers(lines);
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, kPanex.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's own write ends must go, or the drains below would never see end of file.
  close(out[1]);
  close(err[1]);
  Ran run;
  if (spawned == 0) {
    // Both pipes are read at the same time: a child that filled one while the parent waited on the
    // other would block for good.
    std::thread errors([&] { run.err = drain(err[0]); });
    run.out = drain(out[0]);
    errors.join();
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(out[0]);
  close(err[0]);
  return run;
}

json Harness::call(const std::string& method, const json& params) const {
  auto reply = client::exchange(socket_path(), json{{"id", "test"}, {"method", method}, {"params", params}}, 60000);
  // ASSERT macros return without a value, so helpers that return one use EXPECT and carry on.
  EXPECT_TRUE(reply.has_value()) << (reply ? "" : reply.error().message);
  return reply.value_or(json());
}

json Harness::result(const std::string& method, const json& params) const {
  json reply = call(method, params);
  EXPECT_TRUE(reply.contains("result")) << method << ": " << reply.dump();
  return reply.value("result", json());
}

void Harness::agent_named(const std::string& name) const {
  std::filesystem::create_symlink(kFixture, dir_ + "/bin/" + name);
}

std::string Harness::workspace() {
  return result("workspace.create", {{"cwd", dir_ + "/work"}})["root_pane"]["pane_id"];
}

void Harness::write_file(const std::string& name, const std::string& text) const {
  std::ofstream(dir_ + "/" + name) << text;
}

std::string Harness::read_file(const std::string& name) const {
  std::ifstream in(dir_ + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within) {
  auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look, for a condition that came true during the final sleep.
  return done();
}

Connection::Connection(const std::string& socket_path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
}

Connection::~Connection() { close(fd_); }

void Connection::send(const std::string& bytes) {
  // MSG_NOSIGNAL turns a closed peer into a failed expectation instead of a SIGPIPE that ends the
  // test program.
  EXPECT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

std::optional<json> Connection::next(std::chrono::milliseconds within) {
  // One deadline covers the whole line, so bytes that trickle in don't extend it.
  auto deadline = std::chrono::steady_clock::now() + within;
  while (buffer_.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd pfd{fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
    char chunk[4096];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
  size_t nl = buffer_.find('\n');
  std::string line = buffer_.substr(0, nl);
  // What follows the newline stays for later calls: a chunk holding three replies serves three
  // calls without another read.
  buffer_.erase(0, nl + 1);
  return json::parse(line);
}

}  // namespace panex::testing
