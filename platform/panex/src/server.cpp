/*
 * One epoll loop accepts clients on a Unix socket, answers their requests line by line, pumps the
 * panes' terminals and sends events to subscribers. serve claims the socket, installs the signal
 * handlers and hands over to Server::run. A request goes from read_client through request to the
 * registry, and its outcome comes back through reply, which either writes it or parks it in
 * pending_ until settle_waits has an answer. Replies and events share each client's out buffer, so
 * a slow reader's bytes wait there while the loop goes on. Clients are only marked during a round
 * and erased at its end, since the round holds pointers to them.
 */
#include "server.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/epoll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <list>
#include <unordered_map>

#include "interest.h"
#include "paths.h"

namespace panex {

using nlohmann::json;

namespace {

constexpr size_t kMaxLine = 8 * 1024 * 1024;      // a longer request is refused
constexpr size_t kMaxBacklog = 16 * 1024 * 1024;  // a client reading slower than this is dropped
constexpr auto kTick = std::chrono::milliseconds(100);
constexpr size_t kPaneShare = 8 * 1024;
// How long a screen must stay unchanged before the agent's state is read
// from it: programs draw a dialog in a few writes.
constexpr auto kQuiet = std::chrono::milliseconds(8);

// Carries signal numbers from the handler to the loop. It is global because a handler gets no
// context of its own, and non-blocking at both ends, so the handler can't stall and the loop can
// read until nothing is left.
int signal_pipe[2] = {-1, -1};

// write is among the few calls allowed in a signal handler; the real work waits for run. errno is
// put back because the handler may interrupt code between a failed call and its look at errno.
void on_signal(int signo) {
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(signo);
  (void)!write(signal_pipe[1], &byte, 1);
  errno = saved;
}

// JSON escapes newlines inside strings, so each value takes one line and the added newline marks
// its end. The replace handler puts U+FFFD for invalid UTF-8, where the default one would throw.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"; }

struct Subscription {
  std::string type;
  std::optional<std::string> pane_id;  // none: every pane
};

// Kept in a std::list so that its address stays the same while others come and go: client_at_ and
// Pending hold bare pointers to it. After a read, `in` holds the line not yet finished; `out`
// holds what the socket hasn't taken yet.
struct Client {
  int fd = -1;
  std::string in;
  std::string out;
  std::vector<Subscription> subscriptions;
  bool eof = false;      // it sends nothing more; close once it has its replies
  bool closing = false;  // gone or misbehaving: close now
};

// A reply still owed. The client pointer stays good because run erases a client's entries here
// before it erases the client.
struct Pending {
  Client* client;
  json id;
  Wait wait;
};

}  // namespace

std::expected<Request, std::pair<json, Error>> read_request(const std::string& line) {
  json message;
  try {
    message = json::parse(line);
  } catch (const json::exception& e) {
    return std::unexpected(
        std::pair(json(), Error{"invalid_request", fmt::format("The request isn't JSON: {}", e.what())}));
  }
  // Read before the method is checked, so that a refusal can carry the request's own id: {"id":7}
  // is refused under 7, while [1] is refused under null.
  json id = message.is_object() ? message.value("id", json()) : json();
  if (!message.is_object() || !message.contains("method") || !message["method"].is_string())
    return std::unexpected(std::pair(id, Error{"invalid_request", "A request is an object with a \"method\" text."}));
  json params = message.value("params", json::object());
  // An explicit null counts as missing. Other types, such as a list, pass through unchanged, which
  // is why subscribe checks for an object itself.
  if (params.is_null()) params = json::object();
  return Request{std::move(id), message["method"].get<std::string>(), std::move(params)};
}

namespace {

// Connects first to learn whether a server answers, then removes a dead socket, then binds a new
// one. A successful connection is the proof of life, as a socket file outlives its process. The
// caller owns the descriptor returned.
std::expected<int, Error> listen_at(const std::string& path) {
  sockaddr_un addr{};
  // The path needs room for its closing zero byte: in the 108 bytes Linux gives sun_path, 107
  // characters fit and 108 are refused.
  if (path.size() >= sizeof addr.sun_path)
    return std::unexpected(Error{"io", fmt::format("The socket path {} is too long for this system.", path)});
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool answered = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (probe >= 0) close(probe);
  if (answered)
    return std::unexpected(Error{"server_running", fmt::format("A panex server already runs at {}.", path)});
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link is refused as not being a socket rather
  // than followed.
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return std::unexpected(Error{"io", fmt::format("{} exists and isn't a socket.", path)});
    unlink(path.c_str());  // left behind by a server that died
  }

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(Error{"io", fmt::format("Can't make a socket: {}", std::strerror(errno))});
  // bind makes the file with the mode the umask leaves: 0777 without 0177 is 0600. A chmod
  // afterwards would leave a moment with wider access. The umask belongs to the whole process, so
  // it is put back at once.
  mode_t old = umask(0177);  // the socket is born 0600
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old);
  if (bound != 0 || listen(fd, 64) != 0) {
    // Built before close, which may overwrite errno.
    Error error{"io", fmt::format("Can't listen at {}: {}", path, std::strerror(errno))};
    close(fd);
    return std::unexpected(error);
  }
  return fd;
}

