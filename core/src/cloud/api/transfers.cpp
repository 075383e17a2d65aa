/*
 * Checks a request on the asking thread, then leaves the long part to a spawned thread that
 * reports through `note`. Going out, `send` gathers all the thread needs and `send_now` packs,
 * uploads and asks the machine to receive. Coming back, `bring_back` files the job with its folder
 * before it asks the machine; `collect_soon` later takes that entry out and `collect_now`
 * downloads into the folder. The job id made here ties the steps together, in the shared maps and
 * in the client's transfer records. The threads keep a reference to the client, so it must outlive
 * them.
 */
#include "cloud/api/transfers.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "ai/ai.h"
#include "base/env/env.h"
#include "cloud/seal/seal.h"
#include "common/failure_code.h"
#include "spend/days.h"
#include "task/task.h"
#include "threads/threads.h"
#include "transfer/back/back.h"
#include "transfer/flow/flow.h"
#include "transfer/pack/pack.h"
#include "transfer/transfer.h"

namespace cloud::api {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kToCloud = "to-cloud";
constexpr std::string_view kToMac = "to-mac";

CallError not_paired() { return {std::string(failure_code::not_paired), "This Mac isn't paired with Di duver yet."}; }
CallError no_such_folder() {
  return {std::string(failure_code::no_such_folder), "The folder it came from isn't there any more."};
}
CallError no_such_project() {
  return {std::string(failure_code::no_such_project), "That project isn't on Di duver any more."};
}
CallError no_job() { return {std::string(failure_code::io_failed), "Vorn couldn't start the transfer."}; }

// What goes to the cloud machine comes from inside the home folder, as a
// task's folder does: never a system folder, nor the home folder whole.
std::optional<CallError> outside_home(const std::vector<fs::path>& paths) {
  const std::string home = env::process().get("HOME").value_or("");
  for (const auto& path : paths) {
    std::error_code ec;
    // `equivalent` compares the folders themselves and not their spelling, so the home folder
    // reached through a symlink is refused like the home folder by name.
    if (task::inside(path, home) && !fs::equivalent(path, home, ec)) continue;
    return CallError(std::string(failure_code::bad_folder),
                     fmt::format("Vorn sends only what's inside your home folder, so not {}.", path.string()));
  }
  return std::nullopt;
}

Json error_of(const CallError& error) { return Json{{"code", error.code}, {"message", error.message}}; }
// Goes through text, so that whatever JSON type the transfer code uses ends up as this file's own.
Json error_of(const transfer::Refused& refused) { return Json::parse(refused.to_json().dump()); }

Json text_or_null(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  auto it = params.find(key);
  return it != params.end() && it->is_string() ? *it : Json();
}

std::string text_of(const Json& params, std::string_view key) {
  auto got = text_or_null(params, key);
  return got.is_string() ? got.get<std::string>() : std::string();
}

Json member(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  auto it = params.find(key);
  return it != params.end() ? *it : Json();
}

// The folders this Mac sent each project from, and the folder each of its
// bring-backs goes into (none when the project wasn't sent from here).
struct Jobs {
  // Filled once an upload has succeeded and kept in memory only: after a restart no project has a
  // folder here until it is sent again or the caller names one. `std::less<>` lets `find` take a
  // string_view without making a string.
  std::map<std::string, fs::path, std::less<>> sent_from;
  // Keyed by job id. An entry without a folder still marks the job as this Mac's own, so its
  // collection ends in a visible failure; a job with no entry is ignored.
  std::map<std::string, std::optional<fs::path>, std::less<>> backs;
};

// Allocated once and never destroyed, so a transfer thread still running while the process exits
// doesn't find it gone.
locks::Named<Jobs>& jobs() {
  static auto* held = new locks::Named<Jobs>("jobs lock");
  return *held;
}

// Notes every report of the job's flow and stops it once it is cancelled.
transfer::Reporter reporter_for(client::Client& client, const std::string& job, std::string_view direction) {
  // `job` is copied because the reporter is used long after the caller's frame. `direction` stays
  // a view, so it must point at lasting text, as `kToCloud` and `kToMac` do.
  return transfer::Reporter([&client, job, direction](const transfer::Progress& progress) {
    note(client, job, direction, Json::parse(transfer::to_json(progress).dump()));
    // False tells the flow to stop. A cancel is therefore seen at the next report, not at once,
    // and that last report is still noted.
    return !cancelled().lock()->contains(job);
  });
}

struct Sending {
  std::vector<fs::path> paths;
  transfer::pack::PackOptions options;
  transfer::service::Service service;
  transfer::seal::Keys keys;
  Json then;
  std::string job;
};

void send_now(client::Client& client, const Sending& sending) {
  auto reporter = reporter_for(client, sending.job, kToCloud);
  auto service = sending.service;
  auto sent = transfer::flow::send_to_cloud(sending.paths, sending.options, service, sending.keys, reporter);
  if (!sent) return note(client, sending.job, kToCloud, Json{{"phase", "failed"}, {"error", error_of(sent.error())}});
  // Kept before the machine is asked to receive, so a bring-back that follows straight after finds
  // its folder.
  jobs().lock()->sent_from.insert_or_assign(sent->project, sent->root);
  // Noted before the call, which blocks until the machine answers. The machine's own events for
  // this job can come in meanwhile, and a "waiting" written after them would set the record back.
  note(client, sending.job, kToCloud,
       Json{{"phase", "waiting"}, {"project", sent->project}, {"object_id", sent->transfer_id}});
  auto received =
      client.call("transfer.receive", Json{{"transfer_id", sent->transfer_id},
                                           {"size", sent->size},
                                           {"project", sent->project},
                                           {"kind", sent->kind == transfer::archive::Kind::git ? "git" : "folder"},
                                           {"direction", kToCloud},
                                           {"then", sending.then},
                                           {"job", sending.job}});
  if (!received) note(client, sending.job, kToCloud, Json{{"phase", "failed"}, {"error", error_of(received.error())}});
}

// `event` has been through the client's `on_transfer`, so "transfer_id" is this Mac's job id and
// "object_id" names the stored upload. An empty `folder` means none is known for the project.
void collect_now(client::Client& client, const Json& event, const fs::path& folder) {
  auto job = text_of(event, "transfer_id");
  auto keys = transfer_keys(client);
  auto service = transfer_service();
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec) || !keys || !service)
    return note(client, job, kToMac, Json{{"phase", "failed"}, {"error", error_of(no_such_folder())}});
  auto options = transfer::back::CollectOptions::defaults();
  options.label = *language().lock() == "fr" ? "Depuis Vorn Cloud" : "From Vorn Cloud";
  auto reporter = reporter_for(client, job, kToMac);
  auto collected = transfer::flow::collect(text_of(event, "object_id"), folder, options, *service, *keys, reporter);
  if (!collected) return note(client, job, kToMac, Json{{"phase", "failed"}, {"error", error_of(collected.error())}});
  auto result = Json::parse(transfer::back::to_json(*collected).dump());
  // The work is already in the folder here, so the record says "done" before the machine is told.
  // The result of the call below is dropped: a machine that doesn't answer can't turn finished
  // work into a failure.
  note(client, job, kToMac, Json{{"phase", "done"}, {"result", result}});
  (void)client.call("transfer.done", Json{{"project", member(event, "project")},
                                          {"transfer_id", text_of(event, "object_id")},
                                          {"branch", text_or_null(result, "branch")},
                                          {"folder", text_or_null(result, "folder")},
                                          {"request_id", member(event, "request_id")}});
}

}  // namespace

