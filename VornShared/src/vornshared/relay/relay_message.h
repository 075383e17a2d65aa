// The relay message: a small header (kind, counter, sending time) and one
// body record, written as one flat JSON object with sorted keys in lower
// case with underscores, then sealed into an envelope. Kinds a phone may
// send are read strictly: a key outside the kind's list is refused before
// anything of the body is read. Also the clock in whole seconds.
//
//   RelayMessage m{.seq = 7, .sentAt = RelayClock::now(), .body = Here{}};
//   std::string bytes = m.json();
//   auto back = RelayMessage::from(bytes);   // RelayMessage or a MessageError
#pragma once

#include "vornshared/codable/enum_words.h"
#include "vornshared/codable/reply_decode.h"
#include "vornshared/relay/cloud_wire.h"
#include "vornshared/relay/envelope.h"
#include "vornshared/relay/pairing.h"
#include "vornshared/relay/phone_answer.h"
#include "vornshared/relay/phone_requests.h"
#include "vornshared/relay/push_notice.h"
#include "vornshared/relay/question_offer.h"
#include "vornshared/relay/task_offer.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace VornShared {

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
  // In the order of the wire's kind table.
  using Body = std::variant<QuestionOffer, TaskOffer, PhoneAnswer, RelayStatus, Revoke, Rekey, PairRequest, PairOK,
                            PairRefused, DiffRequest, TaskDiff, PushNotice, HostOffer, HostRemoved, TaskStart,
                            BringBackRequest, SignInRequest, SignInInput, SignInCancel, Here>;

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

namespace RelayClock {

// Seconds since 1970, the fraction cut off toward zero.
std::int64_t seconds(std::chrono::system_clock::time_point at);
std::int64_t now();
// What callers take so that tests can set the time.
using Source = std::function<std::int64_t()>;

}  // namespace RelayClock

}  // namespace VornShared
