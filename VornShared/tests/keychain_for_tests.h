// A secret store of the test's own, so tests never share items.
#pragma once

#include "vornshared/keychain/keychain_store.h"
#include "vornshared/relay/relay_random.h"

namespace VornShared {

// Its service is "app.vorn.test." and 16 random hexadecimal characters.
inline KeychainStore keychainForTests(const env::Env& env) {
  return KeychainStore("app.vorn.test." + RelayRandom::hex(8), env);
}

}  // namespace VornShared
