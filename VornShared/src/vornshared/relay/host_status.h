// How the cloud machine stands, as its room reports it inside every status
// message: version and state, project folders, usage hours, a sign-in under
// way, the agents' sign-in states, paired devices and the agents it carries
// on for an absent Mac. Every word is free text, so a new one from the
// machine reads; each member is read on its own, so a fault costs only it.
#pragma once

#include "vornshared/codable/reply_decode.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

// An absent member means that the machine didn't say or that the value couldn't be read, while an
// empty list is an answer of its own. Code that shows a status should keep the two apart.
struct HostStatus {
  struct Project {
    // With no required member, an empty object reads as a Back with everything absent, which still
    // differs from a project that has no back at all.
    struct Back {
      std::optional<std::string> requestId;
      std::optional<std::string> state;
      std::optional<std::string> branch;
      std::optional<std::string> folder;
      std::optional<std::int64_t> at;
      bool operator==(const Back&) const = default;
    };
    std::string name;
    std::optional<std::string> kind;
    std::optional<std::int64_t> sizeBytes;
    std::optional<Back> back;
    bool operator==(const Project&) const = default;
  };

  // Read used and limit together; the defaults of 0 are not a meaningful pair.
  struct Hours {
    double used = 0;
    double limit = 0;
    // The machine's own word, not worked out from used and limit, so it can differ from what over
    // says.
    std::optional<bool> warn;
    // Reaching the limit already counts: 10 of 10 is over, 9.5 of 10 is not. A default Hours, 0 of
    // 0, is over too, so ask only when the status has hours.
    bool over() const { return used >= limit; }
    bool operator==(const Hours&) const = default;
  };

  // Only kind is required, so the other members must be checked before use.
  struct SignIn {
    struct Failure {
      std::string code;
      std::optional<std::string> message;
      bool operator==(const Failure&) const = default;
    };
    std::string kind;
    std::optional<std::string> url;
    std::optional<std::string> code;
    std::optional<std::int64_t> expiresAt;
    std::optional<std::string> state;
    std::optional<std::string> job;
    // Absent is not the same as false: the machine didn't say.
    std::optional<bool> asksCode;
    // Its code is separate from the sign-in's own code above.
    std::optional<Failure> error;
    bool operator==(const SignIn&) const = default;
  };

  struct Device {
    std::string deviceId;
    std::optional<std::string> kind;
    std::optional<std::string> name;
    std::optional<std::int64_t> lastSeen;
    bool operator==(const Device&) const = default;
  };

  // Has no name of its own: the key in the agents map says which agent it is. Each member may be
  // absent, so signedIn without a value doesn't mean signed out.
  struct Agent {
    std::optional<bool> installed;
    std::optional<std::string> state;
    std::optional<bool> signedIn;
    std::optional<std::string> method;
    std::optional<bool> lapsed;
    bool operator==(const Agent&) const = default;
  };

  // Only markId and name are sure to be there.
  struct Moved {
    std::string markId;
    std::optional<std::string> awayId;
    std::optional<std::string> target;
    std::string name;
    std::optional<std::string> project;
    std::optional<std::string> kind;
    std::optional<std::string> title;
    std::optional<std::string> from;
    std::optional<std::int64_t> at;
    std::optional<std::string> state;
    std::optional<std::int64_t> runningS;
    bool operator==(const Moved&) const = default;
  };

  std::string kind = "cloud";  // also when the key is missing or null
  std::optional<std::string> name;
  std::optional<std::string> state;
  std::optional<std::string> version;
  std::optional<std::vector<Project>> projects;
  std::optional<Hours> hours;
  std::optional<SignIn> signIn;
  std::optional<std::vector<Device>> devices;
  // std::map keeps the agents in the order of their keys, so going through them gives the same
  // order whatever order they arrived in.
  std::optional<std::map<std::string, Agent>> agents;
  std::optional<std::vector<Moved>> moved;

