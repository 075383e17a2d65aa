// One request line from the app: {id, method, params, secret}.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "json/decode.h"

namespace service {

struct Request {
  std::string id;                     // "" when missing
  std::string method;                 // required
  nlohmann::json params;              // null when missing
  std::optional<std::string> secret;  // none: the request is refused
};
inline auto json_record(const Request*) {
  return json::record("Request", json::field("id", &Request::id), json::required("method", &Request::method),
                      json::field("params", &Request::params), json::field("secret", &Request::secret));
}

}  // namespace service
