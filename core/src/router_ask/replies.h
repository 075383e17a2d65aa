// Readers of the AI service's replies to route, folder and suggest. Replies
// are outside input: a reader never throws, and anything not of the
// expected form is `Unreadable`.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/unanswered.h"
#include "router/router.h"

namespace router {

using ai::Unanswered;

// The candidates naming "__new__" or an offered agent, in the reply's order.
std::expected<std::vector<Candidate>, Unanswered> read_route(const nlohmann::json& reply,
                                                             const std::vector<AgentView>& agents);

// The pick with its folder matched back to the offered choice's real path.
std::expected<FolderPick, Unanswered> read_folder(const nlohmann::json& reply, const std::vector<Folder>& folders);

// Up to three steps, each trimmed of white space and trailing ".", of 1 to
// 40 characters.
std::expected<std::vector<std::string>, Unanswered> read_steps(const nlohmann::json& reply);

}  // namespace router
