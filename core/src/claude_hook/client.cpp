// `wendle hook`, run by Claude Code for each permission request. Any
// failure prints nothing and Claude Code shows its own dialog.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "claude_hook/wait.h"
#include "base/utf8/utf8.h"
#include "sockets/sockets.h"
#include "text/text.h"

namespace claude_hook::wait {
namespace {

constexpr std::size_t kMax = 1'048'576;
// The service answers within Claude Code's own limit for the hook (600 s);
// past this the service is taken to be stuck and Claude Code asks itself.
constexpr int kDecisionLimitMs = 610'000;

// Up to `kMax` bytes of the descriptor, up to the first line end when
// `one_line`; none on a read error or when nothing comes for `limit_ms`
// (-1: no limit).
std::optional<std::string> read_up_to(int fd, bool one_line, int limit_ms = -1) {
  std::string out;
  char chunk[8192];
  while (out.size() < kMax) {
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    const int polled = poll(&ready, 1, limit_ms);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) return std::nullopt;
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, kMax - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    const std::string_view got(chunk, static_cast<std::size_t>(n));
    if (auto end = got.find('\n'); one_line && end != std::string_view::npos) return out.append(got.substr(0, end + 1));
    out.append(got);
  }
  return out;
}

}  // namespace

void client(const std::string& socket) {
  auto connection = sockets::connect_to(socket);
  if (!connection) return;
  auto input = read_up_to(STDIN_FILENO, false);
  if (!input || !utf8::valid(*input)) return;
  std::vector<std::string> pieces;
  for (std::string_view piece : text::lines(*input)) pieces.emplace_back(text::trim(piece));
  if (!sockets::write_all(connection->get(), text::join(pieces, " ") + "\n")) return;
  auto decision = read_up_to(connection->get(), true, kDecisionLimitMs);
  if (!decision || text::trim(*decision).empty()) return;
  for (std::string_view rest = *decision; !rest.empty();) {
    const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace claude_hook::wait
