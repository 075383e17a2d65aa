// Signing Claude Code and Codex in on the cloud machine, on request of a
// paired Mac or phone: with an API key (kept for Claude Code, handed to
// Codex's own login), or interactively, the agent's login running in a pane
// of the local service's pane server while a follower thread reads its
// screen for the link, the device code and the verdict, and the code the
// person copies back is typed in. Also each agent's status, signing out, and
// which kinds were signed in before ("sign-ins.json").
//
// Thread rule: the one sign-in slot (`Running`) is shared behind "sign-in
// lock" between the calls and the follower; the follower reads the pane and
// runs the agent's program without it, and acts afterwards only when the
// slot still holds its job. A `Machine` is made afresh for every call and
// holds only copies. Keys are never logged; typed codes and read keys are
// overwritten with zeros once used.
//
//   auto slot = std::make_shared<cloud::sign_in::Slot>("sign-in lock");
//   auto started = machine.start(slot, cloud::sign_in::Kind::claude);  // sign-in JSON or refusal
//   machine.input(*slot, job, "code#state");
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock/clock.h"
#include "base/env/env.h"
#include "cloud/room/room.h"
#include "panex/server.h"
#include "sync/sync.h"

namespace cloud::sign_in {

enum class Kind { claude, codex };
// "claude", "codex".
std::string_view word(Kind kind);
// "Claude Code", "Codex".
std::string_view display_name(Kind kind);
std::optional<Kind> kind_of(std::string_view word);

using Result = room::CallResult;

// One agent's sign-in as read now.
struct Status {
  bool signed_in = false;
  std::optional<std::string> method;  // "api_key" or "subscription"
  bool operator==(const Status&) const = default;
};

// What reading the screen decided.
enum class Saw { go_on, succeeded, stop };

// One interactive sign-in.
struct SignIn {
  std::optional<int64_t> ended_at;
  std::string job;
  std::string state;  // opening, waiting_for_user, checking; done, failed, cancelled
  std::optional<std::string> url;
  std::optional<std::string> code;
  std::optional<std::pair<std::string, std::string>> error;
  int64_t expires_at = 0;
  uint32_t complaints = 0;
  Kind kind = Kind::claude;

  bool running() const;
  Saw saw(std::string_view screen, int64_t now);
  void end(std::string state, std::optional<std::pair<std::string, std::string>> error, int64_t at);
  void typed();
  nlohmann::json json() const;
};

// The host's one sign-in slot.
struct Running {
  std::optional<SignIn> current;
  std::optional<std::string> pane;
  std::optional<std::string> workspace;
};
using Slot = locks::Named<Running>;

// Which kinds were ever signed in on this machine.
struct Remembered {
  bool claude = false;
  bool codex = false;
  bool of(Kind kind) const { return kind == Kind::claude ? claude : codex; }
  static Remembered load(const std::filesystem::path& data);
  // Writes "sign-ins.json" with the kind's flag set to `value` and the
  // other as loaded.
  static std::expected<void, std::error_code> signed_in(Remembered loaded, const std::filesystem::path& data, Kind kind,
                                                        bool value);
};

// How long an agent's program may run for a short answer.
inline constexpr std::chrono::seconds run_limit{10};

// The context of one operation.
struct Machine {
  std::filesystem::path home;
  std::filesystem::path data;
  panex::Owned panes;
  // The environment the programs are found on and run in; ours when none.
  const env::Env* env = nullptr;
  clocks::Clock* clock = &clocks::real();

  Result start(const std::shared_ptr<Slot>& slot, Kind kind) const;
  Result input(Slot& slot, std::string_view job, std::string text) const;
  Result cancel(Slot& slot, std::string_view job) const;
  Result set_api_key(Kind kind, std::string key) const;
  Result sign_out(Kind kind, std::string_view what) const;
  Status status(Kind kind) const;
  // The follower thread's body.
  void follow(const std::shared_ptr<Slot>& slot, const std::string& job, const std::string& pane) const;
  // With "sign-in lock" held: ctrl+c to the pane, the workspace closed, a
  // running sign-in ended "cancelled".
  void close(Running& running) const;

  const env::Env& environment() const { return env != nullptr ? *env : env::process(); }
  int64_t now() const;
};

// One agent's sign-in state for the listings.
nlohmann::json agent_json(bool installed, const Status& status, const SignIn* current, bool remembered);
// Removes the token file an older host kept; errors are ignored.
void forget_old_token(const std::filesystem::path& data);

// ---- text and process utilities ----

// Trimmed; 1 to 512 bytes with no white space and no control characters.
std::optional<std::string> clean_input(std::string_view text);
// The first folder of PATH holding a file of that name.
std::optional<std::filesystem::path> which(std::string_view name, const env::Env& env);
// The screen without carriage returns and terminal control sequences.
std::string plain(std::string_view screen);
std::optional<std::string> find_link(std::string_view plain_text);
std::optional<std::string> find_claude_link(std::string_view plain_text);
std::optional<std::string> find_device_code(std::string_view plain_text);
// The exit status after the bottom-most end marker that reads as a number.
std::optional<int32_t> ended(std::string_view plain_text);
// The shell line typed into the sign-in pane for the kind's login.
std::string login_line(Kind kind, const std::filesystem::path& program);

struct Ran {
  bool ok = false;
  std::string out;
};
// The program run from `home` with HOME set to it, standard error
// discarded, `input` and a newline on standard input when given; killed
// and none after `run_limit`, none when it can't start.
std::optional<Ran> run_briefly(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const std::filesystem::path& home, const std::optional<std::string>& input,
                               const env::Env& env);
// Marks the key approved (or withdraws it) in Claude Code's settings.
std::expected<void, std::string> approve_claude_key(const std::filesystem::path& home, std::string_view key,
                                                    bool approve, const env::Env& env);

}  // namespace cloud::sign_in
