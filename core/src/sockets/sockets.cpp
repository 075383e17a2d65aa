/*
 * Serves request lines over Unix stream sockets, with a thread for each admitted connection and a
 * cap on how many are held. accept_forever asks a shared Places for a place, starts the thread and
 * gives the place back when serve returns. A thread-local Served links the rest to that place:
 * readable looks there to see whether a silent connection should make room, and vouch clears the
 * trial flag that serve_lines checks after a reply. Both must therefore run on the connection's
 * own thread.
 */
#include "sockets/sockets.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "base/clock/clock.h"
#include "common/line_limit.h"
#include "base/utf8/utf8.h"
#include "threads/threads.h"

namespace sockets {
namespace {

std::optional<sockaddr_un> address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The size must stay below that of sun_path to leave room for the closing zero byte, which the
  // zeroed struct provides. A zero byte inside the name would cut it short.
  if (path.empty() || path.size() >= sizeof addr.sun_path || path.find('\0') != std::string::npos) return std::nullopt;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return addr;
}

std::string system_error(std::string_view what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

}  // namespace

std::expected<process::Fd, std::string> bind_private(const std::string& path) {
  auto addr = address(path);
  if (!addr) return std::unexpected(fmt::format("{} can't be a socket's name", path));
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(path.c_str());

  // The umask belongs to the whole process, so a child started while it is changed below would
  // inherit it. The lock is held until the socket listens.
  std::unique_lock hold(process::spawn_lock());
  process::Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return std::unexpected(system_error("can't make a socket"));
  // The file is born 0600: nobody else can connect even for an instant.
  mode_t old = umask(0177);
  // bind creates the file with 0777 less the mask: 0777 & ~0177 is 0600.
  int bound = bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
  umask(old);
  if (bound != 0) return std::unexpected(system_error(fmt::format("can't listen on {}", path)));
  // The message is built before this runs, so the unlink can't change the errno it reports.
  const auto half_made = [&](std::string why) {
    unlink(path.c_str());
    return std::unexpected(std::move(why));
  };
  if (listen(fd.get(), SOMAXCONN) != 0) return half_made(system_error(fmt::format("can't listen on {}", path)));
  hold.unlock();
  if (chmod(path.c_str(), 0600) != 0) return half_made(system_error(fmt::format("can't protect {}", path)));
  return fd;
}

std::optional<process::Fd> connect_to(const std::string& path) {
  auto addr = address(path);
  if (!addr) return std::nullopt;
  process::Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0 || connect(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0)
    return std::nullopt;
  return fd;
}

bool same_user(int connection) {
  // The kernel fills this in, so the peer can't choose what it says.
  ucred peer{};
  socklen_t len = sizeof peer;
  return getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == geteuid();
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE, which by default ends the
    // process. send may take only part of the bytes; the loop sends the rest.
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

namespace {

// The places of one socket's connections and the callers waiting for one.
// Of the places, `reserve` are kept for vouched connections: one taken
// there while the others were all held is on trial until it is vouched.
class Places {
 public:
  explicit Places(Limits limits) : limits_(limits) {}
  enum class Ask { now, on_trial, later, never };
  enum class Place { open, kept };

  // Each answer but `never` leaves something to settle: `now` and `on_trial` hold a place that
  // leave must return, and `later` counts a waiter that wait or give_up_waiting must take off.
  // With most = 256, up to 256 callers may wait besides those served.
  Ask ask() {
    std::lock_guard hold(mutex_);
    if (auto place = free()) return take(*place), *place == Place::open ? Ask::now : Ask::on_trial;
    if (waiting_ < limits_.most) return ++waiting_, Ask::later;
    return Ask::never;
  }
  // For a caller told `later`: the place that came within the limit.
  std::optional<Place> wait() {
    std::unique_lock hold(mutex_);
    std::optional<Place> got;
    // free only looks. The mutex is held from the successful look to take, so no other caller can
    // get the same place in between.
    freed_.wait_for(hold, limits_.admit, [&] { return (got = free()).has_value(); });
    --waiting_;
    if (got) take(*got);
    return got;
  }
  void give_up_waiting() {
    std::lock_guard hold(mutex_);
    --waiting_;
  }
  void leave(Place place) {
    {
      std::lock_guard hold(mutex_);
      --(place == Place::open ? open_ : kept_);
    }
    // Notified after the mutex is released, so the woken waiter can lock it at once.
    freed_.notify_one();
  }
  bool pressed() {
    std::lock_guard hold(mutex_);
    return waiting_ > 0;
  }
  std::chrono::milliseconds idle() const { return limits_.idle; }

 private:
  std::optional<Place> free() const {
    // Open places go first. With most = 10 and reserve = 2, the first eight callers get open
    // places, the next two kept ones, and then there are none.
    if (open_ < limits_.most - limits_.reserve) return Place::open;
    if (kept_ < limits_.reserve) return Place::kept;
    return std::nullopt;
  }
  void take(Place place) { ++(place == Place::open ? open_ : kept_); }

  const Limits limits_;
  std::mutex mutex_;
  std::condition_variable freed_;
  int open_ = 0;
  int kept_ = 0;
  int waiting_ = 0;
};

// The connection this thread serves: its socket's places, and whether it
// is on trial (taken a kept place and not vouched for yet).
struct Served {
  Places* places = nullptr;
  bool on_trial = false;
};
thread_local Served served;

}  // namespace

void vouch() { served.on_trial = false; }

bool readable(int fd) {
  pollfd want{.fd = fd, .events = POLLIN, .revents = 0};
  for (;;) {
    Places* places = served.places;
    // On a thread without places the wait has no end. An idle limit of 0 is raised to 1 ms so that
    // the loop doesn't spin.
    const int wait_ms = places ? static_cast<int>(std::max<std::int64_t>(1, places->idle().count())) : -1;
    const int ready = poll(&want, 1, wait_ms);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;  // the read tells what came
    // A result of 0 needs a timeout, which is set only when places isn't null. If nobody is
    // waiting for a place, the connection gets another idle period.
    if (ready == 0 && places->pressed()) return false;
  }
}

[[noreturn]] void accept_forever(int listener, Limits limits, const std::function<void(process::Fd)>& serve,
                                 const std::function<void(int fd, Busy why)>& refuse) {
  auto places = std::make_shared<Places>(limits);
  for (;;) {
    process::Fd conn(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (conn.get() < 0) {
      // Out of descriptors or memory: give the system a moment instead of spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        clocks::real().sleep(std::chrono::milliseconds(10));
      continue;
    }
    if (!same_user(conn.get())) continue;
    const Places::Ask asked = places->ask();
    if (asked == Places::Ask::never) {
      refuse(conn.get(), Busy::too_many);
      continue;
    }
    // Shared, so that the connection is still here to be refused when the thread can't start.
    auto c = std::make_shared<process::Fd>(std::move(conn));
    // A caller told `later` waits on its own thread, which leaves this loop free to accept the
    // next one.
    bool started = threads::try_spawn([serve, refuse, c, places, asked]() mutable {
      std::optional<Places::Place> place;
      if (asked == Places::Ask::later)
        place = places->wait();
      else
        place = asked == Places::Ask::now ? Places::Place::open : Places::Place::kept;
      if (!place) return refuse(c->get(), Busy::too_many);
      served = Served{places.get(), *place == Places::Place::kept};
      serve(std::move(*c));
      served = Served{};
      places->leave(*place);
    });
    // The thread never ran, so what ask handed out is settled here instead.
    if (!started) {
      if (asked == Places::Ask::later)
        places->give_up_waiting();
      else
        places->leave(asked == Places::Ask::now ? Places::Place::open : Places::Place::kept);
      refuse(c->get(), Busy::no_thread);
    }
  }
}

void serve_lines(int fd, const std::function<std::string(std::string_view line)>& respond, std::string_view too_long) {
  std::string buffer;
  size_t start = 0;    // where the next line begins in `buffer`
  size_t scanned = 0;  // bytes from `start` already searched for a line feed
  char chunk[8192];
  bool ended = false;
  const auto refuse_long = [&] { write_all(fd, std::string(too_long) + "\n"); };
  for (;;) {
    // Searches only bytes not seen before, so a long line arriving in many chunks isn't scanned
    // from its start each time. Several lines received together are answered in turn before the
    // next read.
    size_t nl = buffer.find('\n', start + scanned);
    if (nl == std::string::npos) {
      scanned = buffer.size() - start;
      // Checked before reading more, which keeps an endless line from growing the buffer without
      // bound.
      if (scanned > line_limit::kMaxLine) return refuse_long();
      if (ended) {
        if (start == buffer.size()) return;
        // Makes the line reach the end of the buffer. With "abc" left at 0, nl is 2, the line has
        // 3 bytes and start becomes 3, so the next round returns.
        nl = buffer.size() - 1;  // a last line without its line feed
      } else {
        // Drops the answered lines. scanned counts from start, so it stays right.
        buffer.erase(0, start);
        start = 0;
        if (!readable(fd)) return;
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        if (n == 0) ended = true;
        buffer.append(chunk, static_cast<size_t>(std::max<ssize_t>(n, 0)));
        continue;
      }
    }
    if (nl + 1 - start > line_limit::kMaxLine) return refuse_long();
    std::string_view line(buffer.data() + start, nl + 1 - start);
    start = nl + 1;
    scanned = 0;
    if (!utf8::valid(line)) return;
    // A blank line isn't a first request, so it doesn't end a trial.
    if (utf8::trim(line).empty()) continue;
    if (!write_all(fd, respond(line) + "\n")) return;
    // A kept place is left at once by a caller its first request didn't vouch for.
    if (served.on_trial) return;
  }
}

}  // namespace sockets
