// The Mac's cloud side of the marks keeper: each operation answered from
// the cloud client's held state and vault, through the control service,
// the transfers of transfers.h and the change-set uploads. Holds only the
// client, shared by every copy; has no lock of its own (reads take the
// client's "known lock").
//
//   auto cloud = std::make_shared<cloud::api::MacCloud>(cloud::client::client());
//   cloud::marks::run_jobs(*cloud, jobs);
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client/client.h"
#include "cloud/control/control.h"
#include "cloud/marks/marks.h"

namespace cloud::api {

class MacCloud final : public marks::CloudSide {
 public:
  explicit MacCloud(client::Client& client) : client_(&client) {}

  bool paired() override;
  bool connected() override;
  std::optional<std::string> device_id() override;
  nlohmann::json hours() override;
  std::vector<nlohmann::json> recent_aways() override;
  bool op(nlohmann::json frame) override;
  uint64_t hellos() override;
  std::optional<nlohmann::json> transfer(const std::string& job) override;
  marks::SendResult send(const std::string& folder) override;
  marks::ChangesResult changes(const marks::ChangesJob& job) override;
  marks::Done plan(const nlohmann::json& plan) override;
  marks::Done unslot(const std::string& slot) override;
  std::expected<nlohmann::json, client::CallError> machine_away(const std::vector<std::string>& mark_ids) override;
  std::expected<nlohmann::json, client::CallError> call(std::string_view method, nlohmann::json params) override;
  std::string mac_name() override;

 private:
  client::Client* client_;
};

// The control service's refusal of a move as the keeper's failure.
client::CallError away_refusal(const control::Refused& refused);

}  // namespace cloud::api
