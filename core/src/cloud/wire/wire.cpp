/*
 * Builds, writes and reads the inner messages, and rebuilds the bytes a phone signed from a
 * message it sent. Incoming bytes go through from_json, which lifts the three common keys out of
 * the parsed object and leaves the rest as the body; from_phone_json then holds that body against
 * a table of kinds. On the way out to_json puts the three keys back and seal_message seals the
 * result. The signature functions read the body through small helpers that give none for an absent
 * or wrongly typed field, and hand the values to relay_signed.
 */
#include "cloud/wire/wire.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "base/json/decode.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "common/relay_signed.h"

namespace cloud::wire {
namespace {

using namespace std::string_view_literals;

// Holds views only. The names and field lists are constants that live as long as the program,
// which is why phone_fields can hand out the span without a copy.
struct PhoneKind {
  std::string_view type;
  std::span<const std::string_view> fields;
};

// Empty, so a "here" with any body key at all is refused. The lists leave out `type`, `seq` and
// `sent_at`, because from_json has taken those out of the body before the check.
constexpr std::array<std::string_view, 0> kHere{};
constexpr std::array kAnswer{"question_id"sv, "key"sv,    "device_id"sv, "signed_at"sv,
                             "signature"sv,   "ticked"sv, "text"sv};
constexpr std::array kSignIn{"request_id"sv, "kind"sv, "device_id"sv};
constexpr std::array kTaskStart{"request_id"sv, "project"sv,   "kind"sv,     "request"sv,
                                "device_id"sv,  "signed_at"sv, "signature"sv};
constexpr std::array kBringBack{"request_id"sv, "project"sv, "task_id"sv, "device_id"sv, "signed_at"sv, "signature"sv};
constexpr std::array kPairRequest{"otc"sv,         "device_name"sv, "hpke_key"sv,
                                  "signing_key"sv, "push_token"sv,  "device_kind"sv};
constexpr std::array kDiffRequest{"task_id"sv, "path"sv, "device_id"sv};
constexpr std::array kSignInInput{"request_id"sv, "job"sv, "text"sv, "device_id"sv};
constexpr std::array kSignInCancel{"request_id"sv, "job"sv, "device_id"sv};

// A kind missing from this table is NotPhoneType, whatever its fields. The array's size is written
// out, so it grows together with the entries.
constexpr std::array<PhoneKind, 9> kPhoneKinds{{
    {"here", kHere},
    {"answer", kAnswer},
    {"sign_in", kSignIn},
    {"task_start", kTaskStart},
    {"bring_back", kBringBack},
    {"pair_request", kPairRequest},
    {"diff_request", kDiffRequest},
    {"sign_in_input", kSignInInput},
    {"sign_in_cancel", kSignInCancel},
}};

// The view points into the message's body: it holds only while the message lives and that value
// stays unchanged. Message::str copies it for callers who need it longer.
std::optional<std::string_view> text_of(const Message& m, std::string_view key) {
  auto it = m.body.find(key);
  if (it == m.body.end() || !it->is_string()) return std::nullopt;
  return std::string_view(it->get_ref<const std::string&>());
}

std::optional<int64_t> integer(const nlohmann::json& value) {
  auto n = json::decode<int64_t>(value);
  if (!n) return std::nullopt;
  return *n;
}

std::optional<int64_t> integer_of(const Message& m, std::string_view key) {
  auto it = m.body.find(key);
  if (it == m.body.end()) return std::nullopt;
  return integer(*it);
}

std::unexpected<WireError> not_message() { return std::unexpected(WireError{WireError::Kind::NotMessage}); }

}  // namespace

// `name` is read for two of the kinds and `seal` for one; NotMessage leaves the switch for the
// shared ending.
std::string WireError::text() const {
  switch (kind) {
    case Kind::NotAllowed:
      return "the phone can't send " + name;
    case Kind::NotPhoneType:
      return "no message type " + name;
    case Kind::Seal:
      return std::string(seal::to_string(seal));
    case Kind::NotMessage:
      break;
  }
  return "not a message";
}

Message Message::make(std::string type, uint64_t seq, nlohmann::json value, clocks::Clock& clock) {
  Message out{std::move(type), seq, now(clock), nlohmann::json::object()};
  if (value.is_object())
    out.body = std::move(value);
  else if (!value.is_null())
    out.body["value"] = std::move(value);
  return out;
}

std::string Message::to_json() const {
  // A body that isn't an object is written as if it were empty. The three common keys are set
  // last, so they replace body keys of the same names: a body {"seq": 9} in a message with seq 4
  // is written with 4.
  nlohmann::json whole = body.is_object() ? body : nlohmann::json::object();
  whole["type"] = type;
  whole["seq"] = seq;
  whole["sent_at"] = sent_at;
  return json::wire(whole);
}

std::expected<Message, WireError> Message::from_json(std::string_view bytes) {
  auto value = json::parse(bytes, json::Duplicates::refuse);
  if (!value || !value->is_object()) return not_message();
  auto type = value->find("type");
  auto seq = value->find("seq");
  auto sent_at = value->find("sent_at");
  if (type == value->end() || !type->is_string() || seq == value->end() || sent_at == value->end())
    return not_message();
  auto seq_number = json::decode<uint64_t>(*seq);
  auto sent_number = json::decode<int64_t>(*sent_at);
  if (!seq_number || !sent_number) return not_message();
  // Braced initializers run left to right, so the type is copied out before the last one moves the
  // whole object away. The iterators into that object must not be used after this line.
  Message out{type->get<std::string>(), *seq_number, *sent_number, std::move(*value)};
  for (auto key : {"type", "seq", "sent_at"}) out.body.erase(key);
  return out;
}

// Only strangers are refused, not gaps: a "sign_in" without its "kind" passes here, and whoever
// reads the field finds it absent. For {"type":"here","seq":1,"sent_at":5,"mark":true} the body
// left is {"mark":true}, no field is allowed for "here", and the error names "mark".
std::expected<Message, WireError> Message::from_phone_json(std::string_view bytes) {
  auto message = from_json(bytes);
  if (!message) return message;
  auto fields = phone_fields(message->type);
  if (!fields) return std::unexpected(WireError{WireError::Kind::NotPhoneType, message->type});
  // The body is a sorted map: its first stranger in byte order is named.
  for (const auto& [key, value] : message->body.items())
    if (std::find(fields->begin(), fields->end(), key) == fields->end())
      return std::unexpected(WireError{WireError::Kind::NotAllowed, key});
  return message;
}

std::optional<std::string> Message::str(std::string_view key) const {
  if (auto text = text_of(*this, key)) return std::string(*text);
  return std::nullopt;
}

std::expected<seal::Envelope, WireError> seal_message(const Message& message, std::string_view room,
                                                      std::string_view from, std::string_view to, uint64_t ttl_s,
                                                      const seal::PublicKey& recipient, const seal::KeyPair* sender) {
  auto envelope = seal::seal(message.to_json(), room, from, to, ttl_s, recipient, sender);
  // The sealing error travels inside the WireError with an empty name, so text() can give its
  // words.
  if (!envelope) return std::unexpected(WireError{WireError::Kind::Seal, {}, envelope.error()});
  return std::move(*envelope);
}

std::optional<std::span<const std::string_view>> phone_fields(std::string_view type) {
  for (const auto& kind : kPhoneKinds)
    if (kind.type == type) return kind.fields;
  return std::nullopt;
}

// The message's own `seq` goes into the bytes beside the body's fields, so it must still be the
// received one. The views taken here point into the message, which outlives the call.
std::optional<std::string> task_signature_bytes(std::string_view room, const Message& m) {
  auto device = text_of(m, "device_id"), request_id = text_of(m, "request_id"), project = text_of(m, "project"),
       kind = text_of(m, "kind"), request = text_of(m, "request");
  auto signed_at = integer_of(m, "signed_at");
  if (!device || !request_id || !project || !kind || !request || !signed_at) return std::nullopt;
  return relay_signed::task({room, *device, *request_id, *project, *kind, *request, m.seq, *signed_at});
}

std::optional<std::string> back_signature_bytes(std::string_view room, const Message& m) {
  auto device = text_of(m, "device_id"), request_id = text_of(m, "request_id"), project = text_of(m, "project");
  auto signed_at = integer_of(m, "signed_at");
  if (!device || !request_id || !project || !signed_at) return std::nullopt;
  // `task_id` is handed on as an optional: absent or not a string, it counts as none and doesn't
  // stop the bytes from being built, unlike the four fields checked above.
  return relay_signed::back({room, *device, *request_id, *project, text_of(m, "task_id"), m.seq, *signed_at});
}

std::optional<std::string> answer_signature_bytes(std::string_view room, const Message& m) {
  auto device = text_of(m, "device_id"), question = text_of(m, "question_id");
  auto key = integer_of(m, "key"), signed_at = integer_of(m, "signed_at");
  if (!device || !question || !key || !signed_at) return std::nullopt;
  relay_signed::Answer answer{room, *device, *question, *key, std::nullopt, text_of(m, "text"), m.seq, *signed_at};
  if (auto ticked = m.body.find("ticked"); ticked != m.body.end() && ticked->is_array()) {
    // Set before the loop, so an empty array is still a list that is present, as distinct from no
    // `ticked` key at all.
    answer.ticked.emplace();
    for (const auto& choice : *ticked)
      if (auto n = integer(choice)) answer.ticked->push_back(*n);
  }
  return relay_signed::answer(answer);
}

int64_t now(clocks::Clock& clock) {
  // The cast drops the fraction towards zero: 12.9 seconds give 12. A wall clock set before 1970
  // gives a negative count, which the next line lifts to 0.
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock.wall().time_since_epoch()).count();
  return std::max<int64_t>(seconds, 0);
}

}  // namespace cloud::wire
