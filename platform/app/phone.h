// The terminal stand-in's iPhone settings over the phone link: the pairing
// invite as text with the link's phase, the paired phones numbered,
// removing one by its number, and the pairing ask put as one line that "y"
// or "n" answers. Each answer that comes from a phone is printed as its
// line. The phones' push notices wait while quiet hours let no question
// through. Lives on the main queue with the link.
#pragma once

#include "vornkit/phone/phone_link.h"
#include "vornkit/surroundings/surroundings.h"

#include <optional>
#include <span>
#include <sstream>
#include <string>

namespace VornApp {

struct Command;

// Hooks the link's asks, answers and pairings to the app's lines.
void tellPhoneLines(VornKit::PhoneLink& link);
// "y" or "n" to the pairing ask; false when no iPhone asks.
bool answerPairingAsk(VornKit::PhoneLink& link, bool yes);
// The iPhone's rows of the command table.
std::span<const Command> phoneCommands();
// "Pair <name>? Code <six digits> (y/n)".
std::string pairingAsk(const VornShared::PairingAsk& ask);
std::string phaseLine(const VornKit::PhoneLinkPhase& phase);

// Whether the room holds the phones' pushes, as it was last told.
struct PhonePushes {
  bool told = false;
  // Held while quiet hours are in force now and let no question through; the offer tells the room.
  bool forOffer(const VornKit::Surroundings& model);
  // Between offers: the holding to tell the room, when the quiet hours changed it.
  std::optional<bool> changed(const VornKit::Surroundings& model);
};

}  // namespace VornApp
