/*
 * Sends the agent's state as one line of JSON over a new Unix socket connection for each call,
 * then waits for a reply before closing it.
 */
#include "report.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace fixture {

bool report_state(const std::string& source, const std::string& kind, const std::string& state) {
  const char* socket_path = std::getenv("PANEX_SOCKET");
  const char* pane = std::getenv("PANEX_PANE_ID");
  if (socket_path == nullptr || pane == nullptr) return false;

  // Sequence numbers must grow from one report to the next, also within a millisecond.
  static uint64_t last = 0;
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                 .count();
  // Two reports in millisecond 1000 get 1000 and 1001; a clock set back also continues from the
  // last number.
  last = std::max<uint64_t>(static_cast<uint64_t>(now), last + 1);

  nlohmann::json request = {
      {"id", "fixture:report"},
      {"method", "pane.report_agent"},
      {"params", {{"agent", kind}, {"pane_id", pane}, {"seq", last}, {"source", source}, {"state", state}}}};
  std::string line = request.dump() + "\n";

  sockaddr_un addr{};
  // A path that fills sun_path is refused, since strcpy also needs room for the terminating null.
  if (std::strlen(socket_path) >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket_path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE.
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  char reply[4096];
  pollfd pfd{fd, POLLIN, 0};
  // Waits at most two seconds; any bytes count as an answer, and their content isn't examined.
  ok = ok && poll(&pfd, 1, 2000) == 1 && recv(fd, reply, sizeof reply, 0) > 0;
  close(fd);
  return ok;
}

}  // namespace fixture