// The registry owns the panes and clients_ owns the clients; the maps by descriptor only borrow
// pointers to them. All of it is used from run's thread, so nothing is locked.
class Server {
 public:
  // The path is copied before the settings are moved away. Members are initialised in the order
  // they are declared, so socket_path_ has to stay ahead of registry_.
  Server(Settings settings, int listener)
      : socket_path_(settings.socket_path), registry_(std::move(settings)), listener_(listener) {}

  void run();

 private:
  void accept_clients();
  void read_client(Client& client);
  void write_client(Client& client);
  void request(Client& client, const std::string& line);
  void reply(Client& client, const json& id, Outcome outcome);
  void subscribe(Client& client, const json& id, const json& params);
  void settle_waits(Clock::time_point now);
  void publish();
  void reap();
  void shut_down();
  // Brings the set waited on up to date with the panes and clients.
  void watch();
  void want(const Pane& pane);

  enum class Kind : uint64_t { listener, signals, client, pane };
  // The kind goes in the upper 32 bits and the descriptor in the lower, so an event tells what it
  // belongs to: a pane on descriptor 9 gives 3 << 32 | 9. The uint32_t cast keeps a negative
  // descriptor's sign bits out of the kind.
  static uint64_t token(Kind kind, int fd) { return static_cast<uint64_t>(kind) << 32 | static_cast<uint32_t>(fd); }

  std::string socket_path_;
  Registry registry_;
  int listener_;
  Interest interest_;
  std::unordered_map<int, Pane*> pane_at_;  // by descriptor, as of `watched_`
  uint64_t watched_ = 0;                    // the registry's pane generation they were taken at
  std::list<Client> clients_;
  std::unordered_map<int, Client*> client_at_;
  std::vector<Pending> pending_;
  std::optional<Clock::time_point> next_screen_;  // when a settling screen is next read
  // Looked at only at the head of the loop, so the round that sets it still runs to its end.
  bool stopping_ = false;
};

// Takes connections until accept4 fails, normally because the queue is empty.
void Server::accept_clients() {
  while (true) {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    // Only our own user may drive the panes: the socket folder's mode is
    // not trusted alone.
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != geteuid()) {
      ::close(fd);
      continue;
    }
    clients_.push_back(Client{fd});
    client_at_[fd] = &clients_.back();
    // A client writes its request as soon as it connects: answer it now
    // rather than after another round of the loop.
    read_client(clients_.back());
  }
}

