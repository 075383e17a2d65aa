// The sealed form of one relay message as data: the plain header the relay
// routes by and the HPKE output it can't read (relay/sealing.h makes and
// opens it).
//
//   auto envelope = Envelope::fromValue(frame["envelope"]);   // Envelope or the decoder's error
#pragma once

#include "vornshared/codable/reply_decode.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace VornShared {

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

  // From a value already parsed, keys in either form.
  static std::expected<Envelope, DecodeError> fromValue(const Json& value);
  bool operator==(const Envelope&) const = default;
};

inline auto json_record(const Sealed*) {
  return json::record("Sealed", json::required("enc", &Sealed::enc), json::required("ct", &Sealed::ct));
}
inline auto json_record(const Envelope*) {
  using E = Envelope;
  return json::record("Envelope", json::required("v", &E::v), json::required("room", &E::room),
                      json::required("from", &E::from), json::required("to", &E::to), json::required("id", &E::id),
                      json::required("ttl_s", &E::ttlS), json::required("body", &E::body));
}

}  // namespace VornShared
