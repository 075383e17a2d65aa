// Agents talking to each other: the talk book of "talk.list", the talk part
// of the inbox list, the level the person allows, and the person's decision
// on a message that waits for approval.
#pragma once

#include "vornshared/codable/reply_decode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace VornShared {

// Name and project together tell agents apart: the same name in two projects makes two agents, and
// a missing project isn't equal to an empty one. The hash at the end of this header reads the same
// two members.
struct TalkAgent {
  std::string name;
  std::optional<std::string> project;
  bool operator==(const TalkAgent&) const = default;
};

// One message, used both in the waiting list of TalkNow and in the TalkBook. The optional members
// keep "not given" apart from a value, and the comparison does too: an absent flag differs from
// false.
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
  // For this and the optional flags below, test the value and not just its presence: an optional
  // that holds false still converts to true in a condition.
  std::optional<bool> edited;
  std::optional<bool> byUser;
  std::optional<bool> writtenByUser;
  // The underscore is there because auto is a C++ keyword; the JSON key has none.
  std::optional<bool> auto_;  // "auto": sent under the talk rules, without approval
  std::optional<bool> answerOnly;
  std::optional<bool> claimedApproval;

  // The warning for a message whose text claimed the person's approval.
  static const std::string& claimWarning();
  bool operator==(const TalkMessage&) const = default;
};

// One conversation between two agents, where asker and asked are fixed roles rather than the
// sender and receiver of a single message. Its id is text, while a message's id is a number.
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
  std::optional<std::int64_t> waiting;
  // Has no value when no time is given, so 0 needn't serve as a marker.
  std::optional<std::uint64_t> lastAt;
  std::optional<bool> resolved;
  std::optional<std::string> answer;
  std::optional<std::string> note;
  std::optional<bool> dismissed;  // put away by the person; kept in the book
  bool operator==(const TalkThread&) const = default;
};

// Here `from` is plain text and not a TalkAgent, which lets mine() recognise the person by the
// exact, case-sensitive word "you".
struct TalkNote {
  std::string topic;
  std::string from;
  std::string text;
  std::uint64_t at = 0;

  // Written by the person.
  bool mine() const { return from == "you"; }
  bool operator==(const TalkNote&) const = default;
};

// The direction counts: a pair from A to B isn't equal to one from B to A.
struct TalkPair {
  TalkAgent from;
  TalkAgent to;
  bool operator==(const TalkPair&) const = default;
};

// The smaller of the two collections: messages and threads, without the notes and allowed pairs
// that TalkBook carries.
struct TalkNow {
  std::vector<TalkMessage> waiting;
  std::vector<TalkThread> threads;
  bool operator==(const TalkNow&) const = default;
};

// Comparison goes list by list and in order, so two books with the same entries in a different
// order are unequal.
struct TalkBook {
  std::vector<TalkThread> threads;
  std::vector<TalkMessage> messages;
  std::vector<TalkNote> notes;
  std::vector<TalkPair> allowed;
  bool operator==(const TalkBook&) const = default;
};

// askEveryTime comes first, so a value-initialised level is the one that asks every time.
enum class TalkLevel { askEveryTime, questionsFreely, everythingFreely };

// The level's title in the person's language.
std::string title(TalkLevel level);

// Exactly one choice at a time, with only the data that choice needs: edit carries the new text,
// always carries a flag, send and decline carry nothing.
struct TalkDecision {
  struct edit {
    std::string text;
    bool operator==(const edit&) const = default;
  };
  struct always {
    bool back = false;
    bool operator==(const always&) const = default;
  };
  // An empty type still needs its own comparison, because comparing the variant compares the
  // alternatives it holds.
  struct send {
    bool operator==(const send&) const = default;
  };
  struct decline {
    bool operator==(const decline&) const = default;
  };

  // A default-constructed decision holds the first alternative, an edit with empty text, so set
  // the value explicitly and mind the order of this list.
  std::variant<edit, always, send, decline> value;
  bool operator==(const TalkDecision&) const = default;
};