// Makes one read of up to 64 KiB and handles the complete lines in order. What follows the last
// newline stays in client.in until more arrives.
void Server::read_client(Client& client) {
  char buffer[64 * 1024];
  ssize_t n = ::read(client.fd, buffer, sizeof buffer);
  if (n == 0) {
    client.eof = true;
    return;
  }
  // EAGAIN is ordinary here: accept_clients reads right after accepting, when the request may not
  // have arrived yet.
  if (n < 0 && errno != EAGAIN && errno != EINTR) {
    client.closing = true;
    return;
  }
  if (n < 0) return;
  client.in.append(buffer, static_cast<size_t>(n));
  size_t start = 0;
  // Handled lines are erased together after the loop instead of shifting the buffer for each. With
  // "a\nb\nc", two lines are handled, start ends at 4 and "c" stays.
  for (size_t nl; (nl = client.in.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = client.in.substr(start, nl - start);
    // Accepts CRLF endings. Lines of nothing but spaces and tabs get no reply.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) request(client, line);
  }
  client.in.erase(0, start);
  // Complete lines are already gone, so this measures the unfinished one alone. Its end is
  // unknown, so nothing after it could be read as a request: eof stops the reading, while the
  // refusal can still go out.
  if (client.in.size() > kMaxLine) {
    reply(client, nullptr, Error{"invalid_request", "The request line is too long."});
    client.in.clear();
    client.eof = true;
  }
}

// Sends what the socket takes now. The rest stays in out, which makes watch ask for EPOLLOUT, and
// run then calls this again. A failure only marks the client, because callers may be walking
// clients_ or still using the reference.
void Server::write_client(Client& client) {
  while (!client.out.empty()) {
    ssize_t n = ::write(client.fd, client.out.data(), client.out.size());
    if (n > 0) {
      client.out.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    client.closing = true;
    break;
  }
  // Measured after the attempt, so only bytes the client has not taken count.
  if (client.out.size() > kMaxBacklog) client.closing = true;
  if (client.closing) client.out.clear();
}

// Makes one line of an outcome, with either a result or an error. A Wait sends nothing yet: it is
// queued, and settle_waits calls this again with its final outcome.
void Server::reply(Client& client, const json& id, Outcome outcome) {
  if (const auto* error = std::get_if<Error>(&outcome)) {
    client.out += dump(json{{"id", id}, {"error", {{"code", error->code}, {"message", error->message}}}});
  } else if (const auto* text = std::get_if<Text>(&outcome)) {
    // The text is put in as it stands, without parsing. It must therefore be valid JSON with no
    // raw newline, which would split the reply in two.
    client.out += fmt::format("{{\"id\":{},\"result\":{}}}\n", id.dump(-1, ' ', false, json::error_handler_t::replace),
                              text->json);
  } else if (auto* result = std::get_if<json>(&outcome)) {
    // Moved in: a listing of every pane is not copied to be sent.
    json envelope = json::object();
    envelope["id"] = id;
    envelope["result"] = std::move(*result);
    client.out += dump(envelope);
  } else {
    pending_.push_back(Pending{&client, id, std::get<Wait>(outcome)});
    return;
  }
  write_client(client);
}

// Stopping and subscribing are handled here because they change the loop's and the client's own
// state; the other methods go to the registry.
void Server::request(Client& client, const std::string& line) {
  auto read = read_request(line);
  if (!read) {
    reply(client, read.error().first, read.error().second);
    return;
  }
  auto& [id, method, params] = *read;
  if (method == "server.stop") {
    // Whatever the socket doesn't take now gets one more try in shut_down.
    reply(client, id, json::object());
    stopping_ = true;
  } else if (method == "events.subscribe") {
    subscribe(client, id, params);
  } else {
    reply(client, id, registry_.handle(method, params, Clock::now()));
  }
}

// Entries are gathered in wanted and added only once all have passed, so a refused request leaves
// the earlier subscriptions as they were. Successful requests add to each other.
void Server::subscribe(Client& client, const json& id, const json& params) {
  const json subscriptions = params.is_object() ? params.value("subscriptions", json()) : json();
  if (!subscriptions.is_array()) {
    reply(client, id, Error{"invalid_params", "\"subscriptions\" must be a list."});
    return;
  }
  std::vector<Subscription> wanted;
  for (const auto& entry : subscriptions) {
    if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string() ||
        (entry.contains("pane_id") && !entry["pane_id"].is_string() && !entry["pane_id"].is_null())) {
      reply(client, id, Error{"invalid_params", "Each subscription has a \"type\" and may have a \"pane_id\"."});
      return;
    }
    std::string type = entry["type"];
    if (type != "pane.agent_status_changed" && type != "pane.agent_detected") {
      reply(client, id, Error{"invalid_params", fmt::format("\"{}\" isn't an event panex sends.", type)});
      return;
    }
    Subscription subscription{type, std::nullopt};
    // A null pane_id passes the check above and means every pane, like leaving it out.
    if (entry.contains("pane_id") && entry["pane_id"].is_string()) subscription.pane_id = entry["pane_id"];
    wanted.push_back(subscription);
  }
  client.subscriptions.insert(client.subscriptions.end(), wanted.begin(), wanted.end());
  reply(client, id, json{{"subscribed", wanted.size()}});
}

void Server::publish() {
  for (const Change& change : registry_.take_changes()) {
    for (Client& client : clients_) {
      if (client.closing) continue;
      // Returns at the first match, so a client subscribed both to one pane and to every pane gets
      // the event once.
      auto send = [&](const char* type) {
        for (const auto& s : client.subscriptions) {
          if (s.type == type && (!s.pane_id || *s.pane_id == change.pane_id)) {
            client.out += dump(json{{"event", type}, {"data", change.data}});
            return;
          }
        }
      };
      if (change.detected) send("pane.agent_detected");
      if (change.status) send("pane.agent_status_changed");
      // Written after each change, so that the backlog limit is applied while events pile up.
      write_client(client);
    }
  }
}

void Server::settle_waits(Clock::time_point now) {
  // The index moves on only past waits that stay, since erasing one brings the next into its
  // place.
  for (size_t i = 0; i < pending_.size();) {
    auto outcome = registry_.check(pending_[i].wait, now);
    if (!outcome) {
      ++i;
      continue;
    }
    // Copied and erased before the reply: reply may append to pending_ and move its storage, which
    // would leave a reference dangling.
    Pending done = pending_[i];
    pending_.erase(pending_.begin() + static_cast<long>(i));
    reply(*done.client, done.id, std::move(*outcome));
  }
}

// Pending signals of one number merge, so a single SIGCHLD may stand for several exits. WNOHANG
// ends the loop when the remaining children still run.
void Server::reap() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// Must run before each wait. When the registry's generation has moved, the old descriptors are
// forgotten before the new ones are added, because a number freed by one pane may already belong
// to another.
void Server::watch() {
  if (registry_.generation() != watched_) {
    for (const auto& [fd, pane] : pane_at_) interest_.forget(fd);
    pane_at_.clear();
    for (const auto& pane : registry_.panes()) {
      pane_at_[pane->fd()] = pane.get();
      want(*pane);
    }
    watched_ = registry_.generation();
  }
  // Only a pane that drew or was typed into may want to write now.
  for (const auto& [pane, until] : registry_.stirred()) want(*pane);
  // Any step of a round may fill or empty out, so each client is stated anew. One at its end of
  // input is not watched for EPOLLIN: its socket would stay readable and keep waking the loop.
  for (const Client& client : clients_)
    interest_.want(client.fd, token(Kind::client, client.fd),
                   (client.eof ? 0u : EPOLLIN) | (client.out.empty() ? 0u : EPOLLOUT));
}

void Server::want(const Pane& pane) {
  interest_.want(pane.fd(), token(Kind::pane, pane.fd()), EPOLLIN | (pane.wants_write() ? EPOLLOUT : 0u));
}

void Server::run() {
  auto next_tick = Clock::now();
  interest_.want(listener_, token(Kind::listener, listener_), EPOLLIN);
  interest_.want(signal_pipe[0], token(Kind::signals, signal_pipe[0]), EPOLLIN);
  while (!stopping_) {
    watch();
    auto now = Clock::now();
    // Nothing stirred, nothing waited for: sleep until something happens.
    std::optional<Clock::time_point> wake;
    // Keeps the earliest time offered. If none is, wake stays empty and the timeout is -1.
    const auto sooner = [&](Clock::time_point at) { wake = wake ? std::min(*wake, at) : at; };
    if (!registry_.resting()) sooner(next_tick);
    for (const auto& p : pending_) sooner(p.wait.deadline);
    if (next_screen_) sooner(*next_screen_);
    // The cast drops fractions, so 1 ms is added to avoid waking too early and spinning: 4.6 ms
    // left gives 5. A deadline long past is held at 0, so it can't turn into -1.
    int timeout = wake ? static_cast<int>(std::max<int64_t>(
                             0, std::chrono::duration_cast<std::chrono::milliseconds>(*wake - now).count() + 1))
                       : -1;
    auto ready = interest_.wait(timeout);
    if (!ready) break;

    bool signalled = false, calling = false;
    std::vector<std::pair<Pane*, uint32_t>> ready_panes;
    std::vector<std::pair<Client*, uint32_t>> ready_clients;
    // Events are sorted by kind first, so the order of the work below doesn't depend on the order
    // they were reported in.
    for (const auto& [tok, events] : *ready) {
      const int fd = static_cast<int>(static_cast<uint32_t>(tok));
      switch (static_cast<Kind>(tok >> 32)) {
        case Kind::listener:
          calling = true;
          break;
        case Kind::signals:
          signalled = true;
          break;
        case Kind::pane:
          if (auto it = pane_at_.find(fd); it != pane_at_.end()) ready_panes.emplace_back(it->second, events);
          break;
        case Kind::client:
          if (auto it = client_at_.find(fd); it != client_at_.end()) ready_clients.emplace_back(it->second, events);
          break;
      }
    }

    if (signalled) {
      unsigned char signo = 0;
      // Several signals may have come since the last round, so the pipe is emptied. Those other
      // than SIGCHLD ask for a stop.
      while (::read(signal_pipe[0], &signo, 1) == 1) {
        if (signo == SIGCHLD)
          reap();
        else
          stopping_ = true;
      }
    }
    // Panes before clients: a client's request may close panes, and with
    // them the ones this round found ready.
    std::vector<std::string> closed;
    for (auto [pane, events] : ready_panes) {
      if (events & EPOLLOUT) {
        pane->flush();
        // The flush may have sent everything; EPOLLOUT must then go, or the idle terminal would
        // keep reporting that it is ready.
        want(*pane);
      }
      // A small share per pane and round keeps busy panes from holding up requests.
      if (!(events & (EPOLLIN | EPOLLHUP | EPOLLERR))) continue;
      if (!pane->pump(kPaneShare)) closed.push_back(pane->id);
    }
    // Closed by id after the loop, as ready_panes holds bare pointers that closing a pane may
    // invalidate.
    for (const auto& id : closed) registry_.close_pane(id);
    for (auto [client, events] : ready_clients) {
      if (events & EPOLLOUT) write_client(*client);
      // Input comes before a hang-up, so requests sent just before the peer closed are still read.
      if (events & EPOLLIN)
        read_client(*client);
      else if (events & (EPOLLHUP | EPOLLERR))
        client->closing = true;
    }
    if (calling) accept_clients();

    now = Clock::now();
    if (!registry_.resting() && now >= next_tick) {
      registry_.tick(now);
      // Counted from now, not from when the tick was due: after a 350 ms hold-up there is one
      // tick, not three.
      next_tick = now + kTick;
    }
    // Screens, events, waits: a change found this round reaches subscribers before the replies to
    // waits that it settles.
    next_screen_ = registry_.read_screens(now, kQuiet);
    publish();
    settle_waits(now);

    // Forget clients that left, with the waits they asked for.
    for (auto it = clients_.begin(); it != clients_.end();) {
      bool waiting = std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.client == &*it; });
      bool done = it->closing || (it->eof && it->out.empty() && !waiting);
      if (!done) {
        ++it;
        continue;
      }
      std::erase_if(pending_, [&](const Pending& p) { return p.client == &*it; });
      // Forgotten before close, since the system may give a freed number to the next connection.
      interest_.forget(it->fd);
      client_at_.erase(it->fd);
      close(it->fd);
      it = clients_.erase(it);
    }
  }
  shut_down();
}

