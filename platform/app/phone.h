// The terminal stand-in's iPhone settings over the phone link: the pairing
// invite as text with the link's phase, the paired phones numbered,
// removing one by its number, and the pairing ask put as one line that "y"
// or "n" answers. Each answer that comes from a phone is printed as its
// line. Lives on the main queue with the link.
#pragma once

#include "vornkit/phone/phone_link.h"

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

}  // namespace VornApp
