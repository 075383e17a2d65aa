// The reply of "inbox.list", which the app polls: every agent's entry and
// what the service has in progress around them.
#pragma once

#include "models/entry.h"
#include "client/json_decode.h"
#include "models/talk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

// A move of an agent into the service's own terminals.
struct AgentMove {
  enum class State { waiting, moving, moved, failed };

  std::string name;
  // Only a starting value; the decoder requires the state.
  State state = State::waiting;
  std::optional<std::string> message;
  bool operator==(const AgentMove&) const = default;
};

// Changes may be none, while thread and line must be sent.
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

// Names its agent by a plain text, as Overlap::agents does; nothing here checks that the agent is
// in that list.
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
  // Holds texts and a number only, no link to an Entry, so it stays valid when the entries are
  // replaced.
  std::string target;
  std::string question;
  std::int64_t key = 0;
  std::string command;

  // The question serves as the identity, so two reads of one target with different questions are
  // distinct. The reference points into this object and must not outlive it.
  const std::string& id() const { return question; }
  bool operator==(const ReadWaiting&) const = default;
};

struct InboxList {
  std::vector<Entry> entries;
  // Taken from the reply as sent, not counted from entries, so the two need not agree.
  std::int64_t waiting = 0;
  // A list the reply leaves out stays none; it is not an empty list.
  std::optional<std::vector<AgentMove>> moves;
  std::optional<std::vector<TalkChange>> talkChanges;
  // None when the reply has no talk, like the lists around it.
  std::optional<TalkNow> talk;
  std::optional<std::vector<Overlap>> overlaps;
  std::optional<std::vector<ReadWaiting>> reads;
  // A list that is none and one that is empty compare unequal, so a reply that starts sending an
  // empty "moves" counts as changed.
  bool operator==(const InboxList&) const = default;
};

template <>
struct EnumWords<AgentMove::State> {
  using S = AgentMove::State;
  // The declaration order of State is repeated here, and allCases follows this table and not the
  // enum.
  static constexpr std::array words{std::pair{S::waiting, "waiting"}, std::pair{S::moving, "moving"},
                                    std::pair{S::moved, "moved"}, std::pair{S::failed, "failed"}};
};

inline auto jsonRecord(const AgentMove*) {
  return record(required("name", &AgentMove::name), required("state", &AgentMove::state),
                optional("message", &AgentMove::message));
}

inline auto jsonRecord(const TalkChange*) {
  return record(required("thread", &TalkChange::thread), required("line", &TalkChange::line),
                optional("changes", &TalkChange::changes));
}

inline auto jsonRecord(const OverlapFile*) {
  return record(required("name", &OverlapFile::name), required("path", &OverlapFile::path));
}

inline auto jsonRecord(const OverlapWait*) {
  return record(required("agent", &OverlapWait::agent), required("words", &OverlapWait::words));
}

// Files and wait are lists of records, each element read through the jsonRecord of its own type
// above.
inline auto jsonRecord(const Overlap*) {
  return record(required("id", &Overlap::id), required("agents", &Overlap::agents), required("files", &Overlap::files),
                required("pending", &Overlap::pending), required("wait", &Overlap::wait));
}

inline auto jsonRecord(const ReadWaiting*) {
  return record(required("target", &ReadWaiting::target), required("question", &ReadWaiting::question),
                required("key", &ReadWaiting::key), required("command", &ReadWaiting::command));
}

// Only entries and waiting are required. The others go into optionals, which is what lets a
// left-out list stay none; reading them into plain vectors would lose that difference.
inline auto jsonRecord(const InboxList*) {
  return record(required("entries", &InboxList::entries), required("waiting", &InboxList::waiting),
                optional("moves", &InboxList::moves), optional("talk_changes", &InboxList::talkChanges),
                optional("talk", &InboxList::talk), optional("overlaps", &InboxList::overlaps),
                optional("reads", &InboxList::reads));
}

}  // namespace VornShared
