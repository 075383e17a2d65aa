/*
 * Answers the `cloud.` requests: `cloud_method` finds the row in `kMethods` and runs its handler
 * with the client and the raw params. Handlers read params through `member`, `text` and `text_or`,
 * which treat a wrong type as absent, and then use the control service, a room call, the transfers
 * or the marks keeper. Failures come back as `CallError` and end a handler at the step that
 * failed, so the order of steps decides what has already happened by then. The keeper is locked
 * for short steps only and is released before an upload or a call to the machine.
 */
#include "cloud/api/methods.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cloud/api/api.h"
#include "cloud/api/mac_cloud.h"
#include "cloud/api/transfers.h"
#include "cloud/marks/marks.h"
#include "common/failure_code.h"
#include "threads/threads.h"
#include "transfer/back/back.h"

namespace cloud::api {

using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

// Checked before each change set starts, not while one runs: a job begun at 119 s still runs to
// its end, and the next is dropped.
constexpr auto kLeavingChanges = 120s;
constexpr auto kGoodbyeFlush = 800ms;

CallError not_paired() { return {std::string(failure_code::not_paired), "This Mac isn't paired with Di duver yet."}; }
CallError starting() { return {std::string(failure_code::busy), "Vorn is still starting. Try again in a moment."}; }

// The member as it came, null when absent.
Json member(const Json& params, std::string_view key) {
  // Params that aren't an object give null too, so callers can't tell an absent key from an
  // explicit null.
  if (!params.is_object()) return nullptr;
  auto it = params.find(key);
  return it != params.end() ? *it : Json();
}

// A value of another type counts as absent: the number 5 gives none, not "5".
std::optional<std::string> text(const Json& params, std::string_view key) {
  auto got = member(params, key);
  return got.is_string() ? std::optional(got.get<std::string>()) : std::nullopt;
}

// The fallback covers only an absent or non-text value. An empty string counts as given and comes
// back empty, which is why callers that need a value test for empty themselves.
std::string text_or(const Json& params, std::string_view key, std::string fallback) {
  return text(params, key).value_or(std::move(fallback));
}

int64_t now_s() {
  auto since = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 gives 0 instead of a negative time.
  return since.count() < 0 ? 0 : since.count();
}

bool has_link(client::Client& client) {
  auto vault = client.vault();
  return vault && vault->machine.has_value();
}

Json state_of(const Json& answer) { return Json{{"state", member(answer, "state")}}; }

// One control-service operation; its answer's state.
template <class Op>
CallResult control_call(client::Client& client, Op op) {
  // Without a control client, `op` never runs and the error passes through as it is. Only the
  // service's own refusals get their wording from `control_refusal`.
  auto control = client.control();
  if (!control) return std::unexpected(control.error());
  auto answer = op(*control);
  if (!answer) return std::unexpected(control_refusal(answer.error()));
  return std::move(*answer);
}

CallResult create(client::Client& client, const Json& params) {
  auto vault = client.vault();
  // An unreadable vault and a vault without a key pair are told apart, since only the second means
  // the Mac isn't paired.
  if (!vault) return std::unexpected(CallError(std::string(failure_code::keychain_failed), vault.error()));
  auto keys = vault->key_pair();
  if (!keys) return std::unexpected(not_paired());
  auto key = keys->public_b64();
  // Anything but "fr" is sent as "en", a missing value included. A missing region is passed on as
  // none.
  auto lang = text(params, "lang") == "fr" ? "fr" : "en";
  auto made =
      control_call(client, [&](const control::Control& c) { return c.create(key, text(params, "region"), lang); });
  if (!made) return made;
  client.refresh();
  return state_of(*made);
}

CallResult wake(client::Client& client, const Json&) {
  auto woken = control_call(client, [](const control::Control& c) { return c.wake(); });
  if (!woken) return woken;
  return state_of(*woken);
}

CallResult delete_machine(client::Client& client, const Json& params) {
  // Only the exact text "delete" passes; a missing value or true is refused before the service is
  // asked.
  if (text(params, "confirm") != "delete")
    return std::unexpected(
        CallError(std::string(failure_code::bad_request), "Deleting Di duver needs confirm: \"delete\"."));
  auto deleted = control_call(client, [](const control::Control& c) { return c.delete_machine(); });
  if (!deleted) return deleted;
  // Comes after the service accepted the deletion. Forgetting first would lose the link to a
  // machine that still exists when the call is refused.
  client.forget_machine();
  return state_of(*deleted);
}

CallResult status_method(client::Client& client, const Json& params) {
  // `cloud_method` leaves this method out of its own `looking` call, so repeated status requests
  // count as someone looking only when they carry `looking` as true.
  if (member(params, "looking") == Json(true)) client.looking();
  return status(client);
}

CallResult send_method(client::Client& client, const Json& params) { return send(client, params, std::nullopt); }

// Starts a cloud task from a local one by sending its folder together with a handoff that sums up
// the conversation. Missing texts fall back step by step: without `title` it is "The task", and
// without `request` the title stands in for it. A `kind` other than "codex" is treated as
// "claude". The keeper may refuse first, before the folder is looked at.
CallResult continue_method(client::Client& client, const Json& params) {
  if (auto refused = marks::keeper().lock()->refuses("cloud.continue", text_or(params, "target", "")))
    return std::unexpected(*refused);
  auto folder = text_or(params, "folder", "");
  if (folder.empty())
    return std::unexpected(
        CallError(std::string(failure_code::no_such_folder), "The folder it came from isn't there any more."));
  auto title = text_or(params, "title", "The task");
  auto kind = text(params, "kind") == "codex" ? "codex" : "claude";
  auto said = text_or(params, "last_said", "");
  auto request = text_or(params, "request", title);
  transfer::archive::Handoff handoff{kind, title, request, transfer::back::continue_summary(title, said, folder)};
  return send(client, Json{{"paths", {folder}}, {"project", member(params, "project")}}, handoff);
}

// With a `mark_id`, ends the move on the machine first, then takes the mark's folder as the place
// to bring the work back to, and last ties the new transfer to the mark. If ending the move fails,
// no transfer is asked for. Without a `mark_id`, only the project and task decide what is fetched.
CallResult bring_back_method(client::Client& client, const Json& params) {
  auto mark_id = text_or(params, "mark_id", "");
  std::optional<std::string> folder;
  if (!mark_id.empty()) {
    if (auto ended = client.call("moved.end", Json{{"mark_id", mark_id}}); !ended) return ended;
    // This lock ends with the block, before the transfer is requested and before the keeper is
    // locked again below. An id that matches no mark leaves `folder` unset.
    auto keeper = marks::keeper().lock();
    for (const auto& mark : keeper->book.marks)
      if (mark.mark_id == mark_id) folder = mark.folder;
  }
  auto asked = bring_back(client, text_or(params, "project", ""), text(params, "task_id"), std::nullopt, folder);
  if (!asked) return asked;
  // The keeper hears of the transfer only when the answer names one, so a mark is never tied to an
  // empty job id.
  if (auto job = text(*asked, "transfer_id"); job && !mark_id.empty())
    marks::keeper().lock()->bringing_back(mark_id, *job);
  return asked;
}

// A room method with the params as the table gives them.
CallResult room_call(client::Client& client, std::string_view method, Json params) {
  return client.call(method, std::move(params));
}

CallResult delete_project(client::Client& client, const Json& params) {
  return room_call(client, "projects.delete", Json{{"name", member(params, "project")}});
}

CallResult projects(client::Client& client, const Json&) { return room_call(client, "projects.list", Json::object()); }

// The app's names are changed to the machine's: `request` becomes `prompt` and `kind` becomes
// `agent_kind`, with "claude" when none is given.
CallResult task_start(client::Client& client, const Json& params) {
  auto started = room_call(client, "task.start",
                           Json{{"project", member(params, "project")},
                                {"prompt", member(params, "request")},
                                {"agent_kind", text_or(params, "kind", "claude")}});
  if (!started) return started;
  auto id = text(*started, "task_id");
  // The id gets the prefix so that later requests naming it are forwarded: "17" becomes
  // "cloud:17". The machine's answer under `started` is untouched and keeps the bare id.
  return Json{{"task_id", id ? Json(std::string(kPrefix) + *id) : Json()}, {"started", *started}};
}

CallResult sign_in(client::Client& client, const Json& params) {
  auto kind = text_or(params, "kind", "");
  // A missing kind arrives as an empty string and is refused here, unlike in `task_start`, where
  // it falls back to "claude".
  if (kind != "claude" && kind != "codex")
    return std::unexpected(CallError(std::string(failure_code::bad_request), "Vorn Cloud runs Claude Code and Codex."));
  Json asked{{"kind", kind}};
  // The key goes into this one call and nowhere else.
  if (auto key = text(params, "api_key")) asked["api_key"] = std::move(*key);
  return room_call(client, "agents.sign_in", std::move(asked));
}

CallResult sign_in_input(client::Client& client, const Json& params) {
  return room_call(client, "agents.sign_in_input",
                   Json{{"job", member(params, "job")}, {"text", member(params, "text")}});
}

CallResult sign_out(client::Client& client, const Json& params) {
  return room_call(client, "agents.sign_out",
                   Json{{"kind", member(params, "kind")}, {"what", text_or(params, "what", "all")}});
}

CallResult sign_in_cancel(client::Client& client, const Json& params) {
  return room_call(client, "agents.sign_in_cancel", Json{{"job", member(params, "job")}});
}

// Puts the id in the shared cancelled set and answers at once with the failed phase, without
// waiting for the transfer itself to stop.
CallResult cancel_transfer(client::Client&, const Json& params) {
  auto id = text_or(params, "transfer_id", "");
  cancelled().lock()->insert(id);
  return Json{{"transfer_id", id}, {"phase", "failed"}, {"error", {{"code", failure_code::cancelled}}}};
}

// Joins two sources into what the phone needs: the room, key and relay come from this Mac's vault,
// the device id and envelope from the machine's answer. The params go to the machine exactly as
// they came.
CallResult add_phone(client::Client& client, const Json& params) {
  auto vault = client.vault();
  if (!vault || !vault->machine) return std::unexpected(not_paired());
  auto link = *vault->machine;
  auto added = room_call(client, "devices.add", params);
  if (!added) return added;
  return Json{
      {"host",
       {{"kind", "cloud"}, {"name", "Vorn Cloud"}, {"room", link.room}, {"key", link.host_key}, {"relay", link.relay}}},
      {"device_id", member(*added, "device_id")},
      {"envelope", member(*added, "envelope")}};
}

CallResult remove_phone(client::Client& client, const Json& params) {
  return room_call(client, "devices.remove", Json{{"device_id", member(params, "device_id")}});
}

CallResult mark(client::Client& client, const Json& params) {
  if (!has_link(client)) return std::unexpected(not_paired());
  auto hands = marks::HANDS.get();
  if (!hands) return std::unexpected(starting());
  auto on = member(params, "on");
  // An `on` that is missing or not a boolean means switching the mark on; only an explicit false
  // switches it off.
  auto marked = marks::mark(*hands, text_or(params, "target", ""), on.is_boolean() ? on.get<bool>() : true);
  if (!marked) return std::unexpected(marked.error());
  // The jobs run on their own thread, so the answer doesn't wait for uploads. The thread holds the
  // client by reference and outlives this call, so the client must live on after the request;
  // `link` passes the process's shared one.
  threads::spawn([&client, jobs = std::move(marked->jobs)] {
    MacCloud cloud(client);
    marks::run_jobs(cloud, jobs);
  });
  return std::move(marked->answer);
}

CallResult list_marks(client::Client&, const Json&) {
  Json shown = Json::array();
  auto keeper = marks::keeper().lock();
  for (const auto& mark : keeper->book.marks) shown.push_back(mark.shown());
  return Json{{"marks", std::move(shown)}};
}

// The leaving marks' pending change sets, each run at once while the
// deadline allows; the later ones are dropped.
void send_changes(MacCloud& cloud, const std::vector<std::string>& leaving) {
  auto deadline = std::chrono::steady_clock::now() + kLeavingChanges;
  for (const auto& mark_id : leaving) {
    // The keeper is locked just long enough to fetch the job, and is free again while the job
    // runs.
    auto job = marks::keeper().lock()->changes_job(mark_id);
    if (job && std::chrono::steady_clock::now() < deadline) marks::run_jobs(cloud, {*job});
  }
}

// Moves the chosen agents away now, in a fixed order: send pending change sets, upload the plan,
// hold the agents, ask the control service for the move, then tell the machine it started. Each
// step relies on the one before, and a failure from the plan onwards ends the sequence there.
CallResult leaving(client::Client& client, const Json& params) {
  auto hands = marks::HANDS.get();
  if (!hands) return std::unexpected(starting());
  // When the service can't give its inbox, the marks are judged against an empty one instead of
  // failing the request.
  auto inbox = hands->inbox().value_or(Json::object());
  auto leaving = marks::keeper().lock()->leaving_marks(inbox, text(params, "mark_id"));
  if (!leaving) return std::unexpected(leaving.error());
  MacCloud cloud(client);
  send_changes(cloud, *leaving);
  auto device = cloud.device_id();
  if (!device) return std::unexpected(not_paired());
  // Built only after the change sets have run, from the keeper's state at that moment; the lock is
  // taken anew because it was released for the uploads.
  auto plan = marks::keeper().lock()->plan(inbox, *device, client::mac_name(), now_s());
  auto planned = cloud.plan(plan);
  // The keeper is told the outcome either way, so this must stay ahead of the return on failure.
  marks::keeper().lock()->plan_done(planned, now_s());
  if (!planned) return std::unexpected(planned.error());
  // Holding waits until the plan is up, so a failed plan upload leaves the agents running. From
  // here on only the ids that `hold` returned count: they are what the service is asked to move
  // and what the answer lists.
  auto held = marks::hold(*hands, *leaving, "button");
  auto away = cloud.machine_away(held);
  if (!away) return std::unexpected(away.error());
  auto away_id = text_or(*away, "away_id", "");
  if (auto started = client.call("moved.start", Json{{"away_id", away_id}}); !started) return started;
  return Json{{"away_id", away_id}, {"moving", held}, {"skipped", Json::array()}};
}

CallResult goodbye(client::Client& client, const Json& params) {
  auto hands = marks::HANDS.get();
  if (!hands) return std::unexpected(starting());
  auto reason = text_or(params, "reason", "sleep");
  // An unknown or missing reason is treated as "sleep", so `marks::goodbye` sees one of four
  // values.
  if (reason != "logout" && reason != "shutdown" && reason != "lid") reason = "sleep";
  MacCloud cloud(client);
  auto answer = marks::goodbye(*hands, cloud, reason);
  // Comes after the goodbye so that frames it queued get a short time to leave, and before the
  // return so that the caller's reply waits for that.
  client.flush(kGoodbyeFlush);
  return answer;
}

CallResult dismiss_notice(client::Client&, const Json& params) {
  auto keeper = marks::keeper().lock();
  auto dismissed = keeper->dismiss(text_or(params, "id", ""));
  if (!dismissed) return std::unexpected(dismissed.error());
  return Json{{"dismissed", *dismissed}};
}

struct Row {
  std::string_view name;
  // One signature for every handler, so those that need no params or no client still take both.
  CallResult (*run)(client::Client&, const Json&);
};

// The size must match the rows. Too many fail to compile, but too few would leave a row with an
// empty name and a null function.
constexpr std::array<Row, 22> kMethods{{
    {"cloud.status", status_method},
    {"cloud.create", create},
    {"cloud.wake", wake},
    {"cloud.delete", delete_machine},
    {"cloud.send", send_method},
    {"cloud.continue", continue_method},
    {"cloud.bring_back", bring_back_method},
    {"cloud.delete_project", delete_project},
    {"cloud.projects", projects},
    {"cloud.task_start", task_start},
    {"cloud.sign_in", sign_in},
    {"cloud.sign_in_input", sign_in_input},
    {"cloud.sign_out", sign_out},
    {"cloud.sign_in_cancel", sign_in_cancel},
    {"cloud.cancel_transfer", cancel_transfer},
    {"cloud.add_phone", add_phone},
    {"cloud.remove_phone", remove_phone},
    {"cloud.mark", mark},
    {"cloud.marks", list_marks},
    {"cloud.leaving", leaving},
    {"cloud.goodbye", goodbye},
    {"cloud.dismiss_notice", dismiss_notice},
}};

}  // namespace

