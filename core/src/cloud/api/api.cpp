/*
 * Sorts each request into one of four ways: answered by the cloud methods, refused by the marks
 * keeper, sent on to the cloud machine, or left to the service by returning none. For the two list
 * methods, `merge` then adds marks and cloud rows to the service's own result, reading the lists
 * the client already holds instead of calling the machine. `merges` takes the same two locks to
 * say whether there is anything to add. The keeper lock and the known lock are each released
 * before the other is taken, and no call is made under either.
 */
#include "cloud/api/api.h"

#include <array>
#include <chrono>
#include <string>
#include <utility>

#include "cloud/api/mac_cloud.h"
#include "cloud/api/methods.h"
#include "cloud/api/transfers.h"
#include "common/failure_code.h"

namespace cloud::api {

using Json = nlohmann::json;

namespace {

struct Forwarded {
  std::string_view method;
  // Also decides who may refuse: only rows keyed by `target` ask the marks keeper about a local
  // id.
  std::string_view id_key;
};

// The requests that may name an agent or a task of the cloud machine.
constexpr std::array<Forwarded, 15> kForwarded{{
    {"inbox.answer", "target"},
    {"inbox.toggle", "target"},
    {"inbox.submit", "target"},
    {"agent.type", "target"},
    {"inbox.screen", "target"},
    {"agent.chat", "target"},
    {"agent.interrupt", "target"},
    {"agent.mark_read", "target"},
    {"allow.add", "target"},
    {"task.diff", "task_id"},
    {"task.recap", "task_id"},
    {"task.retry", "task_id"},
    {"task.review", "task_id"},
    {"task.changes", "task_id"},
    {"task.dismiss", "task_id"},
}};

// The moved rows of agents no longer away on the cloud machine.
bool over(const Json& row) {
  auto state = row.find("state");
  // A row without a readable state counts as still away, so its entry keeps showing the move.
  if (state == row.end() || !state->is_string()) return false;
  return *state == "capped" || *state == "failed" || *state == "ended";
}

// Gives the first row for `target` that isn't over, cut down to six keys, or null when there is
// none. A key the row lacks is written as null, so a reader finds all six. Rows name the bare
// target, so the caller must pass the id as it was before prefixing.
Json moved_of(const std::vector<Json>& rows, const std::string& target) {
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    auto at = row.find("target");
    if (at == row.end() || !at->is_string() || *at != target || over(row)) continue;
    Json out = Json::object();
    for (const char* key : {"mark_id", "away_id", "from", "at", "running_s", "state"})
      out[key] = row.contains(key) ? row[key] : Json();
    return out;
  }
  return nullptr;
}

void prefix(Json& value, std::string_view key) {
  if (value.contains(key) && value[key].is_string()) value[key] = std::string(kPrefix) + value[key].get<std::string>();
}

void merge_tasks(Json& result, const std::optional<Json>& tasks) {
  if (!tasks || !tasks->is_object() || !result.is_object()) return;
  auto list = tasks->find("tasks");
  auto into = result.find("tasks");
  if (list == tasks->end() || !list->is_array() || into == result.end() || !into->is_array()) return;
  // Each task is copied, so the client's held list keeps its bare ids. Prefixing the held rows
  // would stack up over repeated merges, "42" becoming "cloud:42" and then "cloud:cloud:42".
  for (auto task : *list) {
    if (!task.is_object()) continue;
    prefix(task, "task_id");
    prefix(task, "agent");
    task["host"] = "cloud";
    into->push_back(std::move(task));
  }
}

// How long the cloud entry of `target` has waited, as the service's own
// entries say it: the mirrored inbox leaves it out.
uint64_t waited_ms(const client::Known& known, const std::string& target, clocks::Steady now) {
  auto since = known.inbox_since.find(target);
  // `now` is read before the known lock is taken, so an entry can carry a later start. That gives
  // 0 here, where the cast to unsigned would turn a negative wait into a huge one. A start 1.5 s
  // before `now` gives 1500.
  if (since == known.inbox_since.end() || now < since->second) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - since->second).count());
}

