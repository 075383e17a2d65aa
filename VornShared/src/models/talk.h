// Agents talking to each other: the talk book of "talk.list", the talk part
// of the inbox list, the level the person allows, and the person's decision
// on a message that waits for approval.
#pragma once

#include "client/json_decode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace VornShared {

// An agent is identified by name and project together: "api" in project "a" and "api" in project
// "b" are two agents. The hash at the end of this header combines the same two members, so a
// member added here belongs there too if it is to spread the keys.
struct TalkAgent {
  std::string name;
  // Absent and empty are different values: an agent without a project doesn't equal one whose
  // project is "".
  std::optional<std::string> project;
  bool operator==(const TalkAgent&) const = default;
};

struct TalkMessage {
  enum class Status { waiting, approved, delivered, read, declined };

  std::uint64_t id = 0;
  std::string thread;
  TalkAgent from;
  TalkAgent to;
  std::string kind;  // "ask" or "reply"
  std::string text;
  std::uint64_t at = 0;  // seconds since the Unix epoch
  Status status = Status::waiting;
  std::optional<std::string> reason;  // "rate_limit", "turns" or "loop"
  // The optional flags from here on have three states. An absent flag doesn't equal false, so two
  // messages that differ only in that compare unequal; code that just wants yes or no can use
  // value_or(false).
  std::optional<bool> edited;
  std::optional<bool> byUser;
  std::optional<bool> writtenByUser;
  std::optional<bool> auto_;  // "auto": sent under the talk rules, without approval
  std::optional<bool> answerOnly;
  std::optional<bool> claimedApproval;

  // The warning for a message whose text claimed the person's approval.
  static const std::string& claimWarning();
  // Compares the whole content, not the identity: the same `id` with status waiting and then
  // approved gives two unequal messages. To find a message again after its status changed, compare
  // `id`.
  bool operator==(const TalkMessage&) const = default;
};

struct TalkThread {
  std::string id;
  TalkAgent asker;
  TalkAgent asked;
  std::uint32_t turns = 0;
  bool paused = false;
  std::optional<bool> stopped;
  std::optional<bool> question;
  std::optional<std::string> changes;
  std::optional<std::string> line;
  std::optional<std::int64_t> count;
  // A number, unlike the `waiting` of TalkNow, which holds the messages themselves.
  std::optional<std::int64_t> waiting;
  // Unsigned like the other times, so subtracting a later time from an earlier one wraps: 100 -
  // 105 gives a huge number, not -5. Compare before subtracting.
  std::optional<std::uint64_t> lastAt;
  std::optional<bool> resolved;
  std::optional<std::string> answer;
  std::optional<std::string> note;
  bool operator==(const TalkThread&) const = default;
};

struct TalkNote {
  std::string topic;
  // Plain text rather than a TalkAgent, which is what lets mine() compare it with the word for the
  // person.
  std::string from;
  std::string text;
  std::uint64_t at = 0;

  // Written by the person.
  bool mine() const { return from == "you"; }
  bool operator==(const TalkNote&) const = default;
};

// The direction counts: a pair from "api" to "web" doesn't equal the pair from "web" to "api", so
// a lookup has to put the two agents in the right places.
struct TalkPair {
  TalkAgent from;
  TalkAgent to;
  bool operator==(const TalkPair&) const = default;
};

struct TalkNow {
  std::vector<TalkMessage> waiting;
  std::vector<TalkThread> threads;
  bool operator==(const TalkNow&) const = default;
};

struct TalkBook {
  std::vector<TalkThread> threads;
  std::vector<TalkMessage> messages;
  std::vector<TalkNote> notes;
  std::vector<TalkPair> allowed;
  bool operator==(const TalkBook&) const = default;
};

// The first enumerator has the value 0, so a value-initialised TalkLevel is askEveryTime, the
// level that lets nothing through unasked. A new level needs a title in title() and a word in
// EnumWords below.
enum class TalkLevel { askEveryTime, questionsFreely, everythingFreely };

// The level's title in the person's language.
std::string title(TalkLevel level);

// Exactly one of four choices, each a small struct that carries only what that choice needs: a
// text, a flag or nothing.
struct TalkDecision {
  struct edit {
    std::string text;
    bool operator==(const edit&) const = default;
  };
  struct always {
    bool back = false;
    bool operator==(const always&) const = default;
  };
  // Without members, any two `send` values are equal; what separates `send` from `decline` is
  // which alternative the variant holds. The comparison is still declared because the variant's
  // own == needs it for every alternative.
  struct send {
    bool operator==(const send&) const = default;
  };
  struct decline {
    bool operator==(const decline&) const = default;
  };

