// Where a pane watcher reads its pane server: the server's socket when its
// file was there at the start (over one kept connection, as the watcher
// asks every second), else its command line; and the view of it that the
// Mistral Vibe scan drives. One thread's, the watcher's.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "panex/error.h"
#include "panex/flocket.h"
#include "panex/records.h"
#include "panex/socket.h"
#include "vibe/vibe.h"

namespace watcher {

template <class T>
using Result = std::expected<T, panex::Error>;

class Source {
 public:
  // Decided once: a server that comes up later is still read through its
  // command line.
  static Source detect(const panex::Flocket& flocket);

  bool is_socket() const { return client_.has_value(); }

  Result<std::vector<panex::Agent>> list_agents() const;
  // An agent's visible screen by its target, ANSI codes stripped.
  Result<std::string> read_agent(const std::string& target) const;
  // A pane's visible screen with its ANSI codes, for the kinds whose
  // parsers read colours.
  Result<std::string> read_pane(const std::string& pane) const;
  Result<std::vector<panex::ListedPane>> list_panes() const;
  Result<std::vector<panex::ForegroundProcess>> processes(const std::string& pane) const;
  Result<void> report(const std::string& pane, const std::string& agent, const std::string& state, uint64_t seq) const;
  Result<void> release(const std::string& pane, const std::string& agent, uint64_t seq) const;

 private:
  Source(panex::Flocket flocket, std::optional<panex::socket::Client> client)
      : flocket_(std::move(flocket)), client_(std::move(client)) {}

  panex::Flocket flocket_;
  std::optional<panex::socket::Client> client_;
};

// The word a Vibe state is reported with: done goes out as "idle".
std::string vibe_word(panex::AgentState state);

// The Vibe scan's panes, on a watcher's source; always the agent "vibe".
class VibeFlocket : public vibe::Panes {
 public:
  explicit VibeFlocket(const Source& source) : source_(source) {}

  Result<std::vector<panex::ListedPane>> list_panes() override { return source_.list_panes(); }
  Result<std::vector<panex::ForegroundProcess>> processes(const std::string& pane) override {
    return source_.processes(pane);
  }
  Result<std::string> screen(const std::string& pane) override { return source_.read_pane(pane); }
  Result<void> report(const std::string& pane, panex::AgentState state, uint64_t seq) override {
    return source_.report(pane, "vibe", vibe_word(state), seq);
  }
  Result<void> release(const std::string& pane, uint64_t seq) override { return source_.release(pane, "vibe", seq); }

 private:
  const Source& source_;
};

}  // namespace watcher
