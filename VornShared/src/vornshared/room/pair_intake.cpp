/*
 * Turns an envelope from the relay into a checked pairing request through a chain of steps, where
 * a failure at any step gives nullopt. The envelope is opened with the room's key and parsed, and
 * both keys are decoded and checked before a result is built. The device name is replaced last, so
 * the raw name does not reach the caller. Nothing is kept between calls.
 */
#include "vornshared/room/pair_intake.h"

#include "base/utf8/utf8.h"
#include "common/base64.h"
#include "vornshared/relay/sealing.h"
#include "vornshared/words/unicode_text.h"

#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace VornShared {
namespace {

// A P-256 public key in X9.63 form: uncompressed, and a point of the curve.
bool signingKeyUsable(std::string_view key) {
  // The size test comes first so that key[0] exists when it is read. A compressed point (33 bytes)
  // is refused here, although EC_POINT_oct2point would take one.
  if (key.size() != 65 || key[0] != 0x04) return false;
  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1),
                                                            EC_GROUP_free);
  if (!group) return false;
  std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> point(EC_POINT_new(group.get()), EC_POINT_free);
  // Decoding also checks the curve equation, so 65 well-formed bytes that are not a point of the
  // curve fail here.
  return point && EC_POINT_oct2point(group.get(), point.get(), reinterpret_cast<const unsigned char*>(key.data()),
                                     key.size(), nullptr) == 1;
}

}  // namespace

std::string PairIntake::shownName(std::string_view name) {
  std::string kept;
  std::size_t count = 0;
  for (const auto& character : graphemes(name)) {
    auto text = icu::UnicodeString::fromUTF8(character);
    icu::UnicodeString clean;
    for (int32_t i = 0; i < text.length();) {
      UChar32 scalar = text.char32At(i);
      // A scalar beyond U+FFFF fills two UTF-16 units, so the step is 1 or 2.
      i += U16_LENGTH(scalar);
      auto type = u_charType(scalar);
      if (type != U_CONTROL_CHAR && type != U_LINE_SEPARATOR && type != U_PARAGRAPH_SEPARATOR &&
          !utf8::is_bidi_control(static_cast<char32_t>(scalar)))
        clean.append(scalar);
    }
    // A character left with nothing after filtering does not use up any of the limit.
    if (clean.isEmpty()) continue;
    // The count rises before the test: the 64th character is still appended, and the 65th ends the
    // loop.
    if (++count > nameMost) break;
    clean.toUTF8String(kept);
  }
  return kept;
}

std::optional<PairIntake> PairIntake::read(const Envelope& envelope, const hpke::Key& roomKey) {
  auto plain = Sealing::openBytes(envelope, roomKey);
  if (!plain) return std::nullopt;
  auto message = RelayMessage::from(*plain);
  if (!message) return std::nullopt;
  const auto* request = std::get_if<PairRequest>(&message->body);
  if (!request) return std::nullopt;
  auto phoneKey = Sealing::keyOf(request->hpkeKey);
  auto signingKey = base64::decode(request->signingKey);
  if (!phoneKey || !signingKey || !signingKeyUsable(*signingKey)) return std::nullopt;
  PairIntake intake{*request, *phoneKey, std::move(*signingKey)};
  intake.request.deviceName = shownName(request->deviceName);
  return intake;
}

}  // namespace VornShared
