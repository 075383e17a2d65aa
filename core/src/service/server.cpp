// Listening on the app socket and serving its connections: one thread per
// connection, one request line after another, one reply line for each.
#include <fcntl.h>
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

#include "clock/clock.h"
#include "common/line_limit.h"
#include "service/server.h"
#include "service/service.h"
#include "service/socket.h"
#include "sockets/sockets.h"
#include "threads/threads.h"
#include "common/utf8.h"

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

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
  char byte = 1;
  // Async-signal-safe: the signal thread does the rest.
  [[maybe_unused]] ssize_t n = write(signal_pipe[1], &byte, 1);
}

// SIGTERM, SIGINT, SIGHUP and SIGQUIT end the service as the end of
// standard input does, so the socket files never outlive it.
std::optional<std::string> catch_signals() {
  if (pipe2(signal_pipe, O_CLOEXEC) != 0) return std::string("can't catch signals: ") + std::strerror(errno);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
    if (sigaction(signal, &action, nullptr) != 0) return std::string("can't catch signals: ") + std::strerror(errno);
  threads::spawn([] {
    char byte;
    while (read(signal_pipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    quit();
  });
  return std::nullopt;
}

// At most this many connections are served at once; one more is told so
// and closed, so no client can use up the process's threads.
constexpr int kMaxConnections = 256;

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
  if (already_running()) return "another inbox service is already answering";
  // Signals are caught before the socket exists, so no one who can
  // connect can still kill the service without its clean-up.
  if (auto failed = catch_signals()) return *failed;
  auto path = socket_path();
  if (!path) return path.error();
  auto listener = sockets::bind_private(*path);
  if (!listener) return listener.error();
  own_socket_file(*path);
  if (cloud_) at_quit([cloud = cloud_] { cloud->on_quit(); });
  sockets::accept_forever(
      listener->get(), kMaxConnections, [service = *this](process::Fd c) mutable { service.serve(std::move(c)); },
      refuse);
}

void Service::serve(process::Fd connection) {
  // A request line longer than the limit is refused and its connection closed.
  static const std::string too_long = refusal(Failure::bad_request("That request is longer than 16 MiB."));
  sockets::serve_lines(
      connection.get(), [this](std::string_view line) { return respond(line); }, too_long);
}

}  // namespace service