locks::Named<std::set<std::string>>& cancelled() {
  static auto* held = new locks::Named<std::set<std::string>>("cancel lock");
  return *held;
}

locks::Named<std::string>& language() {
  static auto* held = new locks::Named<std::string>("lang lock", "en");
  return *held;
}

std::expected<transfer::service::Service, CallError> transfer_service() {
  auto base = ai::service_url();
  if (!base)
    return std::unexpected(CallError(std::string(failure_code::network),
                                     "The transfer couldn't reach Vorn's service. Check your connection."));
  auto shared = ai::shared(*base);
  // The credential is asked for when the service calls this, not when the service is built, so a
  // long transfer isn't tied to the one that held at its start.
  transfer::service::Service service(*base, false, [shared]() -> transfer::Result<std::string> {
    auto bearer = shared->bearer();
    if (!bearer) return std::unexpected(transfer::Refused::network("no credential for Vorn's service"));
    return "Bearer " + *bearer;
  });
  if (shared->trust()) service.trust(*shared->trust());
  return service;
}

// Read from the vault anew for each transfer, because the machine can replace its key with a
// "rekey" message. An unreadable vault, a missing link and a key that can't be read all come out
// as "not_paired".
std::expected<transfer::seal::Keys, CallError> transfer_keys(client::Client& client) {
  auto vault = client.vault();
  if (!vault || !vault->machine) return std::unexpected(not_paired());
  auto own = vault->key_pair();
  auto peer = seal::public_key(vault->machine->host_key);
  if (!own || !peer) return std::unexpected(not_paired());
  transfer::seal::Keys keys;
  keys.own = own->private_key();
  keys.peer = *peer;
  return keys;
}

// `fields` are laid over the defaults, so a failure replaces the null "error". Left null, it has a
// use of its own: `on_transfer` skips other null fields when it merges but lets this one clear an
// earlier error. Takes the client's `known` lock, so the caller must not hold it.
void note(client::Client& client, std::string_view job, std::string_view direction, const Json& fields) {
  Json event{{"job", job}, {"direction", direction}, {"error", nullptr}};
  if (fields.is_object())
    for (const auto& [key, value] : fields.items()) event[key] = value;
  client.on_event("transfer", event);
}

