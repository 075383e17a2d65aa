// What the Mac offers a paired phone when something waits for the person:
// an agent's question, a message between agents, or an offer to undo a
// task, stop an agent or start a failed task again. The body of a
// "question" message; it also travels in task recaps and room status.
#pragma once

#include "vornshared/codable/enum_words.h"
#include "vornshared/codable/reply_decode.h"
#include "vornshared/models/risk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

struct QuestionOffer {
  enum class Kind { dialog, request, undo, stop, retry };
  enum class Phone { ok, faceId, macOnly };

  struct Agent {
    std::string id;
    std::string name;
    std::string kind;  // the kind of agent or the source of the offer, free text
    std::optional<std::string> project;
    std::optional<std::string> title;
    bool operator==(const Agent&) const = default;
  };

  struct Option {
    enum class Kind { answer, send, decline, onMac };
    enum class Takes { tick, text };
    std::int64_t key = 0;
    std::string label;
    Kind kind = Kind::answer;
    std::optional<std::string> note;
    std::optional<Takes> takes;

    // An on-Mac choice can still be made on the phone when it takes something.
    bool onPhone() const { return kind != Kind::onMac || takes.has_value(); }
    bool operator==(const Option&) const = default;
  };

  struct Steps {
    std::int64_t at = 0;  // index of the topic being asked
    std::vector<std::string> topics;
    std::optional<std::vector<std::string>> review;

    bool reviewing() const { return at >= static_cast<std::int64_t>(topics.size()); }
    bool operator==(const Steps&) const = default;
  };

  std::string questionId;
  Agent agent;
  std::optional<std::string> prompt;
  std::optional<std::string> detail;
  std::optional<std::string> command;
  std::optional<std::string> file;
  std::optional<std::string> lastSaid;
  std::optional<std::string> warning;
  std::optional<Risk> risk;
  std::optional<Explanation> explain;
  std::vector<Option> choices;
  bool sideEffects = false;  // every answer but a decline must then be signed
  Phone phone = Phone::ok;
  std::int64_t askedAt = 0;
  std::int64_t expiresAt = 0;
  Kind kind = Kind::dialog;
  std::optional<Steps> steps;

  // The prompt, or "<name> is waiting for an answer" in the person's language.
  std::string headline() const;
  // A request's headline goes through the translation of the service's texts.
  std::string shownHeadline() const;
  bool isQuestion() const { return kind == Kind::dialog || kind == Kind::request; }
  bool takesSeveral() const;
  bool operator==(const QuestionOffer&) const = default;
};

constexpr auto json_enum(const QuestionOffer::Kind*) {
  using K = QuestionOffer::Kind;
  return json::words<K>(
      {{"dialog", K::dialog}, {"request", K::request}, {"undo", K::undo}, {"stop", K::stop}, {"retry", K::retry}});
}
constexpr auto json_enum(const QuestionOffer::Phone*) {
  using P = QuestionOffer::Phone;
  return json::words<P>({{"ok", P::ok}, {"face_id", P::faceId}, {"mac_only", P::macOnly}});
}
constexpr auto json_enum(const QuestionOffer::Option::Kind*) {
  using K = QuestionOffer::Option::Kind;
  return json::words<K>({{"answer", K::answer}, {"send", K::send}, {"decline", K::decline}, {"on_mac", K::onMac}});
}
constexpr auto json_enum(const QuestionOffer::Option::Takes*) {
  using T = QuestionOffer::Option::Takes;
  return json::words<T>({{"tick", T::tick}, {"text", T::text}});
}

inline auto json_record(const QuestionOffer::Agent*) {
  using A = QuestionOffer::Agent;
  return json::record("Agent", json::required("id", &A::id), json::required("name", &A::name),
                      json::required("kind", &A::kind), json::field("project", &A::project),
                      json::field("title", &A::title));
}
// An unknown "takes" reads as none rather than failing the offer.
inline auto json_record(const QuestionOffer::Option*) {
  using O = QuestionOffer::Option;
  return json::record("Option", json::required("key", &O::key), json::required("label", &O::label),
                      json::required("kind", &O::kind), json::field("note", &O::note),
                      json::tolerant("takes", &O::takes));
}
inline auto json_record(const QuestionOffer::Steps*) {
  using S = QuestionOffer::Steps;
  return json::record("Steps", json::required("at", &S::at), json::required("topics", &S::topics),
                      json::field("review", &S::review));
}
inline auto json_record(const QuestionOffer*) {
  using Q = QuestionOffer;
  return json::record(
      "QuestionOffer", json::required("question_id", &Q::questionId), json::required("agent", &Q::agent),
      json::field("prompt", &Q::prompt), json::field("detail", &Q::detail), json::field("command", &Q::command),
      json::field("file", &Q::file), json::field("last_said", &Q::lastSaid), json::field("warning", &Q::warning),
      json::field("risk", &Q::risk), json::field("explain", &Q::explain), json::required("choices", &Q::choices),
      json::required("side_effects", &Q::sideEffects), json::required("phone", &Q::phone),
      json::required("asked_at", &Q::askedAt), json::required("expires_at", &Q::expiresAt),
      json::required("kind", &Q::kind), json::field("steps", &Q::steps));
}

}  // namespace VornShared
