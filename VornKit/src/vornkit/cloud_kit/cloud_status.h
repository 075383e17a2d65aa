// The app's picture of the person's cloud machine, read from the service's
// "cloud.status" reply: the machine's state, its hours, the projects kept
// there, the agents and their sign-in, the moves between the Mac and the
// machine, the phones' bring-back requests, the paired devices, the marks
// and the away watch. Read leniently: a nested record, list or map that
// can't be read is dropped (a list or map as a whole), so one odd part of a
// reply never blanks the rest; only the status's own scalars fail it.
// Plain values, decoded fresh from every reply; any thread.
#pragma once

#include "vornkit/cloud_kit/cloud_marks.h"
#include "vornshared/codable/reply_decode.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VornKit {

struct CloudHours {
  double used = 0;
  double limit = 0;
  bool warn = false;
  std::optional<std::int64_t> periodEnd;
  bool operator==(const CloudHours&) const = default;
};

// The subscription was cancelled: why, and when the machine is deleted.
struct CloudEnds {
  std::string reason;
  std::int64_t deleteAt = 0;  // seconds since 1970
  bool operator==(const CloudEnds&) const = default;
};

struct CloudProject {
  struct Origin {
    std::string macName;
    std::string path;  // may begin with "~"
    bool operator==(const Origin&) const = default;
  };

  std::string name;
  std::string kind = "folder";
  std::int64_t sizeBytes = 0;
  std::optional<std::int64_t> updatedAt;
  int agents = 0;
  std::optional<Origin> origin;

  CloudProject() = default;
  CloudProject(std::string name, std::string kind, std::int64_t sizeBytes = 0,
               std::optional<std::int64_t> updatedAt = std::nullopt, int agents = 0,
               std::optional<Origin> origin = std::nullopt)
      : name(std::move(name)),
        kind(std::move(kind)),
        sizeBytes(sizeBytes),
        updatedAt(updatedAt),
        agents(agents),
        origin(std::move(origin)) {}
  // A folder project known only by its name and where it came from.
  CloudProject(std::string name, std::optional<Origin> origin) : name(std::move(name)), origin(std::move(origin)) {}

  const std::string& id() const { return name; }
  bool git() const { return kind == "git"; }
  bool operator==(const CloudProject&) const = default;
};

struct CloudAgent {
  bool installed = true;
  bool signedIn = false;
  std::optional<std::string> method;  // "api_key" or "subscription"
  bool lapsed = false;

  bool withKey() const { return method == "api_key"; }
  bool operator==(const CloudAgent&) const = default;
};

struct CloudSignIn {
  enum class State { opening, waitingForUser, checking, done, failed, cancelled };
  // What the "error" object holds.
  using Problem = CloudAgentMark::Problem;

  std::string job;
  std::string kind;
  State state = State::failed;
  std::optional<std::string> url;  // an absolute web address
  std::optional<std::string> code;
  bool asksCode = false;
  std::optional<std::int64_t> expiresAt;
  std::optional<std::string> reason;
  std::optional<std::string> message;

  CloudSignIn() = default;
  // `asksCode` when not given: exactly for Claude Code.
  CloudSignIn(std::string job, std::string kind, State state, std::optional<std::string> url = std::nullopt,
              std::optional<std::string> code = std::nullopt, std::optional<bool> asksCode = std::nullopt,
              std::optional<std::int64_t> expiresAt = std::nullopt, std::optional<std::string> reason = std::nullopt,
              std::optional<std::string> message = std::nullopt);

  bool finished() const { return state == State::done || state == State::failed || state == State::cancelled; }
  // A wrong code was typed and may be typed again.
  bool wrongCode() const { return reason == "wrong_code" && !finished(); }
  // Only starting over helps.
  bool startsAgain() const { return state == State::failed && (reason == "code_refused" || reason == "expired"); }
  bool operator==(const CloudSignIn&) const = default;
};

struct CloudTransfer {
  enum class Direction { toCloud, toMac };
  enum class Phase { packing, sealing, uploading, waiting, downloading, opening, unpacking, starting, done, failed };
  struct Problem {
    std::string code;
    std::optional<std::string> message;
    bool operator==(const Problem&) const = default;
  };
  struct Result {
    std::optional<std::string> branch;  // the branch that took the work back on the Mac
    std::optional<std::string> folder;  // where the work landed
    std::optional<int> files;
    std::optional<std::string> summary;
    bool operator==(const Result&) const = default;
  };

  std::string transferId;
  Direction direction = Direction::toCloud;
  std::string project;
  Phase phase = Phase::packing;
  std::int64_t doneBytes = 0;
  std::int64_t totalBytes = 0;
  std::optional<Problem> error;
  std::optional<Result> result;

