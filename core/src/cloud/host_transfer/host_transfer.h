// The host's side of moving a task between a Mac and the cloud machine:
// fetching a project the Mac sent (`receive`), starting the task on it,
// packing the work and sending it back (`send_back`), and the record of
// work that reached the Mac (`back_done`). Each receive and send-back runs
// on a worker thread of its own, counted in `running_jobs`, and tells the
// paired Macs how it goes as "transfer" events queued on the core.
//
// Thread rule: the calls run on the room's thread and return once their
// checks pass; the workers hold an owning reference to the core and reach
// its state only through its locks ("events lock", "inbox lock", "backs
// lock"), one at a time, none while the transfer service or the local
// service is asked.
//
//   auto accepted = cloud::host_transfer::receive(*core, params);   // {"accepted": true, "job": ...}
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/host/host.h"
#include "cloud/room/room.h"
#include "transfer/service/service.h"
#include "transfer/unpack/unpack.h"

namespace cloud::host_transfer {

// `transfer.receive`: checks the Mac and the transfer, then fetches,
// unpacks and starts on a worker.
room::CallResult receive(host::HostCore& core, const nlohmann::json& params);
// `transfer.send`: checks the Mac and the project, then packs and uploads
// the work on a worker.
room::CallResult send_back(host::HostCore& core, const nlohmann::json& params);
// `transfer.done`: the Mac has the work; its record is written.
room::CallResult back_done(host::HostCore& core, const nlohmann::json& params);
// `continue.start`: an agent started on a project that came from the Mac.
room::CallResult continue_start(host::HostCore& core, const nlohmann::json& params);

// A client of the transfer service in its host mode, from VORN_AI_URL and
// VORN_MACHINE_TOKEN ("Machine <token>").
std::expected<transfer::service::Service, room::CallError> transfer_service(const env::Env& env);
// The workspace and the data folder.
transfer::unpack::Machine machine(const host::HostCore& core);
// Queues a "transfer" event: job, transfer id, direction and no error,
// with the members of `extra` on top.
void progress(host::HostCore& core, std::string_view job, const std::optional<std::string>& transfer_id,
              std::string_view direction, const nlohmann::json& extra);
// Whether an agent works in the workspace's folder of that name now.
bool busy(host::HostCore& core, std::string_view name);

}  // namespace cloud::host_transfer