void Server::shut_down() {
  // A last try for buffered replies. The sockets don't block, so what isn't taken now is lost.
  for (Client& client : clients_) write_client(client);
  close(listener_);
  unlink(socket_path_.c_str());
  registry_.end_all(false);
  // Give the programs a moment to leave on the hang-up, then make sure.
  auto deadline = Clock::now() + std::chrono::milliseconds(500);
  while (Clock::now() < deadline) {
    // Needed inside the loop: kill with signal 0 also succeeds on an exited child that hasn't been
    // collected, which would use up the whole 500 ms.
    reap();
    bool any = false;
    for (const auto& pane : registry_.panes()) any = any || kill(pane->pid(), 0) == 0;
    if (!any) break;
    usleep(10 * 1000);
  }
  registry_.end_all(true);
  reap();
  for (Client& client : clients_) close(client.fd);
}

}  // namespace

std::expected<void, Error> serve(Settings settings) {
  auto dir = settings.socket_path.substr(0, settings.socket_path.rfind('/'));
  if (auto made = paths::make_dirs(dir); !made) return std::unexpected(made.error());
  auto listener = listen_at(settings.socket_path);
  if (!listener) return std::unexpected(listener.error());
  fmt::print(stderr, "panex: serving {} at {}\n", settings.session.value_or("the default session"),
             settings.socket_path);

  // Made before the handlers are installed, because on_signal writes to it.
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return std::unexpected(Error{"io", fmt::format("Can't make a pipe: {}", std::strerror(errno))});
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signo : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaction(signo, &action, nullptr);
  // Writing to a client that has gone would otherwise end the process. Ignored, the write fails
  // with EPIPE and write_client marks the client.
  signal(SIGPIPE, SIG_IGN);

  Server server(std::move(settings), *listener);
  server.run();
  return {};
}

}  // namespace panex
