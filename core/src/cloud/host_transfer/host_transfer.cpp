/*
 * Moves a project between the Mac and this host's workspace, in both directions, as jobs that
 * outlive the call that began them. The two transfer calls check what they can at once, hand
 * copies of their inputs to a worker thread and answer only that the job was accepted. How the job
 * goes, its failure included, is told afterwards through "transfer" events that carry the job's
 * name. A project that arrives can go straight on into a task for an agent in the local service,
 * through the same function that serves that call on its own. One sent back ends in a waiting
 * phase, and a later call records that it reached the Mac.
 */
#include "cloud/host_transfer/host_transfer.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/json/write.h"
#include "base/utf8/utf8.h"
#include "cloud/keys/keys.h"
#include "cloud/seal/seal.h"
#include "cloud/store/store.h"
#include "common/failure_code.h"
#include "transfer/transfer.h"
#include "threads/threads.h"
#include "transfer/back/back.h"
#include "transfer/changes/changes.h"
#include "transfer/flow/flow.h"

namespace cloud::host_transfer {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using host::HostCore;

namespace {

room::CallError not_paired() {
  return {std::string(failure_code::not_paired), "This Mac isn't paired with Di duver yet."};
}
room::CallError no_such_project() {
  return {std::string(failure_code::no_such_project), "That project isn't on Di duver any more."};
}

using host::member_at;
using host::text_at;

// The sealing keys for the Mac that asks.
std::optional<transfer::seal::Keys> mac_keys(const Json& params, const env::Env& env) {
  // A request without "from_device" is looked up as the empty string, and a lookup that finds
  // nothing gives no keys, which both transfer calls answer with not_paired.
  auto found = keys::host(text_at(params, "from_device").value_or(""), env);
  if (!found) return std::nullopt;
  transfer::seal::Keys out;
  out.own = found->own.private_key();
  out.peer = found->peer;
  return out;
}

// Exactly 32 hex digits in either case: a 31-digit id, or one with dashes, fails.
bool transfer_id_ok(std::string_view id) {
  return id.size() == 32 && std::ranges::all_of(id, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// A project folder of the workspace: a plain name whose entry is a real folder.
bool project_folder(const HostCore& core, std::string_view name) {
  // The name has to be checked before it is joined to the workspace path, so that it can only mean
  // an entry directly in it.
  if (!host::plain_name(name)) return false;
  struct stat st {};
  const fs::path folder = fs::path(room::workspace(core.environment())) / name;
  // lstat doesn't follow links, so a symlink is refused even when it points to a folder.
  return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Goes through text: the transfer code's own JSON is dumped and parsed again into the Json the
// events are built from.
Json progress_json(const transfer::Progress& p) { return Json::parse(transfer::to_json(p).dump()); }

// Ends a to-cloud job. Callers return right after it, so no "done" follows; send_back_now builds
// its own failure event, as its direction differs.
void failed(HostCore& core, std::string_view job, const std::string& transfer_id, Json error) {
  progress(core, job, transfer_id, "to-cloud", Json{{"phase", "failed"}, {"error", std::move(error)}});
}

// Runs `body` on a worker counted in `running_jobs`.
bool start_worker(HostCore& core, std::function<void(const std::shared_ptr<HostCore>&)> body) {
  // The worker holds a shared pointer, so the core stays alive until the body returns, even if the
  // rest of the host has let go of it.
  auto held = core.self();
  // Counted before the thread exists, so a running worker is never missing from the count; a spawn
  // that fails takes its one back below.
  core.running_jobs.fetch_add(1);
  bool started = threads::try_spawn([held, body = std::move(body)] {
    body(held);
    held->running_jobs.fetch_sub(1);
  });
  if (!started) core.running_jobs.fetch_sub(1);
  return started;
}

// Also the answer when send_back can't make a random job name.
room::CallError no_worker() {
  return {std::string(failure_code::busy), "Di duver can't start that transfer now. Try again."};
}

// Runs on the worker: receives the project, starts a task if one is asked for, then reports
// "done". Each step that fails reports and returns, so a job ends with either "failed" or "done".
void receive_now(const std::shared_ptr<HostCore>& core, const Json& params, transfer::service::Service service,
                 const transfer::seal::Keys& keys, const std::string& job, const std::string& transfer_id) {
  transfer::Reporter reporter([&](const transfer::Progress& p) {
    progress(*core, job, transfer_id, "to-cloud", progress_json(p));
    return true;
  });
  transfer::flow::Incoming incoming{transfer_id, std::nullopt, text_at(params, "project")};
  // Only a non-negative integer sets the size; -1, 2.5 or a string is ignored rather than refused.
  const Json& size = member_at(params, "size");
  if (size.is_number_unsigned()) incoming.size = size.get<uint64_t>();
  // The library's is_number_integer is true for unsigned numbers too, hence the exclusion. A 5
  // parsed from text is unsigned and is taken above; a 5 built from a signed C++ int is taken
  // here.
  if (size.is_number_integer() && !size.is_number_unsigned() && size.get<int64_t>() >= 0) {
    incoming.size = uint64_t(size.get<int64_t>());
  }
  const auto target = machine(*core);
  auto got = transfer::flow::receive(
      incoming, target, [&](std::string_view name) { return busy(*core, name); }, service, keys, reporter);
  if (!got) return failed(*core, job, transfer_id, Json::parse(got.error().to_json().dump()));

  // A handoff packed in the manifest wins; the request's then.start counts only when the manifest
  // has none. With neither, the project is received and no task starts.
  std::optional<transfer::archive::Handoff> start = got->manifest.handoff;
  if (!start) {
    const Json& asked = member_at(member_at(params, "then"), "start");
    if (asked.is_object()) {
      start =
          transfer::archive::Handoff{text_at(asked, "kind").value_or("claude"), text_at(asked, "title").value_or(""),
                                     text_at(asked, "request").value_or(""), text_at(asked, "summary").value_or("")};
    }
  }
  if (start) {
    progress(*core, job, transfer_id, "to-cloud", Json{{"phase", "starting"}});
    std::error_code ec;
    // With an error code, a failed check reads as "no repository" instead of throwing. Only a git
    // project gets a task branch; a plain folder goes straight to the start.
    if (fs::exists(got->path / ".git", ec)) {
      // The name is the one receive returned, not the one in the request. The branch is made
      // before the agent starts, so its work begins there.
      auto branch = transfer::back::task_branch(target.workspace, got->name,
                                                start->title.empty() ? start->request : start->title);
      if (!branch) {
        return failed(*core, job, transfer_id,
                      Json{{"code", branch.error().code()}, {"message", branch.error().message()}});
      }
    }
    // The kind is narrowed here to the two values the start knows; an unrecognised one falls back
    // to the default instead of failing the job.
    Json task{{"project", got->name},
              {"kind", start->kind == "codex" ? "codex" : "claude"},
              {"title", start->title},
              {"request", start->request},
              {"summary", start->summary}};
    if (auto started = continue_start(*core, task); !started) {
      return failed(*core, job, transfer_id,
                    Json{{"code", started.error().code}, {"message", started.error().message}});
    }
  }
  progress(*core, job, transfer_id, "to-cloud",
           Json{{"phase", "done"},
                {"result",
                 {{"project", got->name},
                  {"kind", got->kind == transfer::archive::Kind::git ? "git" : "folder"},
                  {"replaced", got->replaced}}}});
}

// Runs on the worker. The transfer id is null in the events until send_back has returned one, so
// until then the job name is what ties them together.
void send_back_now(const std::shared_ptr<HostCore>& core, const std::string& job, transfer::service::Service service,
                   const std::string& project, const transfer::back::BackOptions& task, const Json& request_id,
                   const transfer::seal::Keys& keys) {
  transfer::Reporter reporter([&](const transfer::Progress& p) {
    progress(*core, job, std::nullopt, "to-mac", progress_json(p));
    return true;
  });
  auto sent = transfer::flow::send_back(machine(*core), project, task, service, keys, reporter);
  if (!sent) {
    progress(*core, job, std::nullopt, "to-mac",
             Json{{"phase", "failed"}, {"project", project}, {"error", Json::parse(sent.error().to_json().dump())}});
    return;
  }
  // The last event says "waiting", not "done", because the Mac still has to take the project. Both
  // byte counts equal the size, which shows the host's part as complete.
  progress(
      *core, job, sent->transfer_id, "to-mac",
      Json{{"phase", "waiting"},
           {"project", project},
           {"size", sent->size},
           {"kind", sent->kind == transfer::archive::Kind::git ? "git" : "folder"},
           {"branch", sent->branch ? Json(*sent->branch) : Json(nullptr)},
           {"origin", sent->origin ? Json::parse(transfer::archive::to_json(*sent->origin).dump()) : Json(nullptr)},
           {"done_bytes", sent->size},
           {"total_bytes", sent->size},
           {"request_id", request_id}});
}

}  // namespace

// Needs both the address and the machine token, each valid UTF-8; if either is missing or
// malformed, the caller gets the network refusal before a worker is started.
std::expected<transfer::service::Service, room::CallError> transfer_service(const env::Env& env) {
  auto base = env.value("VORN_AI_URL");
  auto token = env.value("VORN_MACHINE_TOKEN");
  if (!base || !token || !utf8::valid(*base) || !utf8::valid(*token)) {
    const auto refused = transfer::Refused::of(transfer::Refused::Code::network);
    return std::unexpected(room::CallError{std::string(refused.code()), refused.message()});
  }
  std::string credential = "Machine " + *token;
  // The callback owns a copy of the credential, so the service can be moved into a worker and used
  // after this function's locals are gone.
  return transfer::service::Service(*base, true, [credential] { return transfer::Result<std::string>(credential); });
}

transfer::unpack::Machine machine(const HostCore& core) {
  return transfer::unpack::Machine{room::workspace(core.environment()), core.data};
}

// The fields of `extra` are laid over the base ones, so a key in both takes the value from
// `extra`: that is how a failure replaces the null "error". An `extra` that isn't an object adds
// nothing.
void progress(HostCore& core, std::string_view job, const std::optional<std::string>& transfer_id,
              std::string_view direction, const Json& extra) {
  Json event{{"job", job},
             {"transfer_id", transfer_id ? Json(*transfer_id) : Json(nullptr)},
             {"direction", direction},
             {"error", nullptr}};
  if (extra.is_object()) {
    for (const auto& [key, value] : extra.items()) event[key] = value;
  }
  core.tell("transfer", std::move(event));
}

// A project is busy while an entry that reports "working" has its current folder inside the
// project's. Entries without a folder don't count, and an inbox without a list of entries means
// not busy.
bool busy(HostCore& core, std::string_view name) {
  const fs::path folder = fs::path(room::workspace(core.environment())) / name;
  // Copies the inbox out, so the scan and its path checks run without holding it.
  const Json snapshot = core.inbox.with([](const Json& value) { return value; });
  const Json& entries = member_at(snapshot, "entries");
  if (!entries.is_array()) return false;
  return std::ranges::any_of(entries, [&](const Json& entry) {
    auto cwd = text_at(entry, "cwd");
    return cwd && host::inside(*cwd, folder) && text_at(entry, "reported") == "working";
  });
}

room::CallResult receive(HostCore& core, const Json& params) {
  auto keys = mac_keys(params, core.environment());
  if (!keys) return std::unexpected(not_paired());
  auto service = transfer_service(core.environment());
  if (!service) return std::unexpected(service.error());
  auto transfer_id = text_at(params, "transfer_id");
  if (!transfer_id || !transfer_id_ok(*transfer_id)) {
    return std::unexpected(room::CallError{std::string(failure_code::bad_request), "That transfer's id isn't one."});
  }
  // Without a job name of its own, the transfer's id names the job; the answer returns whichever
  // was used, so the caller can match the events.
  const std::string job = text_at(params, "job").value_or(*transfer_id);
  // Captured by value, since `params` and these locals end with the call while the worker goes on.
  bool started = start_worker(
      core, [params, service = std::move(*service), keys = *keys, job, id = *transfer_id](
                const std::shared_ptr<HostCore>& held) { receive_now(held, params, service, keys, job, id); });
  if (!started) return std::unexpected(no_worker());
  return Json{{"accepted", true}, {"job", job}};
}

room::CallResult send_back(HostCore& core, const Json& params) {
  auto keys = mac_keys(params, core.environment());
  if (!keys) return std::unexpected(not_paired());
  auto service = transfer_service(core.environment());
  if (!service) return std::unexpected(service.error());
  auto project = text_at(params, "project");
  if (!project || !project_folder(core, *project)) return std::unexpected(no_such_project());
  std::string job;
  if (auto given = text_at(params, "job")) {
    job = *given;
  } else if (auto fresh = seal::random_hex(16)) {
    job = *fresh;
  } else {
    return std::unexpected(no_worker());
  }
  transfer::back::BackOptions task;
  if (auto task_id = text_at(params, "task_id")) {
    task.id = task_id;
    // The recap only adds detail: if the local service can't give it, the id is still sent and the
    // title, agent and recap stay unset. It is asked for here, before the worker starts.
    if (auto recap = core.local("task.recap", Json{{"task_id", *task_id}})) {
      task.title = text_at(*recap, "title");
      task.agent = text_at(*recap, "agent_kind");
      task.recap = text_at(*recap, "summary");
    }
  }
  const Json& full = member_at(params, "full");
  // Only a JSON true asks for the full history; 1 or "true" counts as false. The type is tested
  // first because get<bool> throws on another type.
  task.full_history = full.is_boolean() && full.get<bool>();
  // Not interpreted here: it comes back unchanged in the "waiting" event.
  Json request_id = member_at(params, "request_id");
  bool started = start_worker(core, [job, service = std::move(*service), project = *project, task, request_id,
                                     keys = *keys](const std::shared_ptr<HostCore>& held) {
    send_back_now(held, job, service, project, task, request_id, keys);
  });
  if (!started) return std::unexpected(no_worker());
  return Json{{"accepted", true}, {"job", job}};
}

room::CallResult back_done(HostCore& core, const Json& params) {
  auto project = text_at(params, "project");
  if (!project || !host::plain_name(*project)) return std::unexpected(no_such_project());
  Json record{{"at", core.now()},
              {"branch", member_at(params, "branch")},
              {"folder", member_at(params, "folder")},
              {"request_id", member_at(params, "request_id")},
              {"state", "on_the_mac"}};
  // Written before the shared list is touched: if the write fails, the call returns an error and
  // the list stays as it was.
  if (auto written = store::write_private(core.data / "back" / (*project + ".json"), json::wire(record)); !written) {
    return std::unexpected(room::CallError{std::string(failure_code::io_failed), written.error().message()});
  }
  core.backs.lock()->push_back(*project);
  (void)transfer::changes::rebase_folder(machine(core), *project);
  return Json{{"ok", true}};
}

// Serves a direct call and the end of receive_now. The local service's result or error is returned
// as it is, and receive_now turns an error into a "failed" event.
room::CallResult continue_start(HostCore& core, const Json& params) {
  const std::string project = text_at(params, "project").value_or("");
  // A missing project becomes an empty name and goes through the same check, needed because the
  // name is appended to the workspace path below.
  if (!host::plain_name(project)) return std::unexpected(no_such_project());
  const std::string task = text_at(params, "request").or_else([&] { return text_at(params, "title"); }).value_or("");
  const std::string summary = text_at(params, "summary").value_or("nothing more is known");
  const std::string kind = text_at(params, "kind").value_or("claude");
  const std::string prompt = "You're continuing a task begun on the user's Mac. The task: " + task +
                             ". Where it stood: " + summary +
                             ". The project was copied here with its uncommitted changes, on a branch of its own. "
                             "Carry on.";
  return core.local(
      "task.start",
      Json{{"folder", room::workspace(core.environment()) + "/" + project}, {"prompt", prompt}, {"agent_kind", kind}});
}

}  // namespace cloud::host_transfer
