/*
 * Passes results through unchanged, claims no request, ignores quitting, and leaves the reply line
 * to the service's envelope.
 */
#include "cloud/api.h"

namespace cloud::api {

std::optional<service::Outcome> intercept(std::string_view, const nlohmann::json&) { return std::nullopt; }

std::string envelope(std::string_view id, const service::Outcome& answer) { return service::envelope(id, answer); }

nlohmann::json merge(std::string_view, nlohmann::json result) { return result; }

void on_quit() {}

}  // namespace cloud::api
