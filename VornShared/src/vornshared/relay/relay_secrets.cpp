/*
 * Names the keychain store for the relay's items from a fixed base and the profile.
 */
#include "vornshared/relay/relay_secrets.h"

#include "vornshared/client/core_client.h"

namespace VornShared::RelaySecrets {

KeychainStore macApp(const std::optional<std::string>& profile) {
  return KeychainStore(Profile::named("app.vorn.relay", profile));
}

}  // namespace VornShared::RelaySecrets
