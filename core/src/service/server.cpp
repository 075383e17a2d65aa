// Listening on the app socket and serving its connections: one thread per
// connection, one request line after another, one reply line for each.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/clock/clock.h"
#include <fmt/format.h>
#include "common/line_limit.h"
#include "service/server.h"
#include "service/service.h"
#include "service/socket.h"
#include "sockets/sockets.h"
#include "threads/threads.h"
#include "base/utf8/utf8.h"

namespace service {
namespace {

// What `quit` does before it exits: the steps noted, then the files removed.
struct Ending {
  std::mutex lock;
  std::vector<std::function<void()>> steps;
  std::vector<std::string> files;
};

Ending& ending() {
  static auto* end = new Ending;  // never freed: quitting threads may still reach it
  return *end;
}

}  // namespace

// Blocked in every thread and taken by one thread that waits for them: a
// handler would run on whichever thread the signal happens to stop.
std::optional<std::string> catch_signals() {
  sigset_t ending_signals;
  sigemptyset(&ending_signals);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2}) sigaddset(&ending_signals, signal);
  if (int failed = pthread_sigmask(SIG_BLOCK, &ending_signals, nullptr); failed != 0)
    return std::string("can't catch signals: ") + std::strerror(failed);
  threads::spawn([ending_signals] {
    int signal = 0;
    while (sigwait(&ending_signals, &signal) != 0) {
    }
    quit();
  });
  return std::nullopt;
}

namespace {

// At most this many connections are served at once; one more is told so
// and closed, so no client can use up the process's threads. Of them, a
// few stay for callers that show the app's secret, so however many
// agents call, the person's app gets in.
constexpr int kMaxConnections = 256;
constexpr int kKeptForTheApp = 16;

std::string refusal(Failure failure) { return envelope("", std::unexpected(std::move(failure))); }

void refuse(int fd, sockets::Busy why) {
  sockets::write_all(
      fd, refusal(Failure::busy(why == sockets::Busy::too_many
                                    ? "Vorn's service is answering too many connections. Try again in a moment."
                                    : "Vorn's service can't start another connection now. Try again in a moment.")) +
              "\n");
}

}  // namespace

void own_socket_file(std::string path) {
  std::lock_guard<std::mutex> hold(ending().lock);
  ending().files.push_back(std::move(path));
}

void at_quit(std::function<void()> step) {
  std::lock_guard<std::mutex> hold(ending().lock);
  ending().steps.push_back(std::move(step));
}

void quit() {
  std::vector<std::function<void()>> steps;
  {
    std::lock_guard<std::mutex> hold(ending().lock);
    steps = ending().steps;
  }
  for (const auto& step : steps) step();
  {
    std::lock_guard<std::mutex> hold(ending().lock);
    for (const auto& path : ending().files) unlink(path.c_str());
  }
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(0);
}

std::string Service::listen() {
  const auto failed = [](std::string why) {
    std::lock_guard<std::mutex> hold(ending().lock);
    for (const auto& file : ending().files) unlink(file.c_str());
    return why;
  };
  if (already_running()) return failed("another inbox service is already answering");
  auto path = socket_path();
  if (!path) return failed(path.error());
  auto listener = sockets::bind_private(*path);
  if (!listener) return failed(listener.error());
  own_socket_file(*path);
  fmt::print("Listening on {}\n", *path);
  std::fflush(stdout);
  if (cloud_) at_quit([cloud = cloud_] { cloud->on_quit(); });
  sockets::accept_forever(
      listener->get(), {.most = kMaxConnections, .reserve = kKeptForTheApp},
      [service = *this](process::Fd c) mutable { service.serve(std::move(c)); }, refuse);
}

void Service::serve(process::Fd connection) {
  // A request line longer than the limit is refused and its connection closed.
  static const std::string too_long = refusal(Failure::bad_request("That request is longer than 16 MiB."));
  sockets::serve_lines(
      connection.get(), [this](std::string_view line) { return respond(line); }, too_long);
}

}  // namespace service
