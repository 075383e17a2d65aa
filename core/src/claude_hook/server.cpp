// The hook socket's server: one request per connection, waiting in the
// pending table until the person answers, the client leaves, the agent
// goes or the time is up.
#include <fmt/format.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "claude_hook/wait.h"
#include "elsewhere/elsewhere.h"
#include "sockets/sockets.h"
#include "threads/threads.h"

namespace claude_hook::wait {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMaxRequest = 1'048'576;
constexpr auto kPoll = 300ms;
// Before this the outside-agent watcher may not have seen the agent again.
constexpr auto kTrustTheWatcherAfter = 2s;
// The time limit of Claude Code's hook entry.
constexpr std::uint64_t kLimitSecs = 600;
// Each waits for a person; a few hundred agents at most.
constexpr int kMaxWaiting = 256;

// The first line, through an 8 KiB buffer, of at most the first MiB.
std::expected<std::string, std::string> read_line(int fd) {
  std::string line;
  char chunk[8192];
  while (line.size() < kMaxRequest) {
    if (!sockets::readable(fd)) return std::unexpected("the hook client sent nothing");
    const ssize_t n = recv(fd, chunk, std::min(sizeof chunk, kMaxRequest - line.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::strerror(errno));
    if (n == 0) break;
    const std::string_view got(chunk, static_cast<std::size_t>(n));
    if (auto end = got.find('\n'); end != std::string_view::npos) return line.append(got.substr(0, end + 1));
    line.append(got);
  }
  return line;
}

std::expected<void, std::string> reply(int fd, std::optional<bool> deny) {
  const std::string line = deny ? output(*deny ? Decision::deny : Decision::allow) + "\n" : "\n";
  if (!sockets::write_all(fd, line)) return std::unexpected("the hook client left before its reply");
  return {};
}

// The decision on a ready channel; none when its sender went without one.
std::optional<bool> taken(std::future<bool>& decision) {
  try {
    return decision.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

// `start` is when the request came: Claude Code's limit runs from then.
std::optional<bool> wait_for(int fd, const std::string& pane, Held& held, std::uint64_t limit_secs,
                             clocks::Clock& clock, clocks::Steady start) {
  const auto deadline = start + std::chrono::seconds(limit_secs > 10 ? limit_secs - 10 : 0);
  for (;;) {
    if (held.decision.wait_for(kPoll) == std::future_status::ready) return taken(held.decision);
    char byte = 0;
    if (recv(fd, &byte, 1, MSG_DONTWAIT) == 0) return std::nullopt;  // the client hung up
    const auto now = clock.now();
    if (now >= deadline) return std::nullopt;
    if (now - start > kTrustTheWatcherAfter && !elsewhere::lookup(pane)) return std::nullopt;
  }
}

// The entry shows what waits in the hook for the agent now, rated before
// the inbox lock is taken to store it.
void store_question(locks::Named<inbox::Inbox>& inbox, const std::string& pane) {
  const inbox::Key key{panex::Origin::Elsewhere, pane};
  auto waiting = inbox::rated_outside(inbox, key, question(pane));
  inbox.with([&](inbox::Inbox& in) { in.set_question(key.origin, key.pane_id, std::move(waiting)); });
}

}  // namespace

std::expected<void, std::string> one(int connection, locks::Named<inbox::Inbox>& inbox, std::uint64_t limit_secs,
                                     clocks::Clock& clock) {
  auto line = read_line(connection);
  if (!line) return std::unexpected(line.error());
  const auto start = clock.now();
  auto input = hook_input(*line);
  if (!input) return reply(connection, std::nullopt);
  auto pane = elsewhere::pane_for_session(input->session_id);
  if (!pane) return reply(connection, std::nullopt);

  Held held = hold(*pane, question_for(*input));
  store_question(inbox, *pane);
  auto deny = wait_for(connection, *pane, held, limit_secs, clock, start);
  drop(*pane, held.serial);
  // An answer may have come while the wait was ending.
  if (!deny && held.decision.valid() && held.decision.wait_for(0s) == std::future_status::ready)
    deny = taken(held.decision);
  // Without a decision the entry shows what still waits: a newer request's
  // question, else none.
  if (!deny) store_question(inbox, *pane);
  return reply(connection, deny);
}

void serve(locks::Shared<inbox::Inbox> inbox, const std::function<void(std::string)>& bound) {
  auto path = socket_path();
  std::expected<process::Fd, std::string> listener = std::unexpected(path ? std::string() : path.error());
  if (path) listener = sockets::bind_private(*path);
  if (!listener) {
    fmt::print(stderr, "Claude Code's hook can't reach Vorn: {}\n", listener.error());
    return;
  }
  if (bound) bound(*path);
  auto fd = std::make_shared<process::Fd>(std::move(*listener));
  threads::spawn([fd, inbox] {
    sockets::accept_forever(
        fd->get(), {.most = kMaxWaiting}, [inbox](process::Fd c) { (void)one(c.get(), *inbox, kLimitSecs); },
        [](int c, sockets::Busy) { sockets::write_all(c, "\n"); });
  });
}

}  // namespace claude_hook::wait