  // Compares every member, the doubles in hours exactly, so the smallest change in use makes two
  // statuses unequal.
  bool operator==(const HostStatus&) const = default;
};

// The pointer only selects the overload by its type; its value isn't used. The same goes for the
// records below.
inline auto json_record(const HostStatus::Project::Back*) {
  using B = HostStatus::Project::Back;
  return json::record("Back", json::field("request_id", &B::requestId), json::field("state", &B::state),
                      json::field("branch", &B::branch), json::field("folder", &B::folder), json::field("at", &B::at));
}
inline auto json_record(const HostStatus::Project*) {
  using P = HostStatus::Project;
  return json::record("Project", json::required("name", &P::name), json::field("kind", &P::kind),
                      json::field("size_bytes", &P::sizeBytes), json::field("back", &P::back));
}
inline auto json_record(const HostStatus::Hours*) {
  using H = HostStatus::Hours;
  // Both numbers are required, since a missing limit left at 0 would make over true for any use.
  return json::record("Hours", json::required("used", &H::used), json::required("limit", &H::limit),
                      json::field("warn", &H::warn));
}
inline auto json_record(const HostStatus::SignIn::Failure*) {
  using F = HostStatus::SignIn::Failure;
  return json::record("Failure", json::required("code", &F::code), json::field("message", &F::message));
}
inline auto json_record(const HostStatus::SignIn*) {
  using S = HostStatus::SignIn;
  // A plain field may be missing, but a value of the wrong type fails the record: asks_code as
  // text makes the sign-in unreadable, and the status then leaves it out.
  return json::record("SignIn", json::required("kind", &S::kind), json::field("url", &S::url),
                      json::field("code", &S::code), json::field("expires_at", &S::expiresAt),
                      json::field("state", &S::state), json::field("job", &S::job),
                      json::field("asks_code", &S::asksCode), json::field("error", &S::error));
}
inline auto json_record(const HostStatus::Device*) {
  using D = HostStatus::Device;
  return json::record("Device", json::required("device_id", &D::deviceId), json::field("kind", &D::kind),
                      json::field("name", &D::name), json::field("last_seen", &D::lastSeen));
}
inline auto json_record(const HostStatus::Agent*) {
  using A = HostStatus::Agent;
  // Nothing is required here, so an agent reported as an empty object still keeps its place in the
  // map.
  return json::record("Agent", json::field("installed", &A::installed), json::field("state", &A::state),
                      json::field("signed_in", &A::signedIn), json::field("method", &A::method),
                      json::field("lapsed", &A::lapsed));
}
inline auto json_record(const HostStatus::Moved*) {
  using M = HostStatus::Moved;
  // The wire names are the contract with the machine; a C++ member can be renamed freely as long
  // as its text here stays.
  return json::record("Moved", json::required("mark_id", &M::markId), json::field("away_id", &M::awayId),
                      json::field("target", &M::target), json::required("name", &M::name),
                      json::field("project", &M::project), json::field("kind", &M::kind),
                      json::field("title", &M::title), json::field("from", &M::from), json::field("at", &M::at),
                      json::field("state", &M::state), json::field("running_s", &M::runningS));
}
// Only a "kind" that isn't text fails; any other member that can't be read is left absent.
inline auto json_record(const HostStatus*) {
  using H = HostStatus;
  // For example, hours with used but no limit can't be read, so hours stays absent while name,
  // state and the rest are kept. A new member should be tolerant as well, or a fault in it would
  // cost the whole status.
  return json::record("HostStatus", json::field("kind", &H::kind), json::tolerant("name", &H::name),
                      json::tolerant("state", &H::state), json::tolerant("version", &H::version),
                      json::tolerant("projects", &H::projects), json::tolerant("hours", &H::hours),
                      json::tolerant("sign_in", &H::signIn), json::tolerant("devices", &H::devices),
                      json::tolerant("agents", &H::agents), json::tolerant("moved", &H::moved));
}

}  // namespace VornShared
