// What the phone's session refuses, each with the sentence shown to the
// person, and the errors its operations pass on from the relay link, the
// store, the sealing and the signer.
#pragma once

#include "common/hpke.h"
#include "vornshared/keychain/keychain_store.h"
#include "vornshared/relay/answer_signature.h"
#include "vornshared/relay/pairing.h"
#include "vornshared/relay/phone_answer.h"
#include "vornshared/relay/relay_link.h"
#include "vornshared/relay/relay_message.h"
#include "vornshared/relay/sealing.h"

#include <optional>
#include <string>
#include <variant>

namespace VornShared {

struct PhoneFailure {
  enum class Case {
    refused,
    badText,
    badInvite,
    expiredInvite,
    notPaired,
    pairingTimedOut,
    removed,
    unknownToRelay,
    notOffered,
    macOnly,
    answered
  };
  Case kind = Case::notPaired;
  PairRefused::Reason reason = PairRefused::Reason::denied;  // refused
  std::string message;                                       // refused: the Mac's own words
  PhoneText::Problem problem = PhoneText::Problem::empty;    // badText

  static PhoneFailure refusedBy(const PairRefused& refusal) { return {Case::refused, refusal.reason, refusal.message}; }
  static PhoneFailure badText(PhoneText::Problem problem) { return {Case::badText, {}, {}, problem}; }

  std::string description() const;
};

// Any error of a session's operation.
using PhoneError = std::variant<PhoneFailure, RelayLinkError, KeyStoreError, hpke::Error, Sealing::Failure,
                                MessageError, AnswerSignerError, AnswerSigners::Error>;

// A sentence for the person (the session's failures and the signer's) or a short text for logs.
std::string describe(const PhoneError& error);
bool isFailure(const PhoneError& error, PhoneFailure::Case kind);

}  // namespace VornShared
