// An answer held for the undo window before it is sent, and the service's
// refusal of one, kept for the entry it was meant for.
#pragma once

#include "vornshared/client/core_client.h"
#include "vornshared/codable/date.h"
#include "vornshared/models/inbox_list.h"
#include "vornshared/models/question.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VornKit {

struct Held {
  enum class Kind { reads, allowing, submitting, typed, choice };

  std::string id;      // made fresh when it is held
  std::string agent;   // the entry's id
  std::string target;  // what the service calls the agent
  std::int64_t key = 0;
  std::string label;  // what the answer says, for the person
  std::string name;   // the agent's name when it was held
  std::optional<std::string> text;
  bool submitting = false;
  VornShared::Question question;  // as it was when answered
  VornShared::Date since;
  std::optional<std::string> heard;  // what voice heard, when it came by voice
  bool allowing = false;
  std::optional<std::vector<VornShared::ReadWaiting>> reads;

  static std::string newId();

  Kind kind() const;
  // The short line, without the agent's name.
  std::string line() const;
  // The line with the agent's name, for the announcement and the undo bar.
  std::string longLine() const;
  bool operator==(const Held&) const = default;
};

struct Refusal {
  std::string message;
  std::optional<VornShared::Question> question;
  bool operator==(const Refusal&) const = default;
};

// What a held answer sends: its method and params.
std::pair<std::string, VornShared::CoreClient::Params> sending(const Held& answer);

// The agent's name in every sentence about it, as its row shows it: the
// name it was given, else (a pane without one) its title, else its pane.
std::string name(const VornShared::Entry& entry);

}  // namespace VornKit
