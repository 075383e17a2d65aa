/*
 * Sends one JSON request as a line over a Unix stream socket and waits for one line of JSON back.
 * Each call has its own connection, closed on every way out. A failed connection is
 * "server_not_running" and other failures are "io", while an error envelope from the server is
 * returned like any other reply.
 */
#include "client.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace panex::client {

using nlohmann::json;

namespace {

// Closes the socket on each return path. A copy would close the same number twice, so it stays
// where it was made.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::expected<json, Error> exchange(const std::string& socket_path, const json& request,
                                    std::optional<int64_t> timeout_ms) {
  sockaddr_un addr{};
  // The ">=" leaves room for the ending zero byte, which the memcpy below copies too.
  if (socket_path.size() >= sizeof addr.sun_path)
    return std::unexpected(Error{"io", fmt::format("The socket path {} is too long.", socket_path)});
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
  Fd sock{socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (sock.fd < 0 || connect(sock.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return std::unexpected(Error{"server_not_running",
                                 fmt::format("No panex server answers at {}: {}", socket_path, std::strerror(errno))});

  // dump escapes line breaks inside strings, so the only one sent is the one that ends the
  // request. Invalid UTF-8 is replaced, where the default handler would throw.
  std::string line = request.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  for (size_t sent = 0; sent < line.size();) {
    // With MSG_NOSIGNAL a closed connection is an error here instead of a SIGPIPE that ends the
    // process.
    ssize_t n = send(sock.fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(Error{"io", fmt::format("Can't write to panex: {}", std::strerror(errno))});
    sent += static_cast<size_t>(n);
  }

  // Fixed once, so a reply that trickles in can't stretch the wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms.value_or(0));
  std::string reply;
  char buffer[64 * 1024];
  while (reply.find('\n') == std::string::npos) {
    int wait = -1;
    if (timeout_ms) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::unexpected(Error{"io", "panex didn't answer in time."});
      wait = static_cast<int>(left.count());
    }
    pollfd pfd{sock.fd, POLLIN, 0};
    if (poll(&pfd, 1, wait) == 0) continue;
    ssize_t n = recv(sock.fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(Error{"io", fmt::format("Can't read from panex: {}", std::strerror(errno))});
    if (n == 0) break;
    reply.append(buffer, static_cast<size_t>(n));
  }
  // After an early close there may be no line break; then the whole text is tried as the reply.
  reply = reply.substr(0, reply.find('\n'));
  if (reply.empty()) return std::unexpected(Error{"io", "panex closed the connection without answering."});
  try {
    return json::parse(reply);
  } catch (const json::exception& e) {
    return std::unexpected(Error{"io", fmt::format("panex's reply isn't JSON: {}", e.what())});
  }
}

}  // namespace panex::client
