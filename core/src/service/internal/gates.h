// The checks in front of answering and typing: agents outside the pane
// servers are only read, a phone may not give answers that reach past the
// question in front of it, and a spoken yes may not allow what the person
// hasn't seen whole. Each looks at a copy of the entry and changes nothing.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/envelope.h"
#include "failure/failure.h"
#include "service/service.h"

namespace service {

// The failure of every refusal of a phone's request.
Failure not_from_phone(std::string message);

// Whether a command shown on a card would be cut: more than 4 lines, or
// more than 300 characters counting one per line break.
bool card_cuts(std::string_view command);

// Answering, typing and stopping agents outside the pane servers: each
// gives a refusal, or none and the request goes on.
std::optional<Failure> only_read(Parts& service, std::string_view method, const nlohmann::json& params);
// A phone may not pick a choice that lasts or one of kind chat.
std::optional<Failure> phone_may_answer(Parts& service, const std::string& target, std::uint8_t key);
// A spoken yes may not allow a risky request or a command too long to read.
std::optional<Failure> voice_may_answer(Parts& service, const std::string& target, std::uint8_t key);

}  // namespace service
