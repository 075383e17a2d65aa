// One request line from the app: {id, method, params, secret}, and who
// sends an answer or a decision: the Mac (when a request names none), the
// phone or a voice command.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "base/json/decode.h"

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

enum class Source { mac, phone, voice };
inline auto json_enum(const Source*) {
  return json::words<Source>({{"mac", Source::mac}, {"phone", Source::phone}, {"voice", Source::voice}});
}

}  // namespace service
