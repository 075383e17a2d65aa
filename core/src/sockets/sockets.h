// The service's Unix sockets, one rule for each of them (the app socket,
// the agent socket): created 0600 while no child can be starting, peers of
// our own user only, a bounded number of connections with a thread each,
// and one request line answered after another, none longer than the line
// limit.
//
//   auto listener = sockets::bind_private(path);
//   sockets::accept_forever(listener->get(), [](process::Fd c) { sockets::serve_lines(c.get(), respond, too_long); },
//                           [](int fd, sockets::Busy) { ... });
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "process/process.h"

namespace sockets {

// Creates the listening socket at `path`: mode 0600 from the start, made
// while the spawn lock is held exclusively. The path is the service's own,
// in its private folder: whatever file is there but a folder is removed
// first (a link itself, never what it leads to); a socket half made is
// removed again when listening fails.
std::expected<process::Fd, std::string> bind_private(const std::string& path);

// A connection to the socket at `path`; none when nothing answers there.
std::optional<process::Fd> connect_to(const std::string& path);

// True when the peer of a connected socket runs as our own user.
bool same_user(int connection);

// Sends all of `bytes`; false when the peer is gone.
bool write_all(int fd, std::string_view bytes);

// Why a connection was turned away.
enum class Busy { too_many, no_thread };

// The cap on a socket's connections. Once `most` are served, a fresh
// caller waits up to `admit` for a place, and meanwhile every connection
// that has been silent for `idle` between requests is closed to make room.
// Of the `most`, `reserve` are kept for callers that `vouch` (the person's
// app on its socket): once the others hold all the rest, a fresh caller
// takes a kept place on trial and is closed after its first request
// unless that request vouched for it.
struct Limits {
  int most = 256;
  int reserve = 0;
  std::chrono::milliseconds idle{2000};
  std::chrono::milliseconds admit{30000};
};

// Accepts for ever: peers of another user are closed at once; a caller
// that finds no place within the limits (or no thread to start) is told
// by `refuse` before it is closed. Each connection gets its own thread.
[[noreturn]] void accept_forever(int listener, Limits limits, const std::function<void(process::Fd)>& serve,
                                 const std::function<void(int fd, Busy why)>& refuse);

// Waits until the connection can be read (bytes, its end or an error):
// true then. On a thread `accept_forever` started, false once it has been
// silent for the idle limit while a caller waits for a place.
bool readable(int fd);

// Called on a served connection's thread when its caller proved to be one
// the reserve is kept for.
void vouch();

// Reads lines until the peer ends, a line isn't UTF-8, a write fails, it
// is silent too long (`readable`) or its first reply ends its trial;
// lines of white space get no reply, every other line the reply `respond`
// gives, and a line longer than the limit gets `too_long` and ends it.
void serve_lines(int fd, const std::function<std::string(std::string_view line)>& respond, std::string_view too_long);

}  // namespace sockets
