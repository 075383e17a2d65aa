// The terminal stand-in's iPhone settings over the phone link: the pairing
// invite as text with the link's phase, the paired phones numbered,
// removing one by its number, and the pairing ask put as one line that "y"
// or "n" answers. Each answer that comes from a phone is printed as its
// line. Lives on the main queue with the link.
#pragma once

#include "vornkit/phone/phone_link.h"

#include <sstream>
#include <string>

namespace VornApp {

// Hooks the link's asks, answers and pairings to the app's lines.
void tellPhoneLines(VornKit::PhoneLink& link);
// One typed command whose first word is `first`; false when it isn't a phone command.
bool phoneCommand(VornKit::PhoneLink& link, const std::string& first, std::istringstream& words);
// "Pair <name>? Code <six digits> (y/n)".
std::string pairingAsk(const VornShared::PairingAsk& ask);
std::string phaseLine(const VornKit::PhoneLinkPhase& phase);

extern const char* const kPhoneHelp;

}  // namespace VornApp
