// How the Mac room's operations fail: its own refusals, with a sentence for
// the person, or the failure of the relay, the sealing or the secret store
// underneath.
#pragma once

#include "common/hpke.h"
#include "vornshared/keychain/keychain_store.h"
#include "vornshared/relay/relay_link.h"

#include <string>
#include <variant>

namespace VornShared {

struct MacRoomError {
  enum class Case { full, noSuchDevice };
  Case kind = Case::noSuchDevice;

  std::string text() const;
  bool operator==(const MacRoomError&) const = default;
};

using MacRoomFailure = std::variant<MacRoomError, RelayLinkError, hpke::Error, KeyStoreError>;

}  // namespace VornShared
