// Agent messaging: the service's data folder, the talk book ("talk lock"),
// the agents' talk tokens ("tokens lock") and the delivery loop. The book
// and the tokens are empty shells until agent messaging is built: the book
// holds no thread and no message, and refuses to open or decide one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "inbox/inbox.h"
#include "service/flockets.h"
#include "service/params.h"
#include "sync/sync.h"
#include "settings/talk_level.h"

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

// A thread opened by the person's question, and its first message.
struct Asked {
  std::string thread;
  std::uint64_t message = 0;
};

// The person's decision on a message that waits for approval.
struct Decision {
  enum class Kind { send, edit, decline, always };
  Kind kind = Kind::send;
  std::string text;   // the edited text
  bool back = false;  // "always": the answers may come back freely too
};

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

  // How freely agents talk, as the settings say; set before asking.
  settings::TalkLevel level = settings::TalkLevel::questions_freely;
  std::uint32_t turns = 6;
  std::uint32_t rate = 10;

  // The person asks `to` for `from`; a refusal is a sentence.
  std::expected<Asked, std::string> ask_for_user(const AgentRef& from, const AgentRef& to, const std::string& text,
                                                 std::uint64_t now);
  // `who`: "the Mac", "your iPhone" or the phone's name.
  std::expected<void, std::string> decide_from(std::uint64_t message, const Decision& decision, const std::string& who,
                                               std::uint64_t now);
};

class Tokens {
 public:
  static Tokens load(const std::filesystem::path& dir);
};

// Delivers approved messages forever (returns at once until built).
void deliver_forever(locks::Shared<Talk> talk, locks::Shared<inbox::Inbox> inbox, service::Flockets flockets);

}  // namespace talk
