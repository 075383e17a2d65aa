// Whether the Claude Code and Codex command lines are installed and signed
// in, for "providers.status". Answers come from a cache that one
// background refresh at a time fills, so a request never waits for a tool.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/env/env.h"

namespace providers {

struct Provider {
  std::string kind;  // "claude" or "codex"
  std::string name;  // "Claude" or "Codex"
  std::optional<bool> signed_in;
  std::optional<std::string> plan;
  bool operator==(const Provider&) const = default;
};
nlohmann::json to_json(const Provider& p);

// What Claude Code's "auth status" and Codex's "login status" print, read
// as the row of each.
Provider claude_status(std::string_view output);
Provider codex_status(std::string_view output);

// Asks each installed tool; tools that aren't installed have no row.
std::vector<Provider> read_all();
// The first existing file of that name on PATH, then in ~/.local/bin,
// /opt/homebrew/bin and /usr/local/bin.
std::optional<std::filesystem::path> find(std::string_view program, const env::Env& env = env::process());
// Standard output then standard error of the program, whatever its exit;
// none when it can't start or is still running at the limit (then killed).
std::optional<std::string> run(const std::filesystem::path& program, const std::string& first,
                               const std::string& second, std::chrono::milliseconds limit = std::chrono::seconds(5));

class Cache {
 public:
  using Read = std::function<std::vector<Provider>()>;
  // Runs a refresh job; production starts a detached thread.
  using Start = std::function<void(std::function<void()>)>;

  explicit Cache(Read read = read_all, clocks::Clock& clock = clocks::real(), Start start = nullptr);

  // The last list (empty before the first refresh ends); starts a refresh
  // when there is none or it is more than two minutes old.
  std::vector<Provider> status();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The list of the process-wide cache.
std::vector<Provider> status();

// The result of "providers.status": {"providers": [...]}.
nlohmann::json status_result();

}  // namespace providers
