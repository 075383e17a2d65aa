// The invite a phone scans to pair: one line naming the room, the inviter's
// X25519 public key, a one-time code, the relay's address and perhaps an
// expiry; the relay's address as a URL; and the six-digit compare code both
// screens show so the person can check the phone talks to the right Mac.
// The service's cloud room writes invites of the same form.
//
//   auto invite = PairingInvite::parse(scanned);   // none unless well formed
//   if (invite && !invite->expired(RelayClock::now())) base = invite->relayURL();
//   std::string code = PairingInvite::compareCode(macKey, phoneKey, room);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace VornShared {

struct PairingInvite {
  std::string room;
  std::string macKey;  // 32 raw bytes
  std::string otc;
  std::string relay;                    // host, optional port and path, no scheme
  std::optional<std::int64_t> expires;  // seconds since 1970

  // "vorn-pair:v1?room=…&mac=…&otc=…&relay=…[&exp=…]", values as they are.
  std::string text() const;
  // None for anything but a well-formed invite; its room, code and relay
  // are taken as they come, empty ones too (the link checks the room).
  static std::optional<PairingInvite> parse(std::string_view text);
  // The relay's base address (RelayAddress::of).
  std::optional<std::string> relayURL() const;
  bool expired(std::int64_t now) const { return expires && now >= *expires; }
  // Six decimal digits from the SHA-256 of a fixed label, both X25519
  // public keys (32 raw bytes each) and the room.
  static std::string compareCode(std::string_view macKey, std::string_view phoneKey, std::string_view room);

  bool operator==(const PairingInvite&) const = default;
};

namespace RelayAddress {

// The URL of a relay given without a scheme: plain HTTP only when it names
// this machine exactly (127.0.0.1, localhost, [::1]), HTTPS otherwise; none
// when that isn't a URL with a host, or it carries user information, a
// query or a fragment.
std::optional<std::string> of(std::string_view relay);
// Whether a full address may be spoken to: HTTPS, or plain HTTP to this
// machine exactly, with a host and no user information, query or fragment.
bool usable(std::string_view url);
// A room as an address may hold it as one path segment: 1 to `mostRoom`
// unreserved URL characters (letters, digits, "-", "_", ".", "~"), not a
// dot segment. The relay names its rooms; ours are `RelayRandom.hex`.
inline constexpr std::size_t mostRoom = 128;
bool isRoom(std::string_view room);
// A pairing id as an address may hold it: 32 lower-case hexadecimal characters.
bool isId(std::string_view id);

}  // namespace RelayAddress

namespace RelayHash {

// The lower-case hexadecimal SHA-256 of the text's bytes (64 characters).
std::string of(std::string_view text);

}  // namespace RelayHash
}  // namespace VornShared
