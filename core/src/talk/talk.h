// Agent messaging: the service's data folder, the talk book ("talk lock"),
// the agents' talk tokens ("tokens lock") and the delivery loop. The book
// and the tokens are empty shells until agent messaging is built: the book
// holds no thread and no message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "inbox.h"
#include "service/flockets.h"
#include "sync.h"

namespace talk {

// `wendle` and the profile suffix in $XDG_CONFIG_HOME when that is set and
// not empty, else `Vorn` and the suffix in ~/Library/Application Support.
std::filesystem::path dir();

// A message in the book, as the poll view reads it.
struct Message {
  std::string from;  // the sending agent's name
};
// {"from": {"name"}}.
void to_json(nlohmann::json& out, const Message& message);

// A thread whose changes its agents haven't been told yet.
struct Thread {
  std::string id;
  std::optional<std::string> changes;
};

class Talk {
 public:
  static Talk open(const std::filesystem::path& dir);

  // The messages waiting for the person's approval, in book order.
  std::vector<Message> waiting() const;
  std::vector<Thread> untold_changes() const;
  // The one-line text of a thread's untold changes.
  std::string line(const Thread& thread) const;
  // The active threads at `now` (seconds since the Unix epoch).
  nlohmann::json active(std::uint64_t now) const;
};

class Tokens {
 public:
  static Tokens load(const std::filesystem::path& dir);
};

// Delivers approved messages forever (returns at once until built).
void deliver_forever(locks::Shared<Talk> talk, locks::Shared<inbox::Inbox> inbox, service::Flockets flockets);

}  // namespace talk
