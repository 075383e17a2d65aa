// The cloud machine's host core `HostCore`: the state the host's main loop
// (`cloud/host_run`), the room's calls and the host's workers share, and
// the bridge to the local service (`wendle serve` beside the host) over its
// socket, one connection and one request line per request. Its method
// table, `call`, is defined with the loop in `cloud/host_run`, above the
// take-overs and transfers it reaches.
//
// Thread rule: every changing field sits behind its own named lock ("sign-in
// lock", "signed lock", "inbox lock", "events lock", "backs lock", "moved
// lock", "notices lock") or is an atomic. Whoever uses the core holds at
// most one lock at a time, only to copy or change the value, and none
// while the local service or a program is asked, except "moved lock"
// while moved.json is written, so two saves never interleave. The core
// lives behind one shared owner; `self()` hands a worker its own.
//
//   auto core = cloud::host::HostCore::make({.socket = path, .secret = secret, .data = data, ...});
//   auto reply = core->local("inbox.list", nlohmann::json::object());   // result or CallError
//   auto tasks = core->ask("task.list", {});   // asked now, its reply read later
//   auto listed = core->reply(std::move(tasks));
//   core->with_moved([&](cloud::moved::Book& book) { book.end(mark, now); });
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock/clock.h"
#include "base/env/env.h"
#include "cloud/moved/moved.h"
#include "cloud/room/room.h"
#include "cloud/sign_in/sign_in.h"
#include "panex/server.h"
#include "process/process.h"
#include "sync/sync.h"

namespace cloud::host {

// The longest the bridge waits for the local service's reply line; past it
// the call is "busy". Its slow work (starting agents) runs on threads of
// its own, so a reply this late means it hangs.
inline constexpr std::chrono::milliseconds local_limit{60'000};
// The most a reply line may hold.
inline constexpr size_t most_reply = size_t{64} << 20;

// What the core is made from: fixed for its life.
struct Settings {
  std::string socket;
  std::string secret;
  std::filesystem::path data;
  std::filesystem::path home;
  panex::Owned panes;
  moved::Book moved;
  bool resumed = false;
  // The environment the host reads and its programs run in; ours when none.
  const env::Env* env = nullptr;
  clocks::Clock* clock = &clocks::real();
  std::chrono::milliseconds local_limit = host::local_limit;
};

class HostCore : public room::Core {
 public:
  // The one core, shared; `self()` works from then on.
  static std::shared_ptr<HostCore> make(Settings settings);

  // The host's own methods; every other one goes to the local service
  // unchanged.
  room::CallResult call(std::string_view method, nlohmann::json params) override;

  // One change of the moved book: made, saved, then `moved_changed` raised.
  // A change that happened elsewhere too (agents started, interrupted or
  // capped) stays in memory when the save fails: the next save has it.
  void with_moved(const std::function<void(moved::Book&)>& change);
  // One change asked for (a room call, a new away): when `change` says it
  // changed the book, saved, or undone and the save's error returned.
  std::expected<void, std::error_code> change_moved(const std::function<bool(moved::Book&)>& change);
  // The book saved to moved.json (a failure logged), then `moved_changed`
  // raised; called with "moved lock" held.
  std::expected<void, std::error_code> save_moved(const moved::Book& book);

  // One request to the local service: its result, its own refusal, or
  // "busy" when it can't be reached or doesn't answer in time.
  room::CallResult local(std::string_view method, const nlohmann::json& params);
  // `local` in two halves: the request written on a connection of its
  // own, then its reply read. Requests asked before their replies are
  // read are served side by side (the service serves each connection on
  // a thread of its own).
  using Asked = std::expected<process::Fd, room::CallError>;
  Asked ask(std::string_view method, const nlohmann::json& params);
  room::CallResult reply(Asked asked);
  void tell(std::string name, nlohmann::json value);
  // The local inbox without the pane the running sign-in uses; `asked`
  // is an "inbox.list" already asked.
  room::CallResult inbox_list();
  room::CallResult inbox_list(Asked asked);
  nlohmann::json agents();
  std::vector<nlohmann::json> projects();
  sign_in::Machine sign_ins() const;
  bool signing_in();
  std::optional<nlohmann::json> sign_in_now();
  void refresh_agents();

  std::shared_ptr<HostCore> self() const { return me_.lock(); }
  const env::Env& environment() const { return env_ != nullptr ? *env_ : env::process(); }
  int64_t now() const;

  const std::string socket;
  const std::string secret;
  const std::filesystem::path data;
  const std::filesystem::path home;
  const panex::Owned panes;
  const bool resumed;

  std::shared_ptr<sign_in::Slot> sign_in = std::make_shared<sign_in::Slot>("sign-in lock");
  // Claude Code first, Codex second.
  locks::Named<std::array<sign_in::Status, 2>> signed_{"signed lock"};
  locks::Named<nlohmann::json> inbox{"inbox lock", nlohmann::json{{"entries", nlohmann::json::array()}}};
  locks::Named<std::vector<std::pair<std::string, nlohmann::json>>> events{"events lock"};
  std::atomic<uint64_t> running_jobs{0};
  // Take-over workers running (counted in `running_jobs` too).
  std::atomic<uint32_t> takes{0};
  locks::Named<std::vector<std::string>> backs{"backs lock"};
  locks::Named<moved::Book> moved;
  locks::Named<std::vector<nlohmann::json>> notices{"notices lock"};
  std::atomic<bool> agents_changed{false};
  std::atomic<bool> moved_changed{true};

 private:
  explicit HostCore(Settings settings);
  std::weak_ptr<HostCore> me_;
  const env::Env* env_;
  clocks::Clock* clock_;
  std::chrono::milliseconds local_limit_;
};

// $VORN_IMAGE_VERSION when set to valid text, else "0.0.0".
std::string version(const env::Env& env = env::process());
// The first folder of PATH (split at every ":") holding a regular file of
// that name; an empty folder is the current one.
std::optional<std::filesystem::path> which(std::string_view name, const env::Env& env = env::process());
// The session the agent of that kind runs in the pane; none when it can't
// be read.
std::optional<std::string> session_of(const panex::Flocket& panes, std::string_view kind, const std::string& pane,
                                      const std::string& folder);
// A member's text, none when missing or not text (also when `value` is no
// object).
std::optional<std::string> text_at(const nlohmann::json& value, std::string_view key);
// A member, null when missing (also when `value` is no object).
const nlohmann::json& member_at(const nlohmann::json& value, std::string_view key);
// Whether `path` lies in `folder`, comparing whole path components.
bool inside(std::string_view path, const std::filesystem::path& folder);
// The working folders of the inbox's agents at work (working, or waiting
// on the person), in the inbox's order: what a project's count of agents
// follows.
std::vector<std::string> at_work(const nlohmann::json& inbox);
// A project name from a call: one plain name, no "/", not starting with
// ".", no NUL.
bool plain_name(std::string_view name);

}  // namespace cloud::host
