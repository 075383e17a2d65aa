// The seam where the Mac's cloud part joins the app's request path, as the
// `cloud::Link` the request server hands every request to first. Requests
// that name a cloud agent or task ("cloud:" before its id) go to the cloud
// machine as room calls with the prefix taken off and `source` dropped;
// typing into or answering a local agent that moved to the cloud machine
// is refused; the `cloud.` family is answered here (methods.h); the answers
// of `inbox.list` and `task.list` get each local agent's mark and the
// cloud machine's waiting entries and tasks merged in, their ids prefixed,
// so the app shows both machines in one list. The module's other headers:
// transfers.h (projects to the cloud machine and work back), methods.h
// (the `cloud.` methods and the status) and mac_cloud.h (the marks
// keeper's cloud side).
//
//   service::Service service(..., cloud::api::link());
//   cloud::api::keep_marks(hands);                      // once, at serve start
//
// No state of its own here: it reads and changes the cloud client's and
// the marks keeper's. "keeper lock" and the client's "known lock" are taken
// one after the other, never both, and neither while a call waits; a
// forwarded request blocks only its own connection's thread.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string_view>

#include "cloud/client/client.h"
#include "cloud/cloud.h"
#include "cloud/marks/marks.h"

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

// Starts the marks keeper with the service's hands and the Mac's cloud side.
void keep_marks(std::shared_ptr<marks::Hands> hands);

}  // namespace cloud::api
