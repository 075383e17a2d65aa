// Launching a new agent into a new workspace of the service's own pane
// server: the checks answer at once on the caller's thread, the slow part
// (open, start, wait, type the request) runs on a thread of its own while a
// launch record ("launches lock") shows the app how it stands. Also the
// names new agents get.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "service/service.h"

namespace service {

// The text folded into an agent name: lower-case ASCII letters, digits and
// "_", every other run one "-", nothing before the first letter, at most
// 32 bytes, no trailing "-"; may be empty.
std::string sanitize_name(std::string_view text);

// The folder's last non-empty component folded, else "agent".
std::string name_base(std::string_view folder);

// `base` when `taken` refuses it not, else the first free of base-2,
// base-3... with the base cut so the whole stays within 32 bytes.
std::string free_name(const std::string& base, const std::function<bool(const std::string&)>& taken);

// A free name for a new agent in `folder`: free of the inbox's targets,
// the launch records and the ready agent.
std::string default_agent_name(Service& service, std::string_view folder);

// The launch reply: {"outcome": "starting", "target"} once the launch
// thread runs, else the outcome that refused it with its "message".
nlohmann::json launch_new(Service& service, const std::string& text, bool confirm,
                          const std::optional<std::string>& name, const std::optional<std::string>& kind,
                          const std::optional<std::string>& directory, const std::optional<std::string>& model);

// The launch thread's body: open, start, wait, type; every failure ends in
// a "failed" record, success removes the record.
void run_launch(Service service, std::string folder, std::string name, std::string kind,
                std::optional<std::string> model, std::string text);

}  // namespace service
