#include "interest.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>

namespace panex {

namespace {
constexpr int kMostAtOnce = 512;  // the rest come on the next round
}  // namespace

Interest::Interest() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {}

Interest::~Interest() {
  if (epoll_ >= 0) close(epoll_);
}

void Interest::want(int fd, uint64_t token, uint32_t events) {
  auto it = wanted_.find(fd);
  if (it != wanted_.end() && it->second.token == token && it->second.events == events) return;
  epoll_event event{};
  event.events = events;
  event.data.u64 = token;
  const bool known = it != wanted_.end();
  if (epoll_ctl(epoll_, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event) != 0) {
    // The set knew it otherwise: a descriptor closed and its number taken
    // again, or one never seen.
    const int op = errno == ENOENT ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    if (epoll_ctl(epoll_, op, fd, &event) != 0) {
      wanted_.erase(fd);
      return;
    }
  }
  wanted_[fd] = Wanted{token, events};
}

void Interest::forget(int fd) {
  if (wanted_.erase(fd) == 0) return;
  epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);  // gone already when it was closed
}

std::expected<std::vector<Interest::Ready>, int> Interest::wait(int timeout_ms) {
  epoll_event events[kMostAtOnce];
  const int n = epoll_wait(epoll_, events, kMostAtOnce, timeout_ms);
  if (n < 0 && errno == EINTR) return std::vector<Ready>{};
  if (n < 0) return std::unexpected(errno);
  std::vector<Ready> ready;
  ready.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ready.push_back(Ready{events[i].data.u64, events[i].events});
  return ready;
}

}  // namespace panex
