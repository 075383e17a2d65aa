// Moving a project to the cloud machine and its work back. Every operation
// answers at once with the Mac's job id ("transfer_id" to the app, "job" to
// the cloud machine) and does the packing, sealing, uploading or the
// download and taking back on a thread of its own; the client's transfer
// records, fed by `note` and by the cloud machine's "transfer" events, are
// how the app follows it.
//
//   auto sent = cloud::api::send(client, {{"paths", {"/Users/me/site"}}}, std::nullopt);
//   auto back = cloud::api::bring_back(client, "site", "t1", std::nullopt);
//
// Work comes back only for a job this Mac started with `bring_back`, and
// only into the folder the Mac sent that project from: what the cloud
// machine says of where it came from is not taken.
//
// Locks: "cancel lock" (the cancelled jobs), "lang lock" (the language),
// "jobs lock" (the folders sent and the bring-backs started); each is held
// alone and never across a transfer or a call.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "cloud/client/client.h"
#include "sync/sync.h"
#include "transfer/archive/manifest.h"
#include "transfer/seal/seal.h"
#include "transfer/service/service.h"

namespace cloud::api {

using client::CallError;
using client::CallResult;

// The jobs whose next progress report stops them; nothing is ever removed.
locks::Named<std::set<std::string>>& cancelled();
// The app's language for work that runs without a request of its own:
// "en" until a request says "fr".
locks::Named<std::string>& language();

// A transfer service client on the AI service's address, speaking with
// its bearer credential; "network" without an address.
std::expected<transfer::service::Service, CallError> transfer_service();
// The Mac's key pair and the cloud machine's key; "not_paired" without a
// machine link.
std::expected<transfer::seal::Keys, CallError> transfer_keys(client::Client& client);

// Records a transfer's progress or outcome in the client's records, as a
// "transfer" event {job, direction, error: null, ...fields}.
void note(client::Client& client, std::string_view job, std::string_view direction, const nlohmann::json& fields);

// Sends the string elements of `params`' "paths" with its "project" and
// "then"; a continued task's `handoff` travels in the manifest.
CallResult send(client::Client& client, const nlohmann::json& params,
                const std::optional<transfer::archive::Handoff>& handoff);
// Asks the cloud machine to send `project`'s work back, to be taken into
// `into` (by default the folder this process sent the project from).
CallResult bring_back(client::Client& client, std::string_view project, const std::optional<std::string>& task_id,
                      const std::optional<std::string>& request_id,
                      const std::optional<std::filesystem::path>& into = std::nullopt);
// A "to_mac" transfer record that waits: fetched and taken back on a
// thread of its own, when its job is one this Mac started.
void collect_soon(const nlohmann::json& event);
// A phone's bring-back request, carried out on a thread of its own.
void bring_back_soon(const nlohmann::json& request);

}  // namespace cloud::api
