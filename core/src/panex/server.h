// The service's own pane-server instance: its handle, its generated
// panex.toml, and starting, stopping, resizing and keeping up its server.
// Every operation probes with "agent list" first and assumes no state.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "base/clock/clock.h"
#include "panex/error.h"
#include "panex/flocket.h"
#include "panex/socket.h"

namespace panex {

struct Owned : Flocket {
  // Session "vorn" and the profile suffix, with this config file, run in
  // `env`.
  static Owned vorn(std::filesystem::path config_path, const env::Env& env = env::process());
};

namespace server {

// The whole text of panex.toml for panes of this many cells (0 counts as 1).
std::string config_text(uint16_t columns, uint16_t rows);

// The server answers "agent list" (over its socket when it has one).
bool answers(const Flocket& f);

// `answers` for a caller that asks every few seconds for as long as the
// server runs: over one connection kept between its asks, to the socket
// path found when the probe is made.
class Probe {
 public:
  explicit Probe(Flocket f);
  bool answers();

 private:
  Flocket flocket_;
  std::optional<std::filesystem::path> socket_;
  std::optional<socket::Client> kept_;
};

// Rewrites the config when its text differs and has the pane server check
// it; gives whether it changed.
std::expected<bool, Error> write_config(const Flocket& f, uint16_t columns, uint16_t rows);
// Starts the server and waits up to 10 seconds for it to answer.
std::expected<void, Error> start(const Flocket& f, clocks::Clock& clock = clocks::real());
// Stops the server and waits up to 5 seconds for it to go.
std::expected<void, Error> stop(const Flocket& f, clocks::Clock& clock = clocks::real());
// Writes the new size and has a running server take it at once.
std::expected<void, Error> resize(const Flocket& f, uint16_t columns, uint16_t rows);
// Writes the config, then reloads a running server or starts one; gives
// true when it started one.
std::expected<bool, Error> ensure_up(const Flocket& f, uint16_t columns, uint16_t rows,
                                     clocks::Clock& clock = clocks::real());

}  // namespace server
}  // namespace panex