  // `edit` comes first, so a default-constructed decision is an edit with an empty text. Set the
  // value explicitly, and take care when reordering, since that changes the default.
  std::variant<edit, always, send, decline> value;
  bool operator==(const TalkDecision&) const = default;
};

template <>
struct EnumWords<TalkMessage::Status> {
  using S = TalkMessage::Status;
  // Each pair deduces to the same type, the enum with a const char*, which std::array needs to
  // deduce its own element type and size.
  static constexpr std::array words{std::pair{S::waiting, "waiting"}, std::pair{S::approved, "approved"},
                                    std::pair{S::delivered, "delivered"}, std::pair{S::read, "read"},
                                    std::pair{S::declined, "declined"}};
};
template <>
struct EnumWords<TalkLevel> {
  static constexpr std::array words{std::pair{TalkLevel::askEveryTime, "ask_every_time"},
                                    std::pair{TalkLevel::questionsFreely, "questions_freely"},
                                    std::pair{TalkLevel::everythingFreely, "everything_freely"}};
};

// In this and the overloads below, the unnamed pointer only selects the overload by its type and
// is never read. The return type is deduced, so each body must be seen before the function is
// used.
inline auto jsonRecord(const TalkAgent*) {
  return record(required("name", &TalkAgent::name), optional("project", &TalkAgent::project));
}

inline auto jsonRecord(const TalkMessage*) {
  return record(required("id", &TalkMessage::id), required("thread", &TalkMessage::thread),
                required("from", &TalkMessage::from), required("to", &TalkMessage::to),
                required("kind", &TalkMessage::kind), required("text", &TalkMessage::text),
                required("at", &TalkMessage::at), required("status", &TalkMessage::status),
                optional("reason", &TalkMessage::reason), optional("edited", &TalkMessage::edited),
                optional("by_user", &TalkMessage::byUser), optional("written_by_user", &TalkMessage::writtenByUser),
                optional("auto", &TalkMessage::auto_), optional("answer_only", &TalkMessage::answerOnly),
                optional("claimed_approval", &TalkMessage::claimedApproval));
}

inline auto jsonRecord(const TalkThread*) {
  return record(required("id", &TalkThread::id), required("asker", &TalkThread::asker),
                required("asked", &TalkThread::asked), required("turns", &TalkThread::turns),
                required("paused", &TalkThread::paused), optional("stopped", &TalkThread::stopped),
                optional("question", &TalkThread::question), optional("changes", &TalkThread::changes),
                optional("line", &TalkThread::line), optional("count", &TalkThread::count),
                optional("waiting", &TalkThread::waiting), optional("last_at", &TalkThread::lastAt),
                optional("resolved", &TalkThread::resolved), optional("answer", &TalkThread::answer),
                optional("note", &TalkThread::note));
}

inline auto jsonRecord(const TalkNote*) {
  return record(required("topic", &TalkNote::topic), required("from", &TalkNote::from),
                required("text", &TalkNote::text), required("at", &TalkNote::at));
}

inline auto jsonRecord(const TalkPair*) {
  return record(required("from", &TalkPair::from), required("to", &TalkPair::to));
}

inline auto jsonRecord(const TalkNow*) {
  return record(required("waiting", &TalkNow::waiting), required("threads", &TalkNow::threads));
}

inline auto jsonRecord(const TalkBook*) {
  return record(required("threads", &TalkBook::threads), required("messages", &TalkBook::messages),
                required("notes", &TalkBook::notes), required("allowed", &TalkBook::allowed));
}

}  // namespace VornShared

// Lets a TalkAgent be the key of an unordered map or set. Equal agents get equal hashes because
// this reads the same members as ==.
template <>
struct std::hash<VornShared::TalkAgent> {
  std::size_t operator()(const VornShared::TalkAgent& agent) const noexcept {
    std::size_t h = std::hash<std::string>{}(agent.name);
    // The shifted copies of the name's hash make the two parts play different roles, so name "a"
    // with project "b" doesn't simply mirror name "b" with project "a", as a bare XOR would.
    return h ^ (std::hash<std::optional<std::string>>{}(agent.project) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};
