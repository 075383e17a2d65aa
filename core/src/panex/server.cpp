/*
 * Writes the config of the service's own pane server and takes that server through start, reload
 * and stop. ensure_up writes the config first, then asks whether a server answers, and either
 * reloads it or starts one. Starting and stopping both poll that same question every 100 ms on the
 * given clock until it settles or their time is up. No running state is remembered here: the probe
 * keeps only a socket path and a connection.
 */
#include "panex/server.h"

#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "base/files/files.h"
#include "common/profile.h"
#include "base/utf8/utf8.h"
#include "panex/socket.h"

namespace panex {
namespace {

constexpr auto kStartWithin = std::chrono::seconds(10);
constexpr auto kStopWithin = std::chrono::seconds(5);
constexpr auto kPoll = std::chrono::milliseconds(100);

// The config we write is 23 short lines; a longer file is written again.
constexpr std::size_t kMostConfigBytes = 64 << 10;

// Writes the text to a sibling file and renames it over the old one, so a reader finds either the
// old text or the whole new one. For "panex.toml" the sibling is "panex.toml.new", in the same
// folder, which keeps the rename within one folder.
std::expected<void, Error> replace_file(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(Error::io(ec.message()));
  auto fresh = path;
  fresh.replace_extension("toml.new");
  {
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(Error::io_errno(errno));
    out << text;
    // Closing before the test flushes the buffered text, so a write that fails only at the flush
    // is still noticed and the old file stays.
    out.close();
    if (!out) return std::unexpected(Error::io_errno(errno));
  }
  std::filesystem::rename(fresh, path, ec);
  if (ec) return std::unexpected(Error::io(ec.message()));
  return {};
}

// The check's messages: every line after its first, joined by "; ".
std::string check_messages(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::string joined;
  // Output of "bad", "a" and "b" on three lines gives "a; b"; a single line gives an empty string.
  for (size_t i = 1; i < lines.size(); ++i) joined += (i > 1 ? "; " : "") + lines[i];
  return joined;
}

// How the system tells a child's end: "exit status: 1", "signal: 9 (KILL)".
std::string describe(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status: {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return fmt::format("signal: {} ({})", WTERMSIG(status), sigabbrev_np(WTERMSIG(status)));
  return fmt::format("wait status: {}", status);
}

// The child's end, once it has ended.
std::optional<std::string> ended(const process::Child& child) {
  int status = 0;
  // With WNOHANG a child still running gives 0 at once. A match also collects the child, so its
  // pid must not be waited for or signalled afterwards.
  if (waitpid(child.pid, &status, WNOHANG) == child.pid) return describe(status);
  return std::nullopt;
}

// The negative pid signals the whole process group, which reaches the server's own children too.
// This relies on spawn having put the child in a group of its own. The wait then collects the
// child so that it doesn't stay a zombie.
void kill_and_collect(const process::Child& child) {
  ::kill(-child.pid, SIGKILL);
  int status = 0;
  waitpid(child.pid, &status, 0);
}

// The server outlives the call; a thread of its own collects its exit.
void collect_later(const process::Child& child) {
  // The thread is detached because the server may run far longer than start does, and it copies
  // the pid because the Child belongs to the caller.
  std::thread([pid = child.pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::expected<void, Error> run_verb(const Flocket& f, std::vector<std::string> args) {
  auto out = f.run(args);
  if (!out) return std::unexpected(out.error());
  return {};
}

}  // namespace

Owned Owned::vorn(std::filesystem::path config_path, const env::Env& env) {
  Owned o;
  o.session_name = "vorn" + profile::suffix(env);
  o.config_path = std::move(config_path);
  o.env = &env;
  return o;
}

namespace server {

std::string config_text(uint16_t columns, uint16_t rows) {
  // Sizes are raised to at least 1, so 0 columns and 40 rows are written as 1 and 40. Any change
  // to this text makes write_config see a difference and rewrite the file.
  return fmt::format(
      "# Written by Vorn. Changes here are overwritten.\n"
      "onboarding = false\n"
      "\n"
      "[update]\n"
      "version_check = false\n"
      "manifest_check = false\n"
      "\n"
      "[server]\n"
      "headless_cols = {}\n"
      "headless_rows = {}\n"
      "\n"
      "[ui]\n"
      "sidebar_start_collapsed = true\n"
      "sidebar_collapsed_mode = \"hidden\"\n"
      "hide_tab_bar_when_single_tab = true\n"
      "pane_outer_borders = false\n"
      "pane_borders = \"off\"\n"
      "pane_scrollbars = false\n"
      "pane_gaps = false\n"
      "mouse_capture = false\n"
      "\n"
      "[keys]\n"
      "prefix = \"ctrl+alt+b\"\n",
      std::max<uint16_t>(columns, 1), std::max<uint16_t>(rows, 1));
}

// Builds a probe for this one question, so its connection isn't kept for the next.
bool answers(const Flocket& f) { return Probe(f).answers(); }

// The path is worked out from the member, not from the moved-from parameter, so flocket_ must stay
// declared before socket_.
Probe::Probe(Flocket f) : flocket_(std::move(f)), socket_(flocket_.socket_path()) {}

bool Probe::answers() {
  // Over the socket where its file is there, so the keeper's probe starts no program.
  std::error_code ec;
  if (socket_ && std::filesystem::is_socket(*socket_, ec)) {
    // The client is made at the first ask that finds the socket file and is reused by later ones.
    if (!kept_) kept_ = socket::Client::kept(*socket_, time_limit({}));
    if (kept_->call("probe", "agent.list", nlohmann::json::object())) return true;
  }
  // Reached when there is no socket file or the call over it failed, so a socket failure alone
  // doesn't count as no answer.
  return flocket_.run({"agent", "list"}).has_value();
}

std::expected<bool, Error> write_config(const Flocket& f, uint16_t columns, uint16_t rows) {
  if (!f.config_path) return std::unexpected(Error::failed("this pane server has no config file of Vorn's"));
  const auto& path = *f.config_path;
  auto text = config_text(columns, rows);
  if (files::read(path, kMostConfigBytes, files::Links::follow) == text) return false;
  if (auto written = replace_file(path, text); !written) return std::unexpected(written.error());
  // Goes through output instead of run because the check's messages are read from standard output,
  // and run gives only the standard error text when the exit isn't zero.
  auto check = f.command();
  check.args.insert(check.args.end(), {"config", "check"});
  check.timeout = time_limit({});
  auto done = output(check);
  if (!done) return std::unexpected(done.error());
  if (done->success()) return true;
  return std::unexpected(Error::failed("panex can't read Vorn's config: " + check_messages(utf8::lossy(done->out))));
}

std::expected<void, Error> start(const Flocket& f, clocks::Clock& clock) {
  auto command = f.command();
  command.args.push_back("server");
  auto child = panex::spawn(command, process::Streams{});
  if (!child) return std::unexpected(child.error());
  auto deadline = clock.now() + kStartWithin;
  for (;;) {
    // Tested before asking, so once the 10 seconds are up the child is killed instead of being
    // left half started.
    if (clock.now() >= deadline) {
      kill_and_collect(*child);
      return std::unexpected(
          Error::failed(fmt::format("Vorn's panex didn't answer within {} seconds", kStartWithin.count())));
    }
    if (answers(f)) {
      // The server goes on running after this return, and its exit still has to be collected by
      // someone.
      collect_later(*child);
      return {};
    }
    // Returning here matters: ended has already collected the child, so another round must not
    // kill or wait for that pid.
    if (auto end = ended(*child))
      return std::unexpected(Error::failed("Vorn's panex exited as it started (" + *end + ")"));
    clock.sleep(kPoll);
  }
}

std::expected<void, Error> stop(const Flocket& f, clocks::Clock& clock) {
  auto told = run_verb(f, {"server", "stop"});
  if (!told) {
    // A failed stop still counts as success when nothing answers, since the server is then already
    // gone.
    if (answers(f)) return std::unexpected(told.error());
    return {};
  }
  auto first = clock.now();
  for (;;) {
    // Asked before the time is checked, so a server that went away during the last sleep counts as
    // stopped.
    if (!answers(f)) return {};
    if (clock.now() - first >= kStopWithin)
      return std::unexpected(Error::failed(
          fmt::format("Vorn's panex was still running {} seconds after being told to stop", kStopWithin.count())));
    clock.sleep(kPoll);
  }
}

std::expected<void, Error> resize(const Flocket& f, uint16_t columns, uint16_t rows) {
  auto changed = write_config(f, columns, rows);
  if (!changed) return std::unexpected(changed.error());
  // An unchanged config skips the probe altogether. When no server answers, the new size just
  // stays in the file, and none is started here.
  if (*changed && answers(f)) return run_verb(f, {"server", "reload-config"});
  return {};
}

std::expected<bool, Error> ensure_up(const Flocket& f, uint16_t columns, uint16_t rows, clocks::Clock& clock) {
  if (auto written = write_config(f, columns, rows); !written) return std::unexpected(written.error());
  if (answers(f)) {
    // Reloads even when the file didn't change, unlike resize, because the running server may have
    // read an earlier text.
    if (auto reloaded = run_verb(f, {"server", "reload-config"}); !reloaded) return std::unexpected(reloaded.error());
    return false;
  }
  if (auto started = start(f, clock); !started) return std::unexpected(started.error());
  return true;
}

}  // namespace server
}  // namespace panex
