/*
 * Carries out the marks keeper's cloud operations by turning each into a read of the client's
 * state, a room call, a control-service call or an upload. Change sets and plans share one path:
 * pack or write a file, then `upload` it under a slot with the Mac's keys. Errors of the transfer
 * and control layers are converted to `CallError` here, so the keeper sees one kind of failure.
 * Reads under the known lock return copies, and no upload or call runs while it is held.
 */
#include "cloud/api/mac_cloud.h"

#include <filesystem>
#include <system_error>

#include "base/json/write.h"
#include "cloud/api/transfers.h"
#include "cloud/seal/seal.h"
#include "cloud/store/store.h"
#include "common/failure_code.h"
#include "transfer/changes/changes.h"
#include "transfer/transfer.h"

namespace cloud::api {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

CallError not_paired() { return {std::string(failure_code::not_paired), "This Mac isn't paired with Di duver yet."}; }

CallError failure_of(const transfer::Refused& refused) { return {std::string(refused.code()), refused.message()}; }

// Uploads the file as the object `slot` of `kind` with the Mac's keys.
std::expected<std::string, CallError> upload(client::Client& client, const fs::path& file, std::string_view slot,
                                             std::string_view kind) {
  // Keys and service are fetched anew for each upload, and a failure of either returns before the
  // file is touched.
  auto keys = transfer_keys(client);
  if (!keys) return std::unexpected(keys.error());
  auto service = transfer_service();
  if (!service) return std::unexpected(service.error());
  auto quiet = transfer::Reporter::quiet();
  auto object = transfer::changes::upload_object(*service, *keys, slot, kind, file, quiet);
  if (!object) return std::unexpected(failure_of(object.error()));
  return std::move(*object);
}

}  // namespace

bool MacCloud::paired() {
  // A vault that can't be read counts as not paired, the same as one without a machine.
  auto vault = client_->vault();
  return vault && vault->machine.has_value();
}

bool MacCloud::connected() { return client_->known.lock()->connected; }

std::optional<std::string> MacCloud::device_id() {
  auto vault = client_->vault();
  if (!vault || !vault->machine) return std::nullopt;
  return vault->machine->device_id;
}

Json MacCloud::hours() { return client_->known.lock()->hours; }

std::vector<Json> MacCloud::recent_aways() { return client_->recent_aways(); }

bool MacCloud::op(Json frame) { return client_->op(std::move(frame)); }

uint64_t MacCloud::hellos() { return client_->hellos.load(); }

// Looks the job up among the records the client holds, without asking the machine. The record is
// returned as a copy because the lock guarding it ends with this function. A record without
// `transfer_id` compares as null and so never matches a job.
std::optional<Json> MacCloud::transfer(const std::string& job) {
  auto known = client_->known.lock();
  for (const auto& record : known->transfers)
    if (record.is_object() && record.value("transfer_id", Json()) == Json(job)) return record;
  return std::nullopt;
}

// Sends the one folder with no handoff. An answer without a text `transfer_id` still counts as
// success and gives an empty string, so a caller must not take the result as a usable job id
// without looking.
marks::SendResult MacCloud::send(const std::string& folder) {
  auto sent = api::send(*client_, Json{{"paths", {folder}}}, std::nullopt);
  if (!sent) return std::unexpected(sent.error());
  auto job = sent->value("transfer_id", Json());
  return job.is_string() ? job.get<std::string>() : std::string();
}

marks::ChangesResult MacCloud::changes(const marks::ChangesJob& job) {
  // Taken before packing on purpose of order: an edit landing in between leaves the returned
  // fingerprint older than the archive, so a later comparison sees a difference and packs again.
  // Taken afterwards, it could cover an edit the archive lacks.
  auto fingerprint = transfer::changes::fingerprint(job.folder);
  if (!fingerprint) return std::unexpected(failure_of(fingerprint.error()));
  // None means the folder is unchanged and nothing was uploaded. `refresh` forces a new archive
  // even for an equal fingerprint.
  if (job.fingerprint && *job.fingerprint == *fingerprint && !job.refresh) return std::nullopt;
  auto options = transfer::changes::ChangeOptions::make(job.slot, job.n, job.project, client::mac_name());
  auto quiet = transfer::Reporter::quiet();
  auto packed = transfer::changes::pack_changes(job.folder, job.base, options, quiet);
  if (!packed) return std::unexpected(failure_of(packed.error()));
  if (auto uploaded = upload(*client_, packed->archive, job.slot, "changes"); !uploaded)
    return std::unexpected(uploaded.error());
  return marks::Made{*fingerprint, packed->size};
}

marks::Done MacCloud::plan(const Json& plan) {
  auto device = device_id();
  if (!device) return std::unexpected(not_paired());
  // The random part keeps plans written at the same time from sharing one temporary file.
  auto name = seal::random_hex(8);
  if (!name) return std::unexpected(CallError(std::string(failure_code::io_failed), "No random name for the plan."));
  auto file = fs::temp_directory_path() / ("vorn-plan-" + *name + ".json");
  if (auto written = store::write_private(file, json::wire(plan)); !written)
    return std::unexpected(CallError(std::string(failure_code::io_failed), written.error().message()));
  auto uploaded = upload(*client_, file, "plan:" + *device, "plan");
  std::error_code ignored;
  // Removed before the upload's outcome is looked at, so a failed upload doesn't leave the plan on
  // disk. The separate error code keeps a failed removal from throwing or replacing that outcome.
  fs::remove(file, ignored);
  if (!uploaded) return std::unexpected(uploaded.error());
  return {};
}

marks::Done MacCloud::unslot(const std::string& slot) {
  auto service = transfer_service();
  if (!service) return std::unexpected(service.error());
  if (auto deleted = service->delete_slot(slot); !deleted) return std::unexpected(failure_of(deleted.error()));
  return {};
}

std::expected<Json, CallError> MacCloud::machine_away(const std::vector<std::string>& mark_ids) {
  auto device = device_id();
  if (!device) return std::unexpected(not_paired());
  auto control = client_->control();
  if (!control) return std::unexpected(control.error());
  auto answer = control->machine_away(*device, mark_ids);
  if (!answer) return std::unexpected(away_refusal(answer.error()));
  return std::move(*answer);
}

std::expected<Json, CallError> MacCloud::call(std::string_view method, Json params) {
  return client_->call(method, std::move(params));
}

std::string MacCloud::mac_name() { return client::mac_name(); }

// The service's message doubles as the failure code. The two known codes get their own wording
// whatever the status; otherwise a nonzero status means the service answered, and 0 that it wasn't
// reached. Status 409 with "bad_slot" gives code "bad_slot" and "Vorn's service refused
// (bad_slot).", while status 0 gives the unreachable code with the message only in the text.
CallError away_refusal(const control::Refused& refused) {
  if (refused.message == failure_code::no_plan)
    return {std::string(failure_code::no_plan),
            "Di duver doesn't know which agents to start yet. Try again in a minute."};
  if (refused.message == failure_code::under_way)
    return {std::string(failure_code::under_way), "A move to Di duver is already under way."};
  if (refused.status != 0) return {refused.message, "Vorn's service refused (" + refused.message + ")."};
  return {std::string(failure_code::unreachable), "Vorn's service can't be reached (" + refused.message + ")."};
}

}  // namespace cloud::api
