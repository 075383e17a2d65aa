/*
 * Turns the errors of the phone's side into text. describe() picks the wording by the type the
 * error holds: a PhoneFailure gives a localized sentence for the person, a relay error goes
 * through linkText, and the others give their own description or a short fixed phrase. isFailure()
 * lets callers test for one case without reading the text.
 */
#include "vornshared/phone/phone_failure.h"

#include "vornshared/words/localized.h"

namespace VornShared {

// The message field is used only for refused and problem only for badText; the other cases ignore
// both. Neither switch has a default, so a case added without a branch ends in empty text.
std::string PhoneFailure::description() const {
  switch (kind) {
    case Case::refused:
      return message;
    case Case::badText:
      switch (problem) {
        case PhoneText::Problem::empty:
          return L("Type an answer first.");
        case PhoneText::Problem::tooLong:
          // The number comes from PhoneText::most, so the sentence follows the limit when that
          // changes.
          return L("That answer is too long. Keep it under %lld characters.", {PhoneText::most});
        case PhoneText::Problem::control:
          return L("That answer has a character that can't be typed. Take it out and try again.");
      }
      // Keeps a problem without a branch from running on into the pairing code's message.
      return {};
    case Case::badInvite:
      return L("That isn't a Vorn pairing code.");
    case Case::expiredInvite:
      return L("That QR code expired. Show a new one on your Mac; each works for 5 minutes.");
    case Case::notPaired:
      return L("This iPhone isn't paired with a Mac.");
    case Case::pairingTimedOut:
      return L("Your Mac didn't answer. Check it shows the QR code, then try again.");
    case Case::removed:
      return L("Your Mac removed this iPhone. Nothing more can be sent from it; pair again to use it.");
    case Case::unknownToRelay:
      return L(
          "The relay doesn't know this iPhone right now: the relay may have restarted, or your Mac removed "
          "this iPhone. It stays paired and comes back once your Mac opens its room again.");
    case Case::notOffered:
      return L("That option wasn't offered.");
    case Case::macOnly:
      return L("Answer this one on the Mac.");
    case Case::answered:
      return L("That question was answered already. Nothing was sent.");
  }
  return {};
}

namespace {

// Plain English, not localized. The status appears only for refused, and a detail is added to any
// kind: status 404 with the detail "gone" reads "relay: refused with status 404 (gone)".
std::string linkText(const RelayLinkError& error) {
  std::string text = "relay: ";
  switch (error.kind) {
    case RelayLinkError::Case::refused:
      text += "refused with status " + std::to_string(error.status);
      break;
    case RelayLinkError::Case::notReady:
      text += "not ready";
      break;
    case RelayLinkError::Case::badReply:
      text += "bad reply";
      break;
    case RelayLinkError::Case::notAllowed:
      text += "not allowed";
      break;
    case RelayLinkError::Case::unusable:
      text += "unusable address";
      break;
    case RelayLinkError::Case::transport:
      text += "connection failed";
      break;
    case RelayLinkError::Case::undecodable:
      text += "reply doesn't read";
      break;
  }
  if (!error.detail.empty()) text += " (" + error.detail + ")";
  return text;
}

}  // namespace

std::string describe(const PhoneError& error) {
  // std::visit needs a call that accepts each type PhoneError can hold, so a type added there
  // needs its words here or this won't build.
  struct Say {
    std::string operator()(const PhoneFailure& failure) const { return failure.description(); }
    std::string operator()(const RelayLinkError& failure) const { return linkText(failure); }
    std::string operator()(const KeyStoreError& failure) const { return failure.errorDescription(); }
    std::string operator()(const hpke::Error&) const { return "the message couldn't be sealed"; }
    std::string operator()(const Sealing::Failure&) const { return "the reply didn't open"; }
    std::string operator()(const MessageError&) const { return "the reply didn't read"; }
    std::string operator()(const AnswerSignerError& failure) const { return failure.description(); }
    std::string operator()(const AnswerSigners::Error& failure) const {
      // This error is a variant itself. A store error inside it is worded like one that comes
      // directly; the rest share one phrase.
      if (const auto* store = std::get_if<KeyStoreError>(&failure)) return store->errorDescription();
      return "the signing key can't be used";
    }
  };
  return std::visit(Say{}, error);
}

// False for an error of another type. Only the kind is compared, so badText matches whatever its
// problem is.
bool isFailure(const PhoneError& error, PhoneFailure::Case kind) {
  const auto* failure = std::get_if<PhoneFailure>(&error);
  return failure && failure->kind == kind;
}

}  // namespace VornShared
