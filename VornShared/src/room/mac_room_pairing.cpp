// Pairing a phone: the invite, the checks of a request that came through
// the relay's pairing mailbox, the person's decision and the sealed reply.
#include "room/mac_room.h"

#include "common/base64.h"
#include "relay/relay_random.h"
#include "relay/sealing.h"
#include "words/localized.h"
#include "words/unicode_text.h"

#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace VornShared {
namespace {

// The ttlS given to the envelope of each pairing reply, accepted or refused.
constexpr std::uint64_t replyLife = 600;
// Wrong codes an invite survives: the fourth leaves it standing, the fifth makes the count 5 > 4
// and drops it.
constexpr int wrongTriesKept = 4;

// A P-256 public key in X9.63 form: uncompressed, and a point of the curve.
bool signingKeyUsable(std::string_view key) {
  // 0x04, then 32 bytes each of x and y. The size is tested first, so key[0] isn't read from an
  // empty string.
  if (key.size() != 65 || key[0] != 0x04) return false;
  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1),
                                                           EC_GROUP_free);
  if (!group) return false;
  std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> point(EC_POINT_new(group.get()), EC_POINT_free);
  // The conversion fails for coordinates that don't satisfy the curve's equation, so this is also
  // the test that the point lies on it.
  return point && EC_POINT_oct2point(group.get(), point.get(), reinterpret_cast<const unsigned char*>(key.data()),
                                     key.size(), nullptr) == 1;
}

std::optional<hpke::Key> phoneKeyOf(std::string_view text) {
  auto bytes = base64::decode(text);
  hpke::Key key{};
  if (!bytes || bytes->size() != key.size()) return std::nullopt;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

// A phone's name as it is shown and kept: no control characters (a
// terminal or a log would take them as keys), at most `most` characters.
std::string cleanName(std::string_view name, std::size_t most) {
  // Works by grapheme, so the limit never cuts a visible character in half. With most = 3, "Bo", a
  // bell character and "b" give "Bob": the bell leaves nothing and isn't counted.
  std::string kept;
  std::size_t count = 0;
  for (const auto& character : graphemes(name)) {
    auto text = icu::UnicodeString::fromUTF8(character);
    icu::UnicodeString clean;
    for (int32_t i = 0; i < text.length();) {
      UChar32 scalar = text.char32At(i);
      i += U16_LENGTH(scalar);
      auto type = u_charType(scalar);
      // Format characters stay, among them the zero-width joiner that holds a joined emoji
      // together.
      if (type != U_CONTROL_CHAR && type != U_LINE_SEPARATOR && type != U_PARAGRAPH_SEPARATOR) clean.append(scalar);
    }
    if (clean.isEmpty()) continue;
    if (++count > most) break;
    clean.toUTF8String(kept);
  }
  return kept;
}

// codeUsed matters only for wrongCode. The expired sentence names its minutes outright, so a
// change of inviteLife means changing the text and its translations too.
std::string refusalText(PairRefused::Reason reason, bool codeUsed) {
  switch (reason) {
    case PairRefused::Reason::wrongCode:
      return codeUsed ? L("That code was already used. Show a new QR on your Mac and scan it.")
                      : L("That isn't the code your Mac shows now. Show a new QR on your Mac and scan it.");
    case PairRefused::Reason::expired:
      return L("That QR code expired. Show a new one on your Mac; each works for 5 minutes.");
    case PairRefused::Reason::full:
      return MacRoomError{MacRoomError::Case::full}.text();
    case PairRefused::Reason::denied:
      return L("Your Mac didn't allow this iPhone.");
  }
  return {};
}

}  // namespace

std::expected<PairingInvite, MacRoomError> MacRoom::invite() {
  return queue_->sync([&]() -> std::expected<PairingInvite, MacRoomError> {
    if (state_.devices.size() >= maxDevices) return std::unexpected(MacRoomError{MacRoomError::Case::full});
    // Replaces any invite still open. The replaced code isn't added to used_, so a phone that
    // scans it later is told it isn't the code shown now.
    otc_ = Invite{RelayRandom::hex(16), clock_() + inviteLife, 0};
    return PairingInvite{state_.room,
                         std::string(reinterpret_cast<const char*>(publicKey_.data()), publicKey_.size()), otc_->code,
                         relayHost_, otc_->until};
  });
}

void MacRoom::cancelInvite() {
  queue_->sync([&] {
    // A cancelled code counts as used, which picks the other sentence for a phone that scans it
    // late.
    if (otc_) used_.insert(otc_->code);
    otc_.reset();
  });
}