void merge_inbox(Json& result, const client::Known& known, clocks::Steady now) {
  if (!known.inbox || !known.inbox->is_object() || !result.is_object()) return;
  auto list = known.inbox->find("entries");
  if (list == known.inbox->end() || !list->is_array()) return;
  auto into = result.find("entries");
  if (into != result.end() && into->is_array()) {
    for (auto entry : *list) {
      if (!entry.is_object()) continue;
      auto target = entry.contains("target") && entry["target"].is_string() ? entry["target"].get<std::string>() : "";
      prefix(entry, "target");
      prefix(entry, "pane_id");
      entry["host"] = "cloud";
      entry["cloud_asleep"] = !known.host_here;
      entry["moved"] = moved_of(known.moved, target);
      entry["waited_ms"] = waited_ms(known, target, now);
      into->push_back(std::move(entry));
    }
  }
  auto waiting = result.find("waiting");
  // The count is raised even when the result has no entries array, but a missing, non-integer or
  // negative one is left alone. Only a `needs_you` that is exactly true adds to it: a `waiting` of
  // 2 with cloud entries true, true and false becomes 4.
  if (waiting == result.end() || !waiting->is_number_integer() || waiting->get<int64_t>() < 0) return;
  int64_t more = 0;
  for (const auto& entry : *list)
    if (entry.is_object() && entry.value("needs_you", Json()) == Json(true)) ++more;
  *waiting = waiting->get<int64_t>() + more;
}

// Each entry the service listed gets its agent's mark, or null.
void mark_entries(Json& result) {
  if (!result.is_object() || !result.contains("entries") || !result["entries"].is_array()) return;
  // Held over the whole loop, because `find` hands out a pointer that is read afterwards.
  auto keeper = marks::keeper().lock();
  for (auto& entry : result["entries"]) {
    if (!entry.is_object()) continue;
    auto target = entry.find("target");
    const marks::Mark* mark =
        target != entry.end() && target->is_string() ? keeper->find(target->get<std::string>()) : nullptr;
    entry["mark"] = mark ? mark->on_entry() : Json();
  }
}

}  // namespace

Json reply(const client::CallResult& result) {
  if (result) return Json{{"result", *result}};
  return Json{{"error", {{"code", result.error().code}, {"message", result.error().message}}}};
}

// An example: `task.diff` with `task_id` "cloud:42" is called on the machine with "42", while a
// plain "42" returns none and stays with the service. An id that is missing or no string also
// returns none. The keeper's lock lasts only for the refusal check, so it isn't held during the
// forwarded call.
std::optional<Json> Api::intercept(std::string_view method, const Json& params) {
  if (method.starts_with("cloud.")) return reply(cloud_method(*client_, method, params));
  const Forwarded* row = nullptr;
  for (const auto& forwarded : kForwarded)
    if (forwarded.method == method) row = &forwarded;
  if (!row || !params.is_object()) return std::nullopt;
  auto id = params.find(row->id_key);
  if (id == params.end() || !id->is_string()) return std::nullopt;
  auto text = id->get<std::string>();
  if (!text.starts_with(kPrefix)) {
    if (row->id_key != "target") return std::nullopt;
    auto refused = marks::keeper().lock()->refuses(method, text);
    if (!refused) return std::nullopt;
    return reply(std::unexpected(*refused));
  }
  Json rewritten = params;
  rewritten[row->id_key] = text.substr(kPrefix.size());
  rewritten.erase("source");
  client_->looking();
  return reply(client_->call(method, std::move(rewritten)));
}

Json Api::merge(std::string_view method, Json result) {
  if (method != "inbox.list" && method != "task.list") return result;
  // Marks go in before the cloud entries join, so only the service's own entries get a `mark`. The
  // keeper lock ends inside this call, before the known lock is taken below.
  if (method == "inbox.list") mark_entries(result);
  const auto now = client_->now();
  auto known = client_->known.lock();
  if (method == "task.list")
    merge_tasks(result, known->tasks);
  else
    merge_inbox(result, *known, now);
  return result;
}

// Without marks and a cloud inbox the service's own inbox text goes out as
// it is, its entries without `mark`.
bool Api::merges(std::string_view method) {
  if (method == "inbox.list" && !marks::keeper().lock()->book.marks.empty()) return true;
  auto known = client_->known.lock();
  return (method == "inbox.list" && known->inbox) || (method == "task.list" && known->tasks);
}

// The relay stops watching for this Mac only when the keeper said it should.
void Api::on_quit() {
  if (marks::keeper().lock()->watching != true) return;
  // The flush runs only when `op` reports success, so a frame that didn't go in costs no wait at
  // quit.
  if (client_->op(Json{{"op", "watch"}, {"on", false}})) client_->flush(std::chrono::milliseconds(800));
}

// Hooks `collect_soon` and `bring_back_soon` into the shared client before handing out the link,
// so getting the link is also what connects the client to the transfers.
std::shared_ptr<Link> link() {
  auto& client = client::client();
  client.collect = collect_soon;
  client.bring_back = bring_back_soon;
  return std::make_shared<Api>(client);
}

void keep_marks(std::shared_ptr<marks::Hands> hands) {
  marks::start(std::move(hands), std::make_shared<MacCloud>(client::client()));
}

}  // namespace cloud::api
