// The reply of "inbox.list", which the app polls: every agent's entry and
// what the service has in progress around them.
#pragma once

#include "vornshared/client/timed_reply.h"
#include "vornshared/codable/reply_decode.h"
#include "vornshared/models/entry.h"
#include "vornshared/models/talk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

// A move of an agent into the service's own terminals.
struct AgentMove {
  enum class State { waiting, moving, moved, failed };

  std::string name;
  State state = State::waiting;
  std::optional<std::string> message;
  bool operator==(const AgentMove&) const = default;
};

struct TalkChange {
  std::string thread;
  std::string line;
  std::optional<std::string> changes;
  bool operator==(const TalkChange&) const = default;
};

struct OverlapFile {
  std::string name;
  std::string path;
  bool operator==(const OverlapFile&) const = default;
};

struct OverlapWait {
  std::string agent;
  std::string words;
  bool operator==(const OverlapWait&) const = default;
};

// Agents changing the same files.
struct Overlap {
  std::string id;
  std::vector<std::string> agents;
  std::vector<OverlapFile> files;
  std::vector<std::string> pending;
  std::vector<OverlapWait> wait;
  bool operator==(const Overlap&) const = default;
};

// A read request of an agent that waits for the person.
struct ReadWaiting {
  std::string target;
  std::string question;
  std::int64_t key = 0;
  std::string command;

  const std::string& id() const { return question; }
  bool operator==(const ReadWaiting&) const = default;
};

struct InboxList {
  std::vector<Entry> entries;
  std::int64_t waiting = 0;
  // A list the reply leaves out stays none; it is not an empty list.
  std::optional<std::vector<AgentMove>> moves;
  std::optional<std::vector<TalkChange>> talkChanges;
  std::optional<TalkNow> talk;
  std::optional<std::vector<Overlap>> overlaps;
  std::optional<std::vector<ReadWaiting>> reads;
  bool operator==(const InboxList&) const = default;
};

constexpr auto json_enum(const AgentMove::State*) {
  using S = AgentMove::State;
  return json::words<AgentMove::State>(
      {{"waiting", S::waiting}, {"moving", S::moving}, {"moved", S::moved}, {"failed", S::failed}});
}

inline auto json_record(const AgentMove*) {
  return json::record("AgentMove", json::required("name", &AgentMove::name), json::required("state", &AgentMove::state),
                      json::field("message", &AgentMove::message));
}

inline auto json_record(const TalkChange*) {
  return json::record("TalkChange", json::required("thread", &TalkChange::thread),
                      json::required("line", &TalkChange::line), json::field("changes", &TalkChange::changes));
}

inline auto json_record(const OverlapFile*) {
  return json::record("OverlapFile", json::required("name", &OverlapFile::name),
                      json::required("path", &OverlapFile::path));
}

inline auto json_record(const OverlapWait*) {
  return json::record("OverlapWait", json::required("agent", &OverlapWait::agent),
                      json::required("words", &OverlapWait::words));
}

inline auto json_record(const Overlap*) {
  return json::record("Overlap", json::required("id", &Overlap::id), json::required("agents", &Overlap::agents),
                      json::required("files", &Overlap::files), json::required("pending", &Overlap::pending),
                      json::required("wait", &Overlap::wait));
}

inline auto json_record(const ReadWaiting*) {
  return json::record("ReadWaiting", json::required("target", &ReadWaiting::target),
                      json::required("question", &ReadWaiting::question), json::required("key", &ReadWaiting::key),
                      json::required("command", &ReadWaiting::command));
}

inline auto json_record(const InboxList*) {
  return json::record("InboxList", json::required("entries", &InboxList::entries),
                      json::required("waiting", &InboxList::waiting), json::field("moves", &InboxList::moves),
                      json::field("talk_changes", &InboxList::talkChanges), json::field("talk", &InboxList::talk),
                      json::field("overlaps", &InboxList::overlaps), json::field("reads", &InboxList::reads));
}

// What of the list moves with the clock alone: how long each entry has
// waited and when it went quiet.
inline constexpr std::string_view inboxTimedKeys[] = {"waited_ms", "quiet_since"};
inline constexpr TimedPlaces inboxTimedPlaces{"entries", inboxTimedKeys};

// One of those numbers put into a decoded list, as decoding it would have.
inline void putInTimed(InboxList& list, const TimedNumber& number) {
  if (number.record >= list.entries.size() || number.key >= std::size(inboxTimedKeys)) return;
  Entry& entry = list.entries[number.record];
  if (inboxTimedKeys[number.key] == "waited_ms")
    entry.waitedMs = number.value;
  else
    entry.quietSince = dateFromMilliseconds(number.value);
}

}  // namespace VornShared
