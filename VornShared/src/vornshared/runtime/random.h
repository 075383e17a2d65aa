// Randomness of the app side: bytes from the system's random generator and
// fresh identities made of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace VornShared {

// `count` bytes from the system's random generator.
std::vector<unsigned char> randomBytes(std::size_t count);

// A random (version 4) UUID in its usual text form, upper case:
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
std::string newUUID();

}  // namespace VornShared
