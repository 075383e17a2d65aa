// The seam where the Mac's cloud part joins the app's request path, as the
// `cloud::Link` the request server hands every request to first. Requests
// that name a cloud agent or task ("cloud:" before its id) go to the cloud
// machine as room calls with the prefix taken off and `source` dropped;
// the `cloud.` family is answered here; the answers of `inbox.list` and
// `task.list` get the cloud machine's waiting entries and tasks merged in,
// their ids prefixed, so the app shows both machines in one list.
//
//   service::Service service(..., cloud::api::link());
//
// No state of its own: it reads and changes the cloud client's. Merge holds
// the client's "known lock" only while it copies the cloud machine's
// inbox, tasks and moved rows; a forwarded request holds no lock while it
// waits for the cloud machine, blocking only its own connection's thread.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string_view>

#include "cloud/client/client.h"
#include "cloud/cloud.h"

namespace cloud::api {

// "cloud:", before every id of the cloud machine the app sees.
inline constexpr std::string_view kPrefix = "cloud:";

class Api final : public Link {
 public:
  explicit Api(client::Client& client) : client_(&client) {}
  std::optional<nlohmann::json> intercept(std::string_view method, const nlohmann::json& params) override;
  nlohmann::json merge(std::string_view method, nlohmann::json result) override;
  bool merges(std::string_view method) override;
  void on_quit() override;

 private:
  client::Client* client_;
};

// The link over the process's one cloud client.
std::shared_ptr<Link> link();

// The reply's "result", or its "error" {code, message}.
nlohmann::json reply(const client::CallResult& result);

}  // namespace cloud::api