  CloudTransfer() = default;
  CloudTransfer(std::string transferId, Direction direction, std::string project, Phase phase,
                std::int64_t doneBytes = 0, std::int64_t totalBytes = 0, std::optional<Problem> error = std::nullopt,
                std::optional<Result> result = std::nullopt)
      : transferId(std::move(transferId)),
        direction(direction),
        project(std::move(project)),
        phase(phase),
        doneBytes(doneBytes),
        totalBytes(totalBytes),
        error(std::move(error)),
        result(std::move(result)) {}
  // A move known only by where it goes, what and how it ended.
  CloudTransfer(Direction direction, std::string project, Phase phase, std::optional<Result> result)
      : direction(direction), project(std::move(project)), phase(phase), result(std::move(result)) {}

  const std::string& id() const { return transferId; }
  bool finished() const { return phase == Phase::done || phase == Phase::failed; }
  // The share done, in 0...1.
  double fraction() const;
  bool operator==(const CloudTransfer&) const = default;
};

struct CloudBringBackAsked {
  std::string requestId;
  std::string project;
  std::optional<std::string> taskId;
  std::optional<std::string> deviceName;
  bool operator==(const CloudBringBackAsked&) const = default;
};

struct CloudDevice {
  std::string deviceId;
  std::string kind;
  std::string name;
  std::optional<std::int64_t> lastSeen;

  const std::string& id() const { return deviceId; }
  bool operator==(const CloudDevice&) const = default;
};

struct CloudStatus {
  enum class Machine { none, settingUp, ready, asleep, waking, overHours, ending, deleting, unreachable, notPaired };

  Machine machine = Machine::none;
  bool paired = false;
  bool connected = false;
  std::optional<std::string> region;
  std::optional<std::string> version;
  std::optional<CloudHours> hours;
  std::optional<CloudEnds> ends;
  std::vector<CloudProject> projects;
  std::map<std::string, CloudAgent> agents;  // by agent kind
  std::optional<CloudSignIn> signIn;
  std::vector<CloudTransfer> transfers;
  std::vector<CloudBringBackAsked> bringBackAsked;
  std::vector<CloudDevice> devices;
  std::vector<CloudAgentMark> marks;
  std::optional<CloudAway> away;

  bool usable() const { return machine == Machine::ready || machine == Machine::asleep || machine == Machine::waking; }
  bool canBringBack() const { return usable(); }
  // The transfers not finished, in order.
  std::vector<CloudTransfer> going() const;
  bool signedIn(const std::string& kind) const;
  // The sign-in of that kind while it runs.
  std::optional<CloudSignIn> signingIn(const std::string& kind) const;
  // The project sent from that folder of this Mac, its origin written with
  // `home` shortened to "~" or in full.
  std::optional<CloudProject> project(const std::string& folder, const std::string& home) const;
  bool operator==(const CloudStatus&) const = default;
};

// ---- how they are read ----

constexpr auto json_enum(const CloudStatus::Machine*) {
  using M = CloudStatus::Machine;
  return json::words<M>({{"none", M::none},
                         {"setting_up", M::settingUp},
                         {"ready", M::ready},
                         {"asleep", M::asleep},
                         {"waking", M::waking},
                         {"over_hours", M::overHours},
                         {"ending", M::ending},
                         {"deleting", M::deleting},
                         {"unreachable", M::unreachable},
                         {"not_paired", M::notPaired}});
}

constexpr auto json_enum(const CloudSignIn::State*) {
  using S = CloudSignIn::State;
  return json::words<S>({{"opening", S::opening},
                         {"waiting_for_user", S::waitingForUser},
                         {"checking", S::checking},
                         {"done", S::done},
                         {"failed", S::failed},
                         {"cancelled", S::cancelled}});
}

constexpr auto json_enum(const CloudTransfer::Direction*) {
  using D = CloudTransfer::Direction;
  return json::words<D>({{"to_cloud", D::toCloud}, {"to_mac", D::toMac}});
}

constexpr auto json_enum(const CloudTransfer::Phase*) {
  using P = CloudTransfer::Phase;
  return json::words<P>({{"packing", P::packing},
                         {"sealing", P::sealing},
                         {"uploading", P::uploading},
                         {"waiting", P::waiting},
                         {"downloading", P::downloading},
                         {"opening", P::opening},
                         {"unpacking", P::unpacking},
                         {"starting", P::starting},
                         {"done", P::done},
                         {"failed", P::failed}});
}

