// The inner message inside every relay envelope: its type, the sender's
// rising `seq`, its sending time in whole seconds and the fields of its type
// beside them, one compact JSON object whose keys stand in byte order at
// every level. Messages from a phone are read strictly: only the kinds a
// phone sends, and only their fields. Also the bytes a phone signs, built
// from a received message.
//
// Pure functions of their inputs (and of the clock, for `make` and `now`):
// no state, no locks, any thread.
//
//   auto here = cloud::wire::Message::make("here", ++seq, nullptr);
//   auto envelope = cloud::wire::seal_message(here, room, "mac", host, 600, host_key, &own);
//   auto got = cloud::wire::Message::from_phone_json(plain);
//   if (!got) log(got.error().text());      // "the phone can't send mark"
//   auto bytes = cloud::wire::answer_signature_bytes(room, *got);
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "cloud/seal/seal.h"

namespace cloud::wire {

struct WireError {
  enum class Kind { Seal, NotMessage, NotAllowed, NotPhoneType };
  Kind kind = Kind::NotMessage;
  // The key a phone may not send, or the type it may not send.
  std::string name;
  seal::SealError seal = seal::SealError::CantOpen;  // for Kind::Seal

  // The sealing error's, "not a message", "the phone can't send <key>",
  // "no message type <type>".
  std::string text() const;
  bool operator==(const WireError&) const = default;
};

struct Message {
  std::string type;
  uint64_t seq = 0;
  int64_t sent_at = 0;
  // Every other key of the message; always an object.
  nlohmann::json body = nlohmann::json::object();

  // Sent now. An object gives the body its keys, null an empty body, any
  // other value a body whose one key `value` holds it.
  static Message make(std::string type, uint64_t seq, nlohmann::json value, clocks::Clock& clock = clocks::real());

  // Compact, keys in byte order; `type`, `seq` and `sent_at` are the
  // message's own even when the body has keys of those names.
  std::string to_json() const;

  // One JSON object (no key twice) with a string `type`, an integer `seq`
  // of 0 to 2^64 - 1 and an integer `sent_at` of the signed 64-bit range;
  // anything else is NotMessage.
  static std::expected<Message, WireError> from_json(std::string_view bytes);
  // from_json, then NotPhoneType for a kind a phone doesn't send, then
  // NotAllowed for the body's first key (in byte order) outside its kind's.
  static std::expected<Message, WireError> from_phone_json(std::string_view bytes);

  // The body's value for `key` when it is a string.
  std::optional<std::string> str(std::string_view key) const;
};

// `to_json` of the message sealed into an envelope from `from` to `to`,
// in auth mode when `sender` is given.
std::expected<seal::Envelope, WireError> seal_message(const Message& message, std::string_view room,
                                                      std::string_view from, std::string_view to, uint64_t ttl_s,
                                                      const seal::PublicKey& recipient,
                                                      const seal::KeyPair* sender = nullptr);

// The body keys a phone may send with `type`, or none when a phone doesn't
// send that type.
std::optional<std::span<const std::string_view>> phone_fields(std::string_view type);

// The bytes a phone signed for a task start, a bring-back or an answer in
// `room`, or none when a field they need is absent or of another JSON type.
// An answer carrying a `ticked` array or a `text` string is signed in the
// second form.
std::optional<std::string> task_signature_bytes(std::string_view room, const Message& message);
std::optional<std::string> back_signature_bytes(std::string_view room, const Message& message);
std::optional<std::string> answer_signature_bytes(std::string_view room, const Message& message);

// Whole seconds since the Unix epoch, the fraction dropped; 0 before it.
int64_t now(clocks::Clock& clock = clocks::real());

}  // namespace cloud::wire
