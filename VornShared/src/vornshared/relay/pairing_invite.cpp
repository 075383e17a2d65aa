/*
 * Writes and reads the pairing line, derives the compare code and decides which relay addresses
 * and path segments are acceptable. Parsing borrows Boost.URL by treating the items after the
 * prefix as a URL query, then insists on room, code, relay and a 32-byte key. The relay text is
 * stored as it came; only `relayURL` puts it through `RelayAddress::of`, which returns none for an
 * address that `usable` refuses. The hash at the end serves the compare code here and the push
 * notices' collapse id.
 */
#include "vornshared/relay/pairing_invite.h"

#include "base/http/http.h"
#include "common/base64.h"
#include "common/hex.h"

#include <openssl/sha.h>

#include <boost/url/parse.hpp>

#include <algorithm>
#include <charconv>
#include <map>

namespace VornShared {
namespace {

// Ends in "?" so that what follows it is a bare query string.
constexpr std::string_view prefix = "vorn-pair:v1?";
// Names the compare code and its version; the Mac and the phone share it.
constexpr std::string_view compareLabel = "vorn-compare v1";
// The label is hashed with no separator after it, so its length is part of what both screens must
// agree on.
static_assert(compareLabel.size() == 15);

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\v\f";
  auto start = text.find_first_not_of(blanks);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

// "-" and "_" back to "+" and "/", the padding put back.
std::optional<std::string> keyBytes(std::string text) {
  // 32 bytes make 43 characters without padding; 43 % 4 is 3, so one "=" goes back. Standard
  // base64 passes through unchanged.
  for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (text.size() % 4 != 0) text += '=';
  auto bytes = base64::decode(text);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  return bytes;
}

// An optional sign, then digits only, within the signed 64-bit range.
std::optional<std::int64_t> number(std::string_view text) {
  // `from_chars` takes "-" but not "+", so the plus is removed by hand; the digit check then
  // refuses "+-5".
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // `from_chars` stops at the first character it can't use, so "12a" shows up only as an early
  // `end`. Empty and out-of-range text come back as errors.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string urlBase64(std::string_view bytes) {
  std::string text = base64::encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text;
}

}  // namespace

std::string PairingInvite::text() const {
  // Only the key is encoded. The other values go in raw, so one holding "&", "#" or "%" would not
  // read back the same.
  std::string out =
      std::string(prefix) + "room=" + room + "&mac=" + urlBase64(macKey) + "&otc=" + otc + "&relay=" + relay;
  if (expires) out += "&exp=" + std::to_string(*expires);
  return out;
}

std::optional<PairingInvite> PairingInvite::parse(std::string_view text) {
  text = trimmed(text);
  if (!text.starts_with(prefix)) return std::nullopt;
  // The scheme and host are dummies that make the query a complete URI. The string needs its own
  // variable because the parsed view points into it.
  std::string address = "x://y?" + std::string(text.substr(prefix.size()));
  auto url = boost::urls::parse_uri(address);
  // Boost.URL 1.81 runs off the end iterating an empty query that a
  // fragment follows; an invite without items is none anyway.
  if (!url || url->encoded_query().empty()) return std::nullopt;
  boost::urls::encoding_opts plus;
  // Keeps a "+" in a value as it is, which a key in standard base64 needs.
  plus.space_as_plus = false;
  std::map<std::string, std::string, std::less<>> items;
  // The last of several equal names wins, and a later name without "=" removes it: "otc=1&otc"
  // leaves no code, while "otc=" leaves an empty one.
  for (auto item : url->params(plus)) {
    if (item.has_value)
      items[item.key] = item.value;
    else
      items.erase(item.key);
  }
  auto find = [&](std::string_view name) -> const std::string* {
    auto it = items.find(name);
    return it == items.end() ? nullptr : &it->second;
  };
  const auto *room = find("room"), *otc = find("otc"), *relay = find("relay"), *mac = find("mac");
  if (!room || !otc || !relay || !mac) return std::nullopt;
  auto key = keyBytes(*mac);
  if (!key) return std::nullopt;
  std::optional<std::int64_t> expires;
  if (const auto* exp = find("exp")) expires = number(*exp);
  return PairingInvite{*room, std::move(*key), *otc, *relay, expires};
}

std::optional<std::string> PairingInvite::relayURL() const { return RelayAddress::of(relay); }

// The parts are joined without separators: 15 + 32 + 32 bytes put the room at offset 79. Both
// sides must pass the Mac's key first, or their codes differ.
std::string PairingInvite::compareCode(std::string_view macKey, std::string_view phoneKey, std::string_view room) {
  std::string input;
  input.append(compareLabel).append(macKey).append(phoneKey).append(room);
  std::string digest = RelayHash::of(input);
  std::uint32_t first = 0;
  // Eight hexadecimal digits are the digest's first four bytes, which exactly fill 32 bits.
  std::from_chars(digest.data(), digest.data() + 8, first, 16);
  std::string code = std::to_string(first % 1000000);
  // The remainder has at most six digits, so the subtraction can't wrap: 3000042 leaves "42",
  // shown as "000042".
  return std::string(6 - code.size(), '0') + code;
}

namespace RelayAddress {

// Plain HTTP is tried first, because `usable` refuses it for other machines, which then get HTTPS.
// An empty relay has no host either way and gives none.
std::optional<std::string> of(std::string_view relay) {
  std::string plain = "http://" + std::string(relay);
  std::string address = usable(plain) ? plain : "https://" + std::string(relay);
  if (!usable(address)) return std::nullopt;
  return address;
}

bool usable(std::string_view url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed || parsed->encoded_host().empty() || parsed->has_userinfo() || parsed->has_query() ||
      parsed->has_fragment())
    return false;
  // Plain only by the base's rule, which refuses "http://127.0.0.1.example".
  return parsed->scheme_id() == boost::urls::scheme::https || http::safe_address(url);
}

bool isRoom(std::string_view room) {
  auto unreserved = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' ||
           c == '.' || c == '~';
  };
  // The dot segments consist of permitted characters, so they need refusing by name; URL
  // resolution would drop them or climb a level.
  return !room.empty() && room.size() <= mostRoom && room != "." && room != ".." &&
         std::ranges::all_of(room, unreserved);
}

// Upper case is refused, so an id has a single spelling.
bool isId(std::string_view id) {
  return id.size() == 32 &&
         std::ranges::all_of(id, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace RelayAddress

namespace RelayHash {

std::string of(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  // The length is given explicitly because a digest may contain zero bytes.
  return hex::encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace RelayHash
}  // namespace VornShared
