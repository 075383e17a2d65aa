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

#include "common/private_dir.h"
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

std::string system_error(std::string_view what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

}  // namespace

std::string socket_path() {
  const char* own = std::getenv("VORN_SOCKET");
  if (own != nullptr && *own != '\0') return utf8::lossy(own);
  // When the private folder can't be had, the path still names it; binding
  // there then fails rather than falling back to a shared folder.
  std::string dir = private_dir::path().value_or(fmt::format("/tmp/wendle-{}", geteuid()));
  return dir + "/wendle" + profile::suffix() + ".sock";
}

bool already_running() {
  auto addr = address(socket_path());
  if (!addr) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0;
  close(fd);
  return answered;
}

std::expected<process::Fd, std::string> bind_socket(const std::string& path) {
  auto addr = address(path);
  if (!addr) return std::unexpected(fmt::format("{} can't be a socket's name", path));
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());

  std::unique_lock<std::shared_mutex> hold(process::spawn_lock());
  process::Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return std::unexpected(system_error("can't make a socket"));
  // The file is born 0600: nobody else can connect even for an instant.
  mode_t old = umask(0177);
  int bound = bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
  umask(old);
  if (bound != 0) return std::unexpected(system_error(fmt::format("can't listen on {}", path)));
  if (listen(fd.get(), SOMAXCONN) != 0) return std::unexpected(system_error(fmt::format("can't listen on {}", path)));
  hold.unlock();
  if (chmod(path.c_str(), 0600) != 0) return std::unexpected(system_error(fmt::format("can't protect {}", path)));
  return fd;
}

bool same_user(int connection) {
  ucred peer{};
  socklen_t len = sizeof peer;
  return getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == geteuid();
}

}  // namespace service
