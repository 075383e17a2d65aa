/*
 * Sends pane reads and agent reports either through a socket client or through the flocket's
 * command line. Whether client_ is set decides the way for each call, and detect settles that
 * once. Both ways give the same result type, so callers handle errors alike.
 */
#include "watcher/internal/source.h"

#include <filesystem>
#include <system_error>

#include "base/json/decode.h"
#include "panex/verbs.h"

namespace watcher {

Source Source::detect(const panex::Flocket& flocket) {
  std::optional<panex::socket::Client> client;
  if (auto path = flocket.socket_path()) {
    std::error_code ignored;
    // A failed lookup counts as no file and leads to the command line. This checks only that
    // something is at the path, not that a server answers there.
    if (std::filesystem::exists(std::filesystem::symlink_status(*path, ignored)))
      client.emplace(panex::socket::Client::kept(*path));
  }
  return Source(flocket, std::move(client));
}

Result<std::vector<panex::Agent>> Source::list_agents() const {
  return client_ ? client_->list_agents() : panex::list_agents(flocket_);
}

Result<std::string> Source::read_agent(const std::string& target) const {
  if (client_) return client_->read_visible(target);
  return panex::read(flocket_, target, panex::Source::Visible, std::nullopt, false);
}

Result<std::string> Source::read_pane(const std::string& pane) const {
  if (client_) return client_->read_pane_visible(pane, true);
  // The format is asked for by name so that the colours survive, matching the socket read above.
  return flocket_.run({"pane", "read", pane, "--source", "visible", "--format", "ansi"});
}

Result<std::vector<panex::ListedPane>> Source::list_panes() const {
  return client_ ? client_->list_panes() : panex::list_panes(flocket_);
}

Result<std::vector<panex::ForegroundProcess>> Source::processes(const std::string& pane) const {
  return client_ ? client_->foreground_processes(pane) : panex::foreground_processes(flocket_, pane);
}

Result<void> Source::report(const std::string& pane, const std::string& agent, const std::string& state,
                            uint64_t seq) const {
  return client_ ? client_->report_agent(pane, agent, state, seq)
                 : panex::report_agent(flocket_, pane, agent, state, seq);
}

Result<void> Source::release(const std::string& pane, const std::string& agent, uint64_t seq) const {
  return client_ ? client_->release_agent(pane, agent, seq) : panex::release_agent(flocket_, pane, agent, seq);
}

std::string vibe_word(panex::AgentState state) {
  // Done is the one state renamed; the others go out as their JSON words.
  if (state == panex::AgentState::Done) return "idle";
  return std::string(json::word(state));
}

}  // namespace watcher
