// Agent messaging: the service's data folder, the talk book ("talk lock"),
// the agents' talk tokens ("tokens lock") and the delivery loop. The book
// and the tokens are empty shells until agent messaging is built.
#pragma once

#include <filesystem>

#include "inbox.h"
#include "service/flockets.h"
#include "sync.h"

namespace talk {

// `wendle` and the profile suffix in $XDG_CONFIG_HOME when that is set and
// not empty, else `Vorn` and the suffix in ~/Library/Application Support.
std::filesystem::path dir();

class Talk {
 public:
  static Talk open(const std::filesystem::path& dir);
};

class Tokens {
 public:
  static Tokens load(const std::filesystem::path& dir);
};

// Delivers approved messages forever (returns at once until built).
void deliver_forever(locks::Shared<Talk> talk, locks::Shared<inbox::Inbox> inbox, service::Flockets flockets);

}  // namespace talk
