// A loopback HTTP stand-in for downloads: answers each connection, in
// order, with the next canned response (raw bytes), on a thread of its own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace VornKitTest {

// A listening socket on a free loopback port, which is written to `port`.
inline int listenOnLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind picks a free one. That is why getsockname has to come after
  // bind: it reads back the port chosen.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, 8);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

class LoopbackHttp {
 public:
  explicit LoopbackHttp(std::vector<std::string> responses) : responses_(std::move(responses)) {
    // The socket listens before the thread starts, so a client may connect as soon as the
    // constructor returns.
    fd_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackHttp() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // The shutdown above wakes an accept still waiting for a connection that didn't come; serve()
    // then returns and the join can finish.
    thread_.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int served() const { return served_; }
  std::vector<std::string> requests() const { return requests_; }

  static std::string ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }

 private:
  void serve() {
    for (const auto& response : responses_) {
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      // Reads to the blank line that ends the request head, which may arrive in several pieces. A
      // client that leaves early ends the loop too.
      while (request.find("\r\n\r\n") == std::string::npos) {
        auto got = ::read(client, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      // Recorded before the response goes out, while the served count rises after the connection
      // is closed.
      requests_.push_back(request);
      for (std::size_t sent = 0; sent < response.size();) {
        // May take part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has gone
        // into an error return instead of a SIGPIPE.
        auto wrote = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) break;
        sent += static_cast<std::size_t>(wrote);
      }
      ::close(client);
      ++served_;
    }
  }

  std::vector<std::string> responses_;
  std::vector<std::string> requests_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> served_{0};
  std::thread thread_;
};

}  // namespace VornKitTest
