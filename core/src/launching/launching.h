// Launching a new agent into a new workspace of the service's own pane
// server: the checks answer at once on the caller's thread, the slow part
// (open, start, wait, type the request) runs on a thread of its own while a
// launch record ("launches lock") shows the app how it stands. Also the
// name a new agent gets in a folder (its rules: launching_names/launching_names.h).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "parts/parts.h"

namespace launching {

// A free name for a new agent in `folder`: free of the inbox's targets,
// the launch records and the ready agent.
std::string default_agent_name(parts::Parts& service, std::string_view folder);

// The launch reply: {"outcome": "starting", "target"} once the launch
// thread runs, else the outcome that refused it with its "message".
nlohmann::json launch_new(parts::Parts& service, const std::string& text, bool confirm,
                          const std::optional<std::string>& name, const std::optional<std::string>& kind,
                          const std::optional<std::string>& directory, const std::optional<std::string>& model);

// The launch thread's body: open, start, wait, type; every failure ends in
// a "failed" record, success removes the record.
void run_launch(parts::Parts service, std::string folder, std::string name, std::string kind,
                std::optional<std::string> model, std::string text);

}  // namespace launching
