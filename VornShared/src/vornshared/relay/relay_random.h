// Random names and nonces for the relay and the secret store, from the
// system's random generator.
#pragma once

#include <cstddef>
#include <string>

namespace VornShared::RelayRandom {

// 2 × `count` lower-case hexadecimal characters, two per random byte.
std::string hex(std::size_t count);

}  // namespace VornShared::RelayRandom
