// The relay message: a small header (kind, counter, sending time) and one
// body record, written as one flat JSON object with sorted keys in lower
// case with underscores, then sealed into an envelope. Kinds a phone may
// send are read strictly: a key outside the kind's list is refused before
// anything of the body is read. Also the envelope as data, the push a send
// can carry, and the clock in whole seconds.
//
//   RelayMessage m{.seq = 7, .sentAt = RelayClock::now(), .body = Here{}};
//   std::string bytes = m.json();
//   auto back = RelayMessage::from(bytes);   // RelayMessage or a MessageError
#pragma once

#include "client/reply_decode.h"
#include "models/enum_words.h"
#include "relay/phone_answer.h"
#include "relay/question_offer.h"
#include "relay/task_offer.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace VornShared {

// The body of a "notice": what a push notification shows of an offer.
struct PushNotice {
  std::string questionId;
  std::string agent;
  std::optional<std::string> project;
  QuestionOffer::Kind kind = QuestionOffer::Kind::dialog;
  std::string prompt;
  std::optional<std::string> detail;
  std::optional<std::int64_t> moreLines;
  bool operator==(const PushNotice&) const = default;
};

struct HostRemoved {
  std::string room;
  bool operator==(const HostRemoved&) const = default;
};

// "here" carries nothing but the header.
struct Here {
  bool operator==(const Here&) const = default;
};

struct RelayProtocolError {
  enum class Case { notAllowedFromPhone, unknownType, badMessage };
  Case kind = Case::badMessage;
  std::string text;  // the offending key, the type as received, or a description
  bool operator==(const RelayProtocolError&) const = default;
};

// Why a message didn't read: the protocol's refusal or the decoder's failure.
struct MessageError {
  std::variant<RelayProtocolError, DecodeError> value;
  bool operator==(const MessageError&) const = default;
};

struct RelayMessage {
  using Body = std::variant<QuestionOffer, TaskOffer, PhoneAnswer, RelayStatus, DiffRequest, TaskDiff, PushNotice,
                            HostRemoved, Here>;

  std::uint64_t seq = 0;    // the sender's counter
  std::int64_t sentAt = 0;  // seconds since 1970
  Body body;

  // The bytes in the relay's JSON form.
  std::string json() const;
  static std::expected<RelayMessage, MessageError> from(std::string_view json);

  bool operator==(const RelayMessage&) const = default;
};

// The wire type of a body ("question", "host_removed", …).
std::string_view typeOf(const RelayMessage::Body& body);
// Whether a phone may send this kind.
bool fromPhone(const RelayMessage::Body& body);

struct Sealed {
  std::string enc;  // base64 of the encapsulated key
  std::string ct;   // base64 of the ciphertext and its tag
  bool operator==(const Sealed&) const = default;
};

struct Envelope {
  std::uint32_t v = 1;
  std::string room;
  std::string from;
  std::string to;
  std::string id;  // 32 lower-case hexadecimal characters from its maker
  std::uint64_t ttlS = 0;
  Sealed body;

  std::string json() const;
  static std::expected<Envelope, DecodeError> read(std::string_view json);
  bool operator==(const Envelope&) const = default;
};

// A notification handed to the relay with a send.
struct PushRequest {
  Envelope notice;  // the sealed PushNotice
  std::string collapseId;
  bool operator==(const PushRequest&) const = default;
};

enum class PushEnvironment { sandbox, production };

namespace RelayClock {

// Seconds since 1970, the fraction cut off toward zero.
std::int64_t seconds(std::chrono::system_clock::time_point at);
std::int64_t now();
// What callers take so that tests can set the time.
using Source = std::function<std::int64_t()>;

}  // namespace RelayClock

constexpr auto json_enum(const PushEnvironment*) {
  return json::words<PushEnvironment>(
      {{"sandbox", PushEnvironment::sandbox}, {"production", PushEnvironment::production}});
}

inline auto json_record(const PushNotice*) {
  using N = PushNotice;
  return json::record("PushNotice", json::required("question_id", &N::questionId), json::required("agent", &N::agent),
                      json::field("project", &N::project), json::required("kind", &N::kind),
                      json::required("prompt", &N::prompt), json::field("detail", &N::detail),
                      json::field("more_lines", &N::moreLines));
}
inline auto json_record(const HostRemoved*) {
  return json::record("HostRemoved", json::required("room", &HostRemoved::room));
}
inline auto json_record(const Sealed*) {
  return json::record("Sealed", json::required("enc", &Sealed::enc), json::required("ct", &Sealed::ct));
}
inline auto json_record(const Envelope*) {
  using E = Envelope;
  return json::record("Envelope", json::required("v", &E::v), json::required("room", &E::room),
                      json::required("from", &E::from), json::required("to", &E::to), json::required("id", &E::id),
                      json::required("ttl_s", &E::ttlS), json::required("body", &E::body));
}
inline auto json_record(const PushRequest*) {
  return json::record("PushRequest", json::required("notice", &PushRequest::notice),
                      json::required("collapse_id", &PushRequest::collapseId));
}

}  // namespace VornShared
