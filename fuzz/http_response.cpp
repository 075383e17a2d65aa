// What a web service may answer: the input is the whole response (status
// line, headers, a body plain or chunked), served on a loopback port to
// the HTTP client, read once whole and twice piece by piece into a sink
// over one kept connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "base/http/http.h"

namespace {

// The response every connection gets, until the next input.
std::mutex answer_lock;
std::string answer;

void serve(int listener) {
  for (;;) {
    const int c = ::accept(listener, nullptr, nullptr);
    if (c < 0) continue;
    // The request up to its blank line; the client sends no body here.
    std::string request;
    char chunk[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < (1 << 16)) {
      const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      request.append(chunk, static_cast<std::size_t>(n));
    }
    std::string bytes;
    {
      std::lock_guard hold(answer_lock);
      bytes = answer;
    }
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(c, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(c, SHUT_WR);
    while (::recv(c, chunk, sizeof chunk, 0) > 0) {
    }
    ::close(c);
  }
}

std::string url() {
  static const std::string made = [] {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length) != 0)
      __builtin_trap();
    std::thread(serve, listener).detach();
    return "http://127.0.0.1:" + std::to_string(ntohs(at.sin_port)) + "/v1/x";
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::lock_guard hold(answer_lock);
    answer.assign(reinterpret_cast<const char*>(data), size);
  }
  const http::Options options{.limit = std::chrono::seconds(2), .most_bytes = 1 << 16};
  (void)http::send({.method = "GET", .url = url()}, options);
  std::size_t got = 0;
  const http::Sink sink = [&](std::string_view piece, std::optional<std::uint64_t>) {
    got += piece.size();
    return got < (1 << 20);
  };
  // Twice over one kept connection: whether the first leaves it open
  // rests on what the response said.
  http::Connection connection;
  for (int k = 0; k < 2; ++k) (void)connection.stream({.method = "GET", .url = url()}, options, nullptr, &sink);
  return 0;
}
