// The Mac's side of the cloud as the request server meets it: it may answer
// a request itself, add the cloud machine's agents to a result, and hears
// that the service quits. No cloud link exists yet, so it declines,
// changes nothing and has nobody to tell.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "service/envelope.h"

namespace cloud::api {

// The answer when the cloud part takes the request itself, else none.
std::optional<service::Outcome> intercept(std::string_view method, const nlohmann::json& params);

// The reply line for an answer of `intercept`.
std::string envelope(std::string_view id, const service::Outcome& answer);

// `result` with the cloud machine's agents and tasks merged in where the
// method lists them.
nlohmann::json merge(std::string_view method, nlohmann::json result);

// Tells the cloud side the service quits (waits under a second).
void on_quit();

}  // namespace cloud::api
