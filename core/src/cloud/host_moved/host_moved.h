// Taking over a Mac's marked agents while it is away, and following them:
// the away booked as "taking" and its worker (the away record from the
// control service, the sealed plan opened with that Mac's keys, the change
// sets applied, one agent started per chosen entry), the reports on an
// away to the control service, and the three steps of every pass of the
// host's loop that keep the moved book in step with the inbox: states and
// kept questions, answers carried across a pause, the six-hour cap.
//
// Thread rule: `take_away` runs on the caller's thread and returns at once;
// each new away gets one worker thread, counted in `running_jobs` and
// holding an owning reference to the core. The loop steps run on the loop's
// thread. All take "moved lock" only to copy or change the book (and save
// it), never while the control service, the transfer service or the local
// service is asked.
//
//   cloud::host_moved::take_away(*core, away_id, "gone");
//   cloud::host_moved::follow(*core, room, inbox);
//   cloud::host_moved::carry(*core, inbox, elapsed_s);
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/host/host.h"
#include "cloud/moved/moved.h"
#include "cloud/room/room.h"

namespace cloud::host_moved {

// An away id as a Mac's `moved.start` may name it: 32 hexadecimal digits,
// any case, made lower case; none for anything else.
std::optional<std::string> away_id_of(const nlohmann::json& value);

// The control service's path of an away: every byte of the id but ASCII
// letters, digits, '-', '_' and '~' escaped, so any id, "." and ".."
// among them, stays one segment.
std::string away_path(std::string_view away_id);

// Books the away as "taking" (once per id) and starts its worker. An id
// longer than `moved::most_away_id`, or one named while 16 others are
// being taken, is left out with a line on standard error.
void take_away(host::HostCore& core, const std::string& away_id, const std::string& reason);
// The take-over itself, on the worker.
std::expected<void, room::CallError> take_now(host::HostCore& core, const std::string& away_id);
// Tells the control service how the away stands; false only when it says
// the away came too late.
bool report(host::HostCore& core, const moved::Away& away, std::string_view state);
// The away and its live agents failed; the agents are interrupted.
void too_late(host::HostCore& core, const std::string& away_id);

struct Choice {
  std::vector<nlohmann::json> chosen;
  std::vector<nlohmann::json> skipped;
};
// Which plan entries are carried on here, and why the others are not.
Choice choose(const nlohmann::json& plan, const std::optional<std::vector<std::string>>& marks,
              const std::vector<moved::Away>& aways, const std::function<bool(const std::string&)>& has_folder,
              const std::function<bool(std::string_view)>& signed_in);
// The first prompt of the agent that carries a plan entry on.
std::string first_words(const nlohmann::json& entry);

// The moved agents' states and kept questions from the pass's inbox.
void follow(host::HostCore& core, const room::Room& room, const nlohmann::json& inbox);
// Recorded answers told or pressed, and the paused text, `elapsed_s`
// seconds after the loop began.
void carry(host::HostCore& core, const nlohmann::json& inbox, int64_t elapsed_s);
// Adds `secs` of run time; the agents of aways past the cap are
// interrupted, reported "capped", told to the Macs and noticed to phones.
void cap(host::HostCore& core, int64_t secs);

// The two texts an agent is told after a pause.
inline constexpr std::string_view paused_text =
    "Vorn Cloud paused while you waited and has just started again. Carry on where you left off; if you were "
    "asking the user something, ask again.";
std::string answered_text(const moved::Answer& answer);

}  // namespace cloud::host_moved