namespace CloudReading {
// Unknown words read as the fallback case.
CloudStatus::Machine machine(const std::string& word);
CloudSignIn::State signInState(const std::string& word);
CloudTransfer::Phase phase(const std::string& word);
// The text when it is an absolute web address, else none.
std::optional<std::string> webAddress(const std::string& text);
// The code of a sign-in's "error" when it reads as {"code", "message"}.
std::optional<std::string> signInReason(const nlohmann::json& value);
}  // namespace CloudReading

inline auto json_record(const CloudHours*) {
  using H = CloudHours;
  return json::record("CloudHours", json::required("used", &H::used), json::required("limit", &H::limit),
                      json::required("warn", &H::warn), json::field("period_end", &H::periodEnd));
}

inline auto json_record(const CloudEnds*) {
  using E = CloudEnds;
  return json::record("CloudEnds", json::required("reason", &E::reason), json::required("delete_at", &E::deleteAt));
}

inline auto json_record(const CloudProject::Origin*) {
  using O = CloudProject::Origin;
  return json::record("Origin", json::required("mac_name", &O::macName), json::required("path", &O::path));
}

inline auto json_record(const CloudProject*) {
  using P = CloudProject;
  return json::record("CloudProject", json::required("name", &P::name), json::field("kind", &P::kind),
                      json::field("size_bytes", &P::sizeBytes), json::field("updated_at", &P::updatedAt),
                      json::field("agents", &P::agents), json::tolerant("origin", &P::origin));
}

inline auto json_record(const CloudAgent*) {
  using A = CloudAgent;
  return json::record("CloudAgent", json::field("installed", &A::installed), json::field("signed_in", &A::signedIn),
                      json::field("method", &A::method), json::field("lapsed", &A::lapsed));
}

inline auto json_record(const CloudSignIn*) {
  using S = CloudSignIn;
  return json::record("CloudSignIn", json::tolerant("job", &S::job), json::field("kind", &S::kind),
                      json::field<std::string>("state", &S::state, CloudReading::signInState),
                      json::field<std::string>("url", &S::url, CloudReading::webAddress), json::field("code", &S::code),
                      json::fallback(&S::asksCode, [](const S& s) { return s.kind == "claude"; }),
                      json::field("asks_code", &S::asksCode), json::field("expires_at", &S::expiresAt),
                      json::field<nlohmann::json>("error", &S::reason, CloudReading::signInReason),
                      json::field<nlohmann::json>("error", &S::message, CloudReading::problemMessage));
}

inline auto json_record(const CloudTransfer::Problem*) {
  using P = CloudTransfer::Problem;
  return json::record("Problem", json::required("code", &P::code), json::field("message", &P::message));
}

inline auto json_record(const CloudTransfer::Result*) {
  using R = CloudTransfer::Result;
  return json::record("Result", json::field("branch", &R::branch), json::field("folder", &R::folder),
                      json::field("files", &R::files), json::field("summary", &R::summary));
}

inline auto json_record(const CloudTransfer*) {
  using T = CloudTransfer;
  return json::record("CloudTransfer", json::required("transfer_id", &T::transferId),
                      json::required("direction", &T::direction), json::field("project", &T::project),
                      json::required<std::string>("phase", &T::phase, CloudReading::phase),
                      json::field("done_bytes", &T::doneBytes), json::field("total_bytes", &T::totalBytes),
                      json::tolerant("error", &T::error), json::tolerant("result", &T::result));
}

inline auto json_record(const CloudBringBackAsked*) {
  using B = CloudBringBackAsked;
  return json::record("CloudBringBackAsked", json::required("request_id", &B::requestId),
                      json::required("project", &B::project), json::field("task_id", &B::taskId),
                      json::field("device_name", &B::deviceName));
}

inline auto json_record(const CloudDevice*) {
  using D = CloudDevice;
  return json::record("CloudDevice", json::required("device_id", &D::deviceId), json::required("kind", &D::kind),
                      json::required("name", &D::name), json::field("last_seen", &D::lastSeen));
}

inline auto json_record(const CloudStatus*) {
  using S = CloudStatus;
  return json::record("CloudStatus", json::field<std::string>("state", &S::machine, CloudReading::machine),
                      json::field("paired", &S::paired), json::field("connected", &S::connected),
                      json::field("region", &S::region), json::field("version", &S::version),
                      json::tolerant("hours", &S::hours), json::tolerant("ends", &S::ends),
                      json::tolerant("projects", &S::projects), json::tolerant("agents", &S::agents),
                      json::tolerant("sign_in", &S::signIn), json::tolerant("transfers", &S::transfers),
                      json::tolerant("bring_back_asked", &S::bringBackAsked), json::tolerant("devices", &S::devices),
                      json::tolerant("marks", &S::marks), json::tolerant("away", &S::away));
}

}  // namespace VornKit
