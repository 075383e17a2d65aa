// The descriptors the server's loop waits on, kept in one epoll set that
// changes only when one comes, goes or wants something else (a pane with
// bytes to write), instead of a poll set built and scanned whole every
// round: with 200 panes that cost more than the round's own work. Each
// descriptor carries a token the loop tells it by.
#pragma once

#include <cstdint>
#include <expected>
#include <unordered_map>
#include <vector>

namespace panex {

class Interest {
 public:
  Interest();
  ~Interest();
  Interest(const Interest&) = delete;
  Interest& operator=(const Interest&) = delete;

  // Waits for `events` (EPOLLIN, EPOLLOUT or none: a hang-up and an error
  // come whatever is asked) on `fd`; the set is changed only when that is
  // new.
  void want(int fd, uint64_t token, uint32_t events);
  // Before `fd` is closed, or once it was closed elsewhere.
  void forget(int fd);

  struct Ready {
    uint64_t token;
    uint32_t events;
  };
  // What is ready within `timeout_ms` (none on a signal); the errno when
  // waiting fails.
  std::expected<std::vector<Ready>, int> wait(int timeout_ms);

 private:
  struct Wanted {
    uint64_t token;
    uint32_t events;
  };
  int epoll_;
  std::unordered_map<int, Wanted> wanted_;
};

}  // namespace panex