// The unnamed pointer parameter only selects the overload by type; its value is never read. The
// same goes for the other json_enum and json_record functions here.
constexpr auto json_enum(const TalkMessage::Status*) {
  using S = TalkMessage::Status;
  return json::words<TalkMessage::Status>({{"waiting", S::waiting},
                                           {"approved", S::approved},
                                           {"delivered", S::delivered},
                                           {"read", S::read},
                                           {"declined", S::declined}});
}
// The quoted words are the JSON form and are independent of the C++ names. A new level needs a
// word here and a case in title, which would otherwise give it the text of askEveryTime.
constexpr auto json_enum(const TalkLevel*) {
  return json::words<TalkLevel>({{"ask_every_time", TalkLevel::askEveryTime},
                                 {"questions_freely", TalkLevel::questionsFreely},
                                 {"everything_freely", TalkLevel::everythingFreely}});
}

inline auto json_record(const TalkAgent*) {
  return json::record("TalkAgent", json::required("name", &TalkAgent::name),
                      json::field("project", &TalkAgent::project));
}

// Each key is written out beside its member, so renaming a member leaves the JSON alone, while
// changing a key changes the format. The optional members are bound with json::field, the others
// with json::required.
inline auto json_record(const TalkMessage*) {
  return json::record("TalkMessage", json::required("id", &TalkMessage::id),
                      json::required("thread", &TalkMessage::thread), json::required("from", &TalkMessage::from),
                      json::required("to", &TalkMessage::to), json::required("kind", &TalkMessage::kind),
                      json::required("text", &TalkMessage::text), json::required("at", &TalkMessage::at),
                      json::required("status", &TalkMessage::status), json::field("reason", &TalkMessage::reason),
                      json::field("edited", &TalkMessage::edited), json::field("by_user", &TalkMessage::byUser),
                      json::field("written_by_user", &TalkMessage::writtenByUser),
                      json::field("auto", &TalkMessage::auto_), json::field("answer_only", &TalkMessage::answerOnly),
                      json::field("claimed_approval", &TalkMessage::claimedApproval));
}

// Being inline, these definitions can sit in a header that several source files include.
inline auto json_record(const TalkThread*) {
  return json::record("TalkThread", json::required("id", &TalkThread::id), json::required("asker", &TalkThread::asker),
                      json::required("asked", &TalkThread::asked), json::required("turns", &TalkThread::turns),
                      json::required("paused", &TalkThread::paused), json::field("stopped", &TalkThread::stopped),
                      json::field("question", &TalkThread::question), json::field("changes", &TalkThread::changes),
                      json::field("line", &TalkThread::line), json::field("count", &TalkThread::count),
                      json::field("waiting", &TalkThread::waiting), json::field("last_at", &TalkThread::lastAt),
                      json::field("resolved", &TalkThread::resolved), json::field("answer", &TalkThread::answer),
                      json::field("note", &TalkThread::note), json::field("dismissed", &TalkThread::dismissed));
}

inline auto json_record(const TalkNote*) {
  return json::record("TalkNote", json::required("topic", &TalkNote::topic), json::required("from", &TalkNote::from),
                      json::required("text", &TalkNote::text), json::required("at", &TalkNote::at));
}

inline auto json_record(const TalkPair*) {
  return json::record("TalkPair", json::required("from", &TalkPair::from), json::required("to", &TalkPair::to));
}

inline auto json_record(const TalkNow*) {
  return json::record("TalkNow", json::required("waiting", &TalkNow::waiting),
                      json::required("threads", &TalkNow::threads));
}

inline auto json_record(const TalkBook*) {
  return json::record("TalkBook", json::required("threads", &TalkBook::threads),
                      json::required("messages", &TalkBook::messages), json::required("notes", &TalkBook::notes),
                      json::required("allowed", &TalkBook::allowed));
}

}  // namespace VornShared

// Lets TalkAgent be a key in the unordered containers. It stands outside VornShared because a
// specialisation of std::hash can't be declared inside an unrelated namespace.
template <>
struct std::hash<VornShared::TalkAgent> {
  // Equal agents must hash alike; this holds because only members that the equality compares are
  // read here.
  std::size_t operator()(const VornShared::TalkAgent& agent) const noexcept {
    std::size_t h = std::hash<std::string>{}(agent.name);
    // A plain XOR of the two hashes would give 0 whenever name and project are the same text,
    // since an optional with a value hashes like the value itself. Mixing in shifted copies of the
    // first hash avoids that, and the unsigned sum may wrap without harm.
    return h ^ (std::hash<std::optional<std::string>>{}(agent.project) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};
