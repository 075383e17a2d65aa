// The Mac's side of the cloud as the request server sees it: one
// `cloud::Link` handed to `service::Service` (cloud/api builds it) that may
// answer a request itself, adds the cloud machine's agents to a result and
// hears that the service quits. Without a link the service answers alone.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace cloud {

class Link {
 public:
  virtual ~Link() = default;
  // The reply's "result" or "error" when the cloud part answers the request
  // itself (the service adds the id), else none.
  virtual std::optional<nlohmann::json> intercept(std::string_view method, const nlohmann::json& params) = 0;
  // `result` with the cloud machine's agents and tasks merged in where the
  // method lists them.
  virtual nlohmann::json merge(std::string_view method, nlohmann::json result) = 0;
  // Whether `merge` would change the method's result now; when not, the
  // service may answer from its own wire text.
  virtual bool merges(std::string_view method) = 0;
  // The service quits (waits under a second).
  virtual void on_quit() = 0;
};

}  // namespace cloud