// Works like `away_refusal` with other known codes: the hours limit and the missing machine get
// their own wording whatever the status. Any other message becomes the code itself when the status
// is nonzero, and status 0 is reported as unreachable.
CallError control_refusal(const control::Refused& refused) {
  if (refused.message == failure_code::over_hours)
    return {std::string(failure_code::over_hours), "Di duver has used its 300 hours this month."};
  if (refused.message == failure_code::no_machine)
    return {std::string(failure_code::no_machine), "You don't have Di duver yet."};
  if (refused.status != 0) return {refused.message, "Vorn's service refused (" + refused.message + ")."};
  return {std::string(failure_code::unreachable), "Vorn's service can't be reached (" + refused.message + ")."};
}

// The views point at the table's string literals, so they stay valid after the vector is gone.
std::vector<std::string_view> method_names() {
  std::vector<std::string_view> names;
  for (const auto& row : kMethods) names.push_back(row.name);
  return names;
}

CallResult cloud_method(client::Client& client, std::string_view method, const Json& params) {
  // The two methods that only list state are left out, so asking for them doesn't by itself count
  // as someone looking.
  if (method != "cloud.status" && method != "cloud.marks") client.looking();
  // Set before the handler runs and kept for later requests. A missing or other value leaves the
  // language as it was, whereas `create` reads its own `lang` and takes "en" then.
  if (auto lang = text(params, "lang"); lang == "en" || lang == "fr") *language().lock() = *lang;
  for (const auto& row : kMethods)
    if (row.name == method) return row.run(client, params);
  return std::unexpected(
      CallError(std::string(failure_code::unknown_method), "No method " + std::string(method) + "."));
}

}  // namespace cloud::api
