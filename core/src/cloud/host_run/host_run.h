// `wendle host`: the start of the cloud machine's host (the data folder,
// the identity, the local service started as `serve` with a fresh secret,
// the host core, the room) and its main loop of about one pass a second:
// the room opened and joined at the relay, ready and idle reports to the
// control service, the inbox read and offered, moved agents followed, the
// resume list kept, everything due sent to the Macs and phones. Also the
// host core's method table (`HostCore::call`), which stands here because
// it reaches the take-overs and transfers built on the core.
//
// Thread rule: one thread runs the loop, the room and the room's calls;
// it takes the core's locks one at a time and none across a request. The
// stop flag is the one thing another thread (a signal) touches.
//
//   if (auto failed = cloud::host::run()) { print(*failed); return 1; }
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock/clock.h"
#include "base/env/env.h"
#include "cloud/control/control.h"
#include "cloud/host/host.h"
#include "cloud/idle/idle.h"
#include "cloud/relay/relay.h"
#include "cloud/resume/resume.h"
#include "cloud/room/room.h"
#include "process/process.h"

namespace cloud::host {

// Runs the host until it is stopped; the failure text, if any.
std::optional<std::string> run();

// Ends the local service the host started: its own pane server first, with
// the agents in it (they must not outlive the host), then the service, whose
// input is closed and which is waited for.
void end_local(HostCore& core, process::Child& local);

// The loop's state and its one pass. `run` makes it from the environment;
// tests make it around their own core, room and stand-ins.
struct Loop {
  std::shared_ptr<HostCore> core;
  room::Room room;
  relay::Relay relay;
  std::optional<control::Control> control;
  resume::Resume resume;
  bool cold = true;
  const env::Env* env = &env::process();
  clocks::Clock* clock = &clocks::real();
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  // The local service; none when the test plays it.
  std::optional<process::Child> local;
  // How long a pass listens on the room's socket.
  std::chrono::milliseconds window{1000};

  clocks::Steady started{};
  std::string reason;
  std::optional<clocks::Steady> last_ready;
  clocks::Steady next_try{};
  // The wait after the next failed try to open or join the room.
  clocks::Duration retry = std::chrono::seconds(5);
  std::optional<relay::Socket> socket;
  std::map<std::string, std::pair<room::Out, clocks::Steady>> pending;
  std::vector<std::pair<clocks::Steady, room::Out>> delayed;
  clocks::Steady cap_check{};
  std::optional<clocks::Steady> projects_check;
  std::optional<nlohmann::json> last_tasks;
  std::optional<nlohmann::json> last_sign_in;
  idle::Idle idle_timer;
  std::optional<int64_t> unheard_since;

  // The state a loop begins with.
  void begin();
  // One pass: go on, end (stopped, or idle too long unheard), or the
  // failure text the host ends with.
  enum class Next { go_on, end };
  std::expected<Next, std::string> pass();
  // The end: the resume list and the identity saved, the socket closed,
  // the local service ended (`end_local`).
  void shut_down();

 private:
  void open_and_connect();
  void retry_later();
  void lost_room();
  void ready_report();
  void inbox_step(room::Outs& outs, HostCore::Asked asked);
  void projects_step(room::Outs& outs);
  void receive(room::Outs& outs);
  void on_frame(const nlohmann::json& frame, room::Outs& outs);
  void greet_macs(room::Outs& outs);
  void collect(room::Outs& outs);
  void send(room::Outs& outs);
  void close_retired();
  bool idle_step();
  void save_identity();
  bool old(const std::optional<clocks::Steady>& at, std::chrono::seconds age);
};

}  // namespace cloud::host
