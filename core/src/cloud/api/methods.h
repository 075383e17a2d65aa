// The app's `cloud.` methods: the table that answers every request whose
// name begins with "cloud.", through the cloud machine (room calls), the
// control service, the transfers (transfers.h) or the marks keeper, and
// `status`, the app's whole picture of its cloud machine built from what
// the client and the keeper already hold.
//
//   auto answer = cloud::api::cloud_method(client, "cloud.send", {{"paths", {"/Users/me/site"}}});
//
// Runs on the asking connection's thread and may block it for as long as
// its calls take (`cloud.leaving` up to 120 s of change sets and then its
// calls). "keeper lock" is never held across a call of this file's own.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>
#include <vector>

#include "cloud/client/client.h"
#include "cloud/control/control.h"

namespace cloud::api {

client::CallResult cloud_method(client::Client& client, std::string_view method, const nlohmann::json& params);
// The names the table answers, in its order.
std::vector<std::string_view> method_names();

// The status record; never waits for the cloud machine or the control service.
nlohmann::json status(client::Client& client);

// The control service's refusal as the app's failure.
client::CallError control_refusal(const control::Refused& refused);

}  // namespace cloud::api
