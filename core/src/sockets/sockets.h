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

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "process/process.h"

namespace sockets {

// Creates the listening socket at `path`: mode 0600 from the start, made
// while the spawn lock is held exclusively. A stale socket file there is
// replaced; anything else at the path is left and the bind fails.
std::expected<process::Fd, std::string> bind_private(const std::string& path);

// A connection to the socket at `path`; none when nothing answers there.
std::optional<process::Fd> connect_to(const std::string& path);

// True when the peer of a connected socket runs as our own user.
bool same_user(int connection);

// Sends all of `bytes`; false when the peer is gone.
bool write_all(int fd, std::string_view bytes);

// Why a connection was turned away.
enum class Busy { too_many, no_thread };

// Accepts for ever: peers of another user are closed at once, and past
// `most` live connections (or when no thread can start) `refuse` tells the
// peer before it is closed. Each connection gets its own thread.
[[noreturn]] void accept_forever(int listener, int most, const std::function<void(process::Fd)>& serve,
                                 const std::function<void(int fd, Busy why)>& refuse);

// Reads lines until the peer ends, a line isn't UTF-8 or a write fails;
// lines of white space get no reply, every other line the reply `respond`
// gives, and a line longer than the limit gets `too_long` and ends it.
void serve_lines(int fd, const std::function<std::string(std::string_view line)>& respond, std::string_view too_long);

}  // namespace sockets