CallResult send(client::Client& client, const Json& params, const std::optional<transfer::archive::Handoff>& handoff) {
  std::vector<fs::path> paths;
  auto listed = member(params, "paths");
  if (listed.is_array())
    for (const auto& path : listed)
      if (path.is_string()) paths.emplace_back(path.get<std::string>());
  // A path that isn't there fails here, before a record is made for it.
  if (paths.empty())
    return std::unexpected(CallError(std::string(failure_code::no_such_folder), "Name a folder or files to send."));
  for (const auto& path : paths) {
    std::error_code ec;
    if (!fs::exists(path, ec))
      return std::unexpected(CallError(std::string(failure_code::no_such_folder),
                                       fmt::format("There's no {} on this Mac to send.", path.string())));
  }
  // This and the checks below come before the first `note`, so a refused request leaves no
  // transfer record behind. Once the job id is returned, a failure reaches the app only through
  // that record.
  auto keys = transfer_keys(client);
  if (!keys) return std::unexpected(keys.error());
  if (auto refused = outside_home(paths)) return std::unexpected(*refused);
  auto service = transfer_service();
  if (!service) return std::unexpected(service.error());
  auto job = seal::random_hex(16);
  if (!job) return std::unexpected(no_job());
  auto project = text_or_null(params, "project");
  Sending sending{std::move(paths),
                  {.mac_name = client::mac_name(),
                   .day = spend::local_day(static_cast<int64_t>(transfer::now())),
                   .name = project.is_string() ? std::optional(project.get<std::string>()) : std::nullopt,
                   .handoff = handoff,
                   .max_sealed = uint64_t{1} << 30},
                  std::move(*service),
                  std::move(*keys),
                  member(params, "then"),
                  *job};
  // The record names the project from the start, as the pack will name it.
  note(client, *job, kToCloud,
       Json{{"phase", "packing"},
            {"project", transfer::pack::project_name(sending.paths, sending.options)},
            {"done_bytes", 0},
            {"total_bytes", 0}});
  threads::spawn([&client, sending = std::move(sending)] { send_now(client, sending); });
  return Json{{"transfer_id", *job}};
}

CallResult bring_back(client::Client& client, std::string_view project, const std::optional<std::string>& task_id,
                      const std::optional<std::string>& request_id, const std::optional<fs::path>& into) {
  if (project.empty()) return std::unexpected(no_such_project());
  auto job = seal::random_hex(16);
  if (!job) return std::unexpected(no_job());
  {
    // Filed before the call, since the machine's "waiting" event may arrive before the call
    // returns and `collect_soon` ignores a job it can't find. The block lets go of the lock first,
    // as the call may wait 90 seconds for the machine to wake and 30 more for its answer.
    auto held = jobs().lock();
    auto folder = into;
    // A folder named by the caller wins, then the one the project was sent from. For a project
    // sent from /Users/me/site with no `into`, the job is filed under /Users/me/site; for a
    // project never sent from here it is filed with no folder.
    if (auto from = held->sent_from.find(project); !folder && from != held->sent_from.end()) folder = from->second;
    held->backs.insert_or_assign(*job, folder);
  }
  note(client, *job, kToMac, Json{{"phase", "packing"}, {"project", project}, {"done_bytes", 0}, {"total_bytes", 0}});
  auto asked = client.call("transfer.send", Json{{"project", project},
                                                 {"task_id", task_id ? Json(*task_id) : Json()},
                                                 {"job", *job},
                                                 {"request_id", request_id ? Json(*request_id) : Json()}});
  if (!asked) {
    note(client, *job, kToMac, Json{{"phase", "failed"}, {"error", error_of(asked.error())}});
    return std::unexpected(asked.error());
  }
  return Json{{"transfer_id", *job}};
}

void collect_soon(const Json& event) {
  auto& client = client::client();
  std::optional<fs::path> folder;
  {
    auto held = jobs().lock();
    auto job = held->backs.find(text_of(event, "transfer_id"));
    if (job == held->backs.end()) return;
    // No folder becomes an empty path, which `collect_now` reports as a folder that isn't there.
    folder = job->second.value_or(fs::path());
    held->backs.erase(job);  // one collection per bring-back
  }
  // `collect_now` makes a client call, and the answer to a call is read by the client's own loop.
  // Run on that loop's thread, it would wait for an answer that nobody could deliver.
  threads::spawn([&client, event, folder = *folder] { collect_now(client, event, folder); });
}

void bring_back_soon(const Json& request) {
  auto& client = client::client();
  // The request is copied into the thread, and the answer of `bring_back` is dropped: a refusal by
  // the machine already stands in the transfer record.
  threads::spawn([&client, request] {
    auto task_id = text_or_null(request, "task_id");
    auto request_id = text_or_null(request, "request_id");
    (void)bring_back(client, text_of(request, "project"),
                     task_id.is_string() ? std::optional(task_id.get<std::string>()) : std::nullopt,
                     request_id.is_string() ? std::optional(request_id.get<std::string>()) : std::nullopt);
  });
}

}  // namespace cloud::api
