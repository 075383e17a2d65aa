#include "service/socket.h"

#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/socket_path.h"
#include "common/profile.h"
#include "common/utf8.h"

namespace service {
namespace {

std::optional<sockaddr_un> address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path || path.find('\0') != std::string::npos) return std::nullopt;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return addr;
}

}  // namespace

std::expected<std::string, std::string> socket_path() { return socket_path::app(); }

bool already_running() {
  auto path = socket_path();
  if (!path) return false;
  auto addr = address(*path);
  if (!addr) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0;
  close(fd);
  return answered;
}

}  // namespace service
