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

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// At most this many connections are served at once; one more is told so
// and closed, so no client can use up the process's threads.
constexpr int kMaxConnections = 256;

void refuse(int fd, Failure failure) { write_all(fd, envelope("", std::unexpected(std::move(failure))) + "\n"); }

// A request line longer than the limit is refused and its connection closed.
void refuse_long_line(int fd) { refuse(fd, Failure::bad_request("That request is longer than 16 MiB.")); }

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
  auto listener = bind_socket(*path);
  if (!listener) return listener.error();
  own_socket_file(*path);
  if (cloud_) at_quit([cloud = cloud_] { cloud->on_quit(); });
  auto live = std::make_shared<std::atomic<int>>(0);
  for (;;) {
    process::Fd conn(accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (conn.get() < 0) {
      // Out of descriptors or memory: give the system a moment instead of spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        clocks::real().sleep(std::chrono::milliseconds(10));
      continue;
    }
    if (!same_user(conn.get())) continue;
    if (live->fetch_add(1) >= kMaxConnections) {
      live->fetch_sub(1);
      refuse(conn.get(), Failure::busy("Vorn's service is answering too many connections. Try again in a moment."));
      continue;
    }
    auto c = std::make_shared<process::Fd>(std::move(conn));
    bool started = threads::try_spawn([service = *this, c, live]() mutable {
      service.serve(std::move(*c));
      live->fetch_sub(1);
    });
    if (!started) {
      live->fetch_sub(1);
      refuse(c->get(), Failure::busy("Vorn's service can't start another connection now. Try again in a moment."));
    }
  }
}

void Service::serve(process::Fd connection) {
  std::string buffer;
  size_t start = 0;    // where the next line begins in `buffer`
  size_t scanned = 0;  // bytes from `start` already searched for a line feed
  char chunk[8192];
  bool ended = false;
  for (;;) {
    size_t nl = buffer.find('\n', start + scanned);
    if (nl == std::string::npos) {
      scanned = buffer.size() - start;
      if (scanned > line_limit::kMaxLine) return refuse_long_line(connection.get());
      if (ended) {
        if (start == buffer.size()) return;
        nl = buffer.size() - 1;  // a last line without its line feed
      } else {
        buffer.erase(0, start);
        start = 0;
        ssize_t n = recv(connection.get(), chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        if (n == 0) ended = true;
        buffer.append(chunk, static_cast<size_t>(std::max<ssize_t>(n, 0)));
        continue;
      }
    }
    if (nl + 1 - start > line_limit::kMaxLine) return refuse_long_line(connection.get());
    std::string_view line(buffer.data() + start, nl + 1 - start);
    start = nl + 1;
    scanned = 0;
    if (!utf8::valid(line)) return;
    if (utf8::trim(line).empty()) continue;
    if (!write_all(connection.get(), respond(line) + "\n")) return;
  }
}

}  // namespace service