// Runs on queue_, as it changes otc_ and used_ without entering the queue itself. It opens the
// request, checks its code and the room's limits, and leaves the rest to finishPairing once the
// person has decided.
void MacRoom::takePairRequest(const Envelope& envelope, const std::shared_ptr<RelayLink>& link) {
  // What doesn't open, read or hold usable keys gets no reply at all.
  auto plain = Sealing::openBytes(envelope, state_.key);
  if (!plain) return;
  auto message = RelayMessage::from(*plain);
  if (!message) return;
  const auto* request = std::get_if<PairRequest>(&message->body);
  if (!request) return;
  auto phoneKey = phoneKeyOf(request->hpkeKey);
  auto signingKey = base64::decode(request->signingKey);
  if (!phoneKey || !signingKey || !signingKeyUsable(*signingKey)) return;

  Asked asked{envelope.from, *request, *phoneKey, std::move(*signingKey), link};
  // Cleaned here once, so the question to the person and the saved device both get the same name.
  asked.request.deviceName = cleanName(request->deviceName, nameMost);
  if (!otc_ || request->otc != otc_->code) {
    // Only wrong codes sent while an invite is open are counted. A dropped invite leaves later
    // requests, even with the right code, at wrongCode.
    if (otc_ && ++otc_->wrongTries > wrongTriesKept) otc_.reset();
    return refuse(PairRefused::Reason::wrongCode, asked);
  }
  // Taken before the person is asked, so a second request with it is refused as used.
  auto until = otc_->until;
  otc_.reset();
  used_.insert(request->otc);
  // The end is exclusive: a request at exactly until is expired. The code is spent by then, so
  // sending it again gets wrongCode with the "already used" text.
  if (clock_() >= until) return refuse(PairRefused::Reason::expired, asked);
  if (state_.devices.size() >= maxDevices) return refuse(PairRefused::Reason::full, asked);

  PairingAsk ask{asked.from, asked.request.deviceName,
                 PairingInvite::compareCode(
                     std::string_view(reinterpret_cast<const char*>(publicKey_.data()), publicKey_.size()),
                     std::string_view(reinterpret_cast<const char*>(phoneKey->data()), phoneKey->size()),
                     state_.room)};
  // The person may take long; the room goes on meanwhile.
  tasks_.start([this, ask = std::move(ask), asked = std::move(asked)]() mutable {
    // Runs outside queue_, which a slow decision would otherwise block.
    bool allowed = allow_(ask);
    // sync waits for the block to finish, so capturing the locals by reference is sound.
    queue_->sync([&] { finishPairing(allowed, std::move(asked)); });
  });
}

// Answers over the link the request came in on. The result is dropped: a refusal that can't be
// sent isn't tried again.
void MacRoom::refuse(PairRefused::Reason reason, const Asked& asked) {
  PairRefused body{reason, refusalText(reason, used_.contains(asked.request.otc))};
  sendPairReply(body, asked.from, asked.phoneKey, *asked.link);
}

void MacRoom::finishPairing(bool allowed, Asked asked) {
  // The room may have begun to close during the decision; then nothing is saved or sent.
  if (closing_) return;
  if (!allowed) return refuse(PairRefused::Reason::denied, asked);
  // Another phone may have been paired while the person decided.
  if (state_.devices.size() >= maxDevices) return refuse(PairRefused::Reason::full, asked);

  auto token = RelayRandom::hex(32);
  auto now = clock_();
  // The device keeps only the token's hash; the token itself goes out once, in the sealed PairOK.
  Device made{RelayRandom::hex(16), asked.request.deviceName, asked.phoneKey, asked.signingKey,
              RelayHash::of(token), asked.request.pushToken, 0, now, now};
  // Saved before the relay or the phone hears of the device, so neither knows one that the saved
  // state lacks. Each failure below must therefore undo it with takeOut.
  state_.devices.push_back(made);
  save();
  auto takeOut = [&] {
    std::erase_if(state_.devices, [&](const Device& d) { return d.id == made.id; });
    save();
  };
  // A copy, so adding, replying and removing all use the same link even if the room changes its
  // own.
  auto link = link_;
  if (!link || !link->addDevice(made.id, made.tokenHash, made.pushToken)) return takeOut();
  if (!sendPairReply(PairOK{made.id, token, macName_}, asked.from, asked.phoneKey, *link)) {
    // The phone never learnt its token: it mustn't stay registered either.
    link->removeDevice(made.id);
    return takeOut();
  }
  // Announced only after the device is saved, registered and answered.
  paired_.push_back(made);
  changes_.signal();
}

// Every pairing reply goes through here, PairOK and PairRefused alike, and takes its own number
// from the room's counter.
std::expected<void, MacRoomFailure> MacRoom::sendPairReply(const RelayMessage::Body& body, std::string_view to,
                                                           const hpke::Key& phoneKey, RelayLink& link) {
  auto seq = takeNumber();
  if (!seq) return std::unexpected(seq.error());
  // Sealed to the phone's key with the room's key as sender, so the phone can check that the reply
  // came from the Mac it scanned.
  auto envelope = Sealing::seal({*seq, RelayClock::now(), body}, state_.room, "mac", to, replyLife,
                                RelayRandom::hex(16), phoneKey, &state_.key);
  if (!envelope) return std::unexpected(envelope.error());
  if (auto sent = link.send(*envelope); !sent) return std::unexpected(sent.error());
  return {};
}

}  // namespace VornShared
