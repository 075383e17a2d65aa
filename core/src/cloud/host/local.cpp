// The bridge to the local service: one connection, one request line and
// one reply line per request; the line is written by `ask` and the reply
// read by `reply`, so requests asked together are served at once.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/json/read.h"
#include "base/json/write.h"
#include "cloud/host/host.h"
#include "common/failure_code.h"
#include "process/process.h"
#include "sockets/sockets.h"

namespace cloud::host {

using Json = nlohmann::json;

namespace {

constexpr size_t kBuffer = 8192;

room::CallError busy(std::string_view why) {
  return {std::string(failure_code::busy), "Vorn on Di duver isn't answering (" + std::string(why) + ")."};
}

std::expected<process::Fd, std::string> connect_local(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return std::unexpected(std::strerror(ENAMETOOLONG));
  std::memcpy(address.sun_path, path.data(), path.size());
  process::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return std::unexpected(std::strerror(errno));
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return std::unexpected(std::strerror(errno));
  return fd;
}

// Up to and including the first line feed, or to the end of the stream.
std::expected<std::string, std::string> read_line(int fd, std::chrono::milliseconds limit) {
  std::string line;
  char buffer[kBuffer];
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return std::unexpected("no reply in time");
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(std::min<int64_t>(left, INT32_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return std::unexpected(std::strerror(errno));
    if (ready == 0) continue;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::strerror(errno));
    if (n == 0) return line;
    const char* end = static_cast<const char*>(std::memchr(buffer, '\n', size_t(n)));
    line.append(buffer, end != nullptr ? size_t(end - buffer + 1) : size_t(n));
    if (end != nullptr) return line;
    if (line.size() > most_reply) return std::unexpected("its reply is too long");
  }
}

}  // namespace

HostCore::Asked HostCore::ask(std::string_view method, const Json& params) {
  auto connection = connect_local(socket);
  if (!connection) return std::unexpected(busy(connection.error()));
  // Only the service of our own user is told the secret.
  if (!sockets::same_user(connection->get())) return std::unexpected(busy("it runs as another user"));
  Json request{{"id", "h"}, {"method", method}, {"params", params}, {"secret", secret}};
  if (!sockets::write_all(connection->get(), json::wire(request) + "\n")) {
    return std::unexpected(busy(std::strerror(errno != 0 ? errno : EPIPE)));
  }
  return std::move(*connection);
}

room::CallResult HostCore::reply(Asked asked) {
  if (!asked) return std::unexpected(std::move(asked.error()));
  auto line = read_line(asked->get(), local_limit_);
  if (!line) return std::unexpected(busy(line.error()));
  auto reply = json::parse(*line, json::Duplicates::last_wins);
  if (!reply) return std::unexpected(room::CallError{std::string(failure_code::busy), reply.error()});
  if (reply->is_object()) {
    if (auto error = reply->find("error"); error != reply->end()) {
      auto text = [&](const char* key) -> std::optional<std::string> {
        if (!error->is_object()) return std::nullopt;
        auto it = error->find(key);
        return it != error->end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
      };
      return std::unexpected(
          room::CallError{text("code").value_or(std::string(failure_code::refused)), text("message").value_or("")});
    }
    if (auto result = reply->find("result"); result != reply->end()) return *result;
  }
  return Json(nullptr);
}

room::CallResult HostCore::local(std::string_view method, const Json& params) { return reply(ask(method, params)); }

}  // namespace cloud::host
