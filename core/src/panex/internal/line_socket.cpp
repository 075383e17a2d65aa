/*
 * Carries line-feed-ended text over a Unix stream socket, using blocking calls that time limits
 * set on the socket can cut short. The send limit goes on before connecting, writing adds the line
 * feed and loops until every byte is out, and reading hands out one line at a time from a buffer
 * that lasts between calls. Failures come back as a Fault holding errno, with 0 kept for text that
 * isn't UTF-8. Each object owns its descriptor, and a move leaves -1 behind so that it is closed
 * once.
 */
#include "panex/internal/line_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/line_limit.h"
#include "base/utf8/utf8.h"

namespace panex::socket {
namespace {

constexpr size_t kBuffer = 8192;

timeval as_timeval(std::chrono::milliseconds limit) {
  // Split because tv_usec has to stay below one million: 1500 ms becomes 1 second and 500000
  // microseconds.
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
  return timeval{static_cast<time_t>(us / 1'000'000), static_cast<suseconds_t>(us % 1'000'000)};
}

std::unexpected<LineSocket::Fault> fault(int error) { return std::unexpected(LineSocket::Fault{error}); }

}  // namespace

// An expired send or receive limit on a socket shows up as EAGAIN or EWOULDBLOCK.
bool LineSocket::Fault::timed_out() const { return error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT; }

std::string LineSocket::Fault::text() const {
  return error == 0 ? "stream did not contain valid UTF-8" : std::strerror(error);
}

std::expected<LineSocket, LineSocket::Fault> LineSocket::connect(const std::filesystem::path& path,
                                                                 std::chrono::milliseconds send_limit) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& name = path.native();
  // The path needs room for its ending zero byte, so a name exactly as long as sun_path is refused
  // too.
  if (name.size() >= sizeof address.sun_path) return fault(ENAMETOOLONG);
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fault(errno);
  // From here the object owns fd, so the early returns below close it.
  LineSocket s(fd);
  timeval tv = as_timeval(send_limit);
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return fault(errno);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fault(errno);
  return s;
}

LineSocket::LineSocket(LineSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)), scanned_(other.scanned_) {}

LineSocket& LineSocket::operator=(LineSocket&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    scanned_ = other.scanned_;
  }
  return *this;
}

LineSocket::~LineSocket() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, LineSocket::Fault> LineSocket::set_read_limit(std::optional<std::chrono::milliseconds> limit) {
  timeval tv = limit ? as_timeval(*limit) : timeval{0, 0};
  if (limit && tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;  // zero would mean "no limit"
  if (setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return fault(errno);
  return {};
}

std::expected<void, LineSocket::Fault> LineSocket::write_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  size_t sent = 0;
  while (sent < line.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE, which
    // would end the process by default. A partial send goes on from `sent`.
    ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fault(errno);
    sent += static_cast<size_t>(n);
  }
  return {};
}

std::expected<std::string, LineSocket::Fault> LineSocket::read_line() {
  for (;;) {
    auto end = buffer_.find('\n', scanned_);
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end + 1);
      buffer_.erase(0, end + 1);
      scanned_ = 0;
      // The bad line has already left the buffer, so the next call goes on with the line after it.
      if (!utf8::valid(line)) return fault(0);
      return line;
    }
    // The next search starts here, so a long line that arrives in pieces isn't scanned from its
    // start each time.
    scanned_ = buffer_.size();
    if (scanned_ > line_limit::kMaxLine) return fault(EMSGSIZE);
    char chunk[kBuffer];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fault(errno);
    if (n == 0) {
      std::string rest = std::exchange(buffer_, {});
      scanned_ = 0;
      if (!utf8::valid(rest)) return fault(0);
      return rest;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace panex::socket
