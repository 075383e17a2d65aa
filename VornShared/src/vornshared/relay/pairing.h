// How a phone becomes one of a room owner's devices and how the owner later
// removes it or moves it to a new room: the bodies of "pair_request" (the
// one a phone sends), "pair_ok", "pair_refused", "revoke" and "rekey".
#pragma once

#include "vornshared/codable/enum_words.h"
#include "vornshared/codable/reply_decode.h"

#include <optional>
#include <string>

namespace VornShared {

struct PairRequest {
  std::string otc;         // the one-time code of the pairing link
  std::string deviceName;  // shown on the Mac
  std::string hpkeKey;     // base64 of the phone's 32-byte X25519 public key
  std::string signingKey;  // base64 of the phone's 65-byte uncompressed P-256 public key
  std::optional<std::string> pushToken;
  bool operator==(const PairRequest&) const = default;
};

struct PairOK {
  std::string deviceId;
  std::string deviceToken;  // what the phone presents to the relay
  std::optional<std::string> macName;
  bool operator==(const PairOK&) const = default;
};

struct PairRefused {
  enum class Reason { expired, wrongCode, full, denied };
  Reason reason = Reason::denied;
  std::string message;  // a sentence for the person, shown unchanged
  bool operator==(const PairRefused&) const = default;
};

struct Revoke {
  std::string deviceId;
  std::string reason;
  bool operator==(const Revoke&) const = default;
};

struct Rekey {
  std::string deviceId;
  std::string reason;
  std::string macKey;  // base64 of the owner's X25519 public key in the new room
  std::string room;
  bool operator==(const Rekey&) const = default;
};

constexpr auto json_enum(const PairRefused::Reason*) {
  using R = PairRefused::Reason;
  return json::words<R>(
      {{"expired", R::expired}, {"wrong_code", R::wrongCode}, {"full", R::full}, {"denied", R::denied}});
}

inline auto json_record(const PairRequest*) {
  using P = PairRequest;
  return json::record("PairRequest", json::required("otc", &P::otc), json::required("device_name", &P::deviceName),
                      json::required("hpke_key", &P::hpkeKey), json::required("signing_key", &P::signingKey),
                      json::field("push_token", &P::pushToken));
}
inline auto json_record(const PairOK*) {
  using P = PairOK;
  return json::record("PairOK", json::required("device_id", &P::deviceId),
                      json::required("device_token", &P::deviceToken), json::field("mac_name", &P::macName));
}
inline auto json_record(const PairRefused*) {
  return json::record("PairRefused", json::required("reason", &PairRefused::reason),
                      json::required("message", &PairRefused::message));
}
inline auto json_record(const Revoke*) {
  return json::record("Revoke", json::required("device_id", &Revoke::deviceId),
                      json::required("reason", &Revoke::reason));
}
inline auto json_record(const Rekey*) {
  using R = Rekey;
  return json::record("Rekey", json::required("device_id", &R::deviceId), json::required("reason", &R::reason),
                      json::required("mac_key", &R::macKey), json::required("room", &R::room));
}

}  // namespace VornShared
