// Listening on the app socket and serving its connections: one thread per
// connection, one request line after another, one reply line for each.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "clock/clock.h"
#include "service/quit.h"
#include "service/service.h"
#include "service/socket.h"
#include "threads/threads.h"
#include "common/utf8.h"

namespace service {
namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
  char byte = 1;
  // Async-signal-safe: the signal thread does the rest.
  [[maybe_unused]] ssize_t n = write(signal_pipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the service as the end of standard input does.
std::optional<std::string> catch_signals() {
  if (pipe2(signal_pipe, O_CLOEXEC) != 0) return std::string("can't catch signals: ") + std::strerror(errno);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGTERM, &action, nullptr) != 0 || sigaction(SIGINT, &action, nullptr) != 0)
    return std::string("can't catch signals: ") + std::strerror(errno);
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

}  // namespace

std::string Service::listen() {
  if (already_running()) return "another inbox service is already answering";
  // Signals are caught before the socket exists, so no one who can
  // connect can still kill the service without its clean-up.
  if (auto failed = catch_signals()) return *failed;
  std::string path = socket_path();
  auto listener = bind_socket(path);
  if (!listener) return listener.error();
  own_socket_file(path);
  for (;;) {
    process::Fd conn(accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (conn.get() < 0) {
      // Out of descriptors or memory: give the system a moment instead of spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        clocks::real().sleep(std::chrono::milliseconds(10));
      continue;
    }
    if (!same_user(conn.get())) continue;
    threads::spawn([service = *this, c = std::make_shared<process::Fd>(std::move(conn))]() mutable {
      service.serve(std::move(*c));
    });
  }
}

void Service::serve(process::Fd connection) {
  std::string buffer;
  size_t start = 0;  // where the next line begins in `buffer`
  char chunk[8192];
  bool ended = false;
  for (;;) {
    size_t nl = buffer.find('\n', start);
    if (nl == std::string::npos) {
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
    std::string_view line(buffer.data() + start, nl + 1 - start);
    start = nl + 1;
    if (!utf8::valid(line)) return;
    if (utf8::trim(line).empty()) continue;
    if (!write_all(connection.get(), respond(line) + "\n")) return;
  }
}

}  // namespace service
