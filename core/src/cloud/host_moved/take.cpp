// Taking an away over: booking it, its worker, the reports on it.
#include <fmt/format.h>

#include <cctype>
#include <cstdio>
#include <map>

#include "base/files/files.h"
#include "base/json/read.h"
#include "base/utf8/utf8.h"
#include "cloud/control/control.h"
#include "cloud/host_moved/host_moved.h"
#include "cloud/host_transfer/host_transfer.h"
#include "cloud/keys/keys.h"
#include "common/failure_code.h"
#include "threads/threads.h"
#include "transfer/changes/changes.h"
#include "transfer/service/service.h"
#include "transfer/transfer.h"

namespace cloud::host_moved {

namespace fs = std::filesystem;
using host::HostCore;
using host::member_at;
using host::text_at;
using Json = nlohmann::json;

namespace {

// A plan is a list of a few dozen marks; anything near this is not one.
constexpr size_t kMostPlan = size_t{8} << 20;

// The control service's path of an away. The id is the service's own text
// (only a Mac's `moved.start` is held to 32 hex digits), so every byte but
// the unreserved ones is escaped: no id reaches another path.
std::string away_path(std::string_view away_id) {
  std::string path = "/v1/cloud/host/away/";
  for (unsigned char c : away_id) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      path += char(c);
    } else {
      path += fmt::format("%{:02X}", c);
    }
  }
  return path;
}

room::CallError failed(std::string message) { return {"failed", std::move(message)}; }
room::CallError failed(const transfer::Refused& refused) { return failed(transfer::to_string(refused)); }

std::optional<moved::Away> away_copy(HostCore& core, std::string_view away_id) {
  auto book = core.moved.lock();
  for (const auto& away : book->aways)
    if (away.away_id == away_id) return away;
  return std::nullopt;
}

void tell_moved(HostCore& core) {
  const int64_t now = core.now();
  auto rows = core.moved.with([&](const moved::Book& book) { return book.rows(now); });
  core.tell("moved", Json{{"moved", std::move(rows)}});
}

void work(const std::shared_ptr<HostCore>& core, const std::string& away_id) {
  if (auto taken = take_now(*core, away_id); !taken) {
    fmt::print(stderr, "host: the move {} failed: {}\n", away_id, taken.error().message);
    core->with_moved([&](moved::Book& book) {
      for (auto& away : book.aways)
        if (away.away_id == away_id) away.state = "failed";
    });
  }
  if (auto away = away_copy(*core, away_id)) {
    if (!report(*core, *away, away->state)) {
      too_late(*core, away_id);
    } else if (!away->agents.empty()) {
      Json names = Json::array();
      for (const auto& agent : away->agents) names.push_back(agent.name);
      core->notices.lock()->push_back(
          Json{{"kind", "moved"}, {"agents", std::move(names)}, {"from", away->agents[0].from}});
    }
  }
  tell_moved(*core);
}

transfer::seal::Keys transfer_keys(const keys::Keys& found) {
  transfer::seal::Keys out;
  out.own = found.own.private_key();
  out.peer = found.peer;
  return out;
}

// The change set of the slot from the away record's list, if it has one.
const Json* change_of(const Json& changes, const std::string& slot) {
  if (!changes.is_array()) return nullptr;
  for (const auto& change : changes)
    if (text_at(change, "slot") == slot) return &change;
  return nullptr;
}

// The folder the agent starts in: the project, or a plain relative folder in it.
fs::path folder_of(const fs::path& project, const Json& entry) {
  auto subdir = text_at(entry, "subdir").value_or("");
  fs::path sub(subdir);
  if (subdir.empty() || sub.is_absolute() || subdir.find("..") != std::string::npos ||
      subdir.find('\0') != std::string::npos) {
    return project;
  }
  return project / sub;
}

}  // namespace

std::optional<std::string> away_id_of(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string id = value.get<std::string>();
  if (id.size() != 32) return std::nullopt;
  for (char& c : id) {
    if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return id;
}

void take_away(HostCore& core, const std::string& away_id, const std::string& reason) {
  bool fresh = false;
  {
    auto book = core.moved.lock();
    fresh = std::ranges::none_of(book->aways, [&](const moved::Away& a) { return a.away_id == away_id; });
    if (fresh) {
      book->aways.push_back(moved::Away{.away_id = away_id, .reason = reason, .at = core.now(), .state = "taking"});
    }
    core.save_moved(*book);
  }
  if (!fresh) return;
  auto held = core.self();
  held->running_jobs.fetch_add(1);
  bool started = threads::try_spawn([held, away_id] {
    work(held, away_id);
    held->running_jobs.fetch_sub(1);
  });
  // The away stays "taking" in the book; the next start doesn't take it again.
  if (!started) {
    held->running_jobs.fetch_sub(1);
    fmt::print(stderr, "host: the move {} failed: no thread for it\n", away_id);
  }
}

std::expected<void, room::CallError> take_now(HostCore& core, const std::string& away_id) {
  const env::Env& env = core.environment();
  auto control = control::Control::for_machine(env);
  if (!control) return std::unexpected(failed("No Vorn service to ask."));
  auto record = control->request("GET", away_path(away_id));
  if (!record) return std::unexpected(failed(record.error().text()));
  const std::string device_id = text_at(*record, "device_id").value_or("");
  auto found = keys::host(device_id, env);
  if (!found) {
    return std::unexpected(
        room::CallError{std::string(failure_code::not_paired), "This Mac isn't paired with Di duver yet."});
  }
  const auto keys = transfer_keys(*found);
  auto service = host_transfer::transfer_service(env);
  if (!service) return std::unexpected(service.error());
  auto scratch = transfer::Scratch::within(core.data / "incoming", "away");
  if (!scratch) return std::unexpected(failed(scratch.error()));
  auto reporter = transfer::Reporter::quiet();
  auto plan_slots = transfer::service::object_slots(member_at(*record, "plan"));
  if (!plan_slots) return std::unexpected(failed(plan_slots.error()));
  auto plan_file = transfer::changes::open_object(*service, keys, *plan_slots, scratch->path(), reporter);
  if (!plan_file) return std::unexpected(failed(plan_file.error()));
  auto plan_bytes = files::read(*plan_file, kMostPlan);
  auto plan = plan_bytes ? json::parse(*plan_bytes) : std::unexpected(std::string());
  if (!plan) return std::unexpected(failed("The plan couldn't be read."));
  const std::string mac_name = text_at(member_at(*plan, "mac"), "name").value_or("the Mac");

  const auto statuses = core.signed_.with([](const auto& s) { return s; });
  const fs::path workspace = room::workspace(env);
  const auto aways = core.moved.with([](const moved::Book& book) { return book.aways; });
  std::optional<std::vector<std::string>> marks;
  if (const Json& listed = member_at(*record, "marks"); listed.is_array()) {
    marks.emplace();
    for (const auto& mark : listed)
      if (mark.is_string()) marks->push_back(mark.get<std::string>());
  }
  auto choice = choose(
      *plan, marks, aways,
      [&](const std::string& project) {
        std::error_code ec;
        return fs::is_directory(workspace / project, ec);
      },
      [&](std::string_view kind) { return kind == "codex" ? statuses[1].signed_in : statuses[0].signed_in; });

  const auto target = host_transfer::machine(core);
  const Json& changes = member_at(*record, "changes");
  std::map<std::string, uint64_t> applied_of;
  std::vector<moved::Agent> agents;
  std::vector<Json> skipped = std::move(choice.skipped);
  for (const auto& entry : choice.chosen) {
    const std::string mark_id = text_at(entry, "mark_id").value_or("");
    const std::string project = text_at(entry, "project").value_or("");
    const std::string slot = text_at(entry, "slot").value_or("");
    uint64_t applied = 0;
    if (const Json* change = change_of(changes, slot)) {
      if (auto known = applied_of.find(slot); known != applied_of.end()) {
        applied = known->second;
      } else {
        auto applied_now = [&]() -> transfer::Result<uint64_t> {
          auto slots = transfer::service::object_slots(*change);
          if (!slots) return std::unexpected(slots.error());
          auto opened = transfer::changes::open_object(*service, keys, *slots, scratch->path(), reporter);
          if (!opened) return std::unexpected(opened.error());
          auto done = transfer::changes::apply(target, project, *opened, away_id, reporter);
          if (!done) return std::unexpected(done.error());
          (void)service->delete_object(slots->transfer_id);
          return done->n;
        }();
        if (!applied_now) {
          const auto code = applied_now.error().code();
          const bool named = code == "too_big" || code == "changed_on_cloud";
          skipped.push_back(Json{{"mark_id", mark_id},
                                 {"why", named ? std::string(code) : "failed"},
                                 {"message", applied_now.error().message()}});
          continue;
        }
        applied = applied_of[slot] = *applied_now;
      }
    }
    const std::string kind = text_at(entry, "kind") == "codex" ? "codex" : "claude";
    auto started = core.local("task.start", Json{{"folder", folder_of(workspace / project, entry).string()},
                                                 {"prompt", first_words(entry)},
                                                 {"agent_kind", kind}});
    if (!started) {
      skipped.push_back(Json{{"mark_id", mark_id}, {"why", "failed"}, {"message", started.error().message}});
      continue;
    }
    agents.push_back(moved::Agent{.mark_id = mark_id,
                                  .target = text_at(*started, "agent").value_or(""),
                                  .name = text_at(entry, "name").value_or(project),
                                  .project = project,
                                  .kind = kind,
                                  .title = text_at(entry, "title").value_or(""),
                                  .from = mac_name,
                                  .state = "starting",
                                  .applied = applied,
                                  .at = core.now()});
  }
  const auto reason = text_at(*record, "reason");
  core.with_moved([&](moved::Book& book) {
    for (auto& away : book.aways) {
      if (away.away_id != away_id) continue;
      away.device_id = device_id;
      if (reason) away.reason = *reason;
      away.state = agents.empty() ? "failed" : "started";
      away.agents = agents;
      away.skipped = skipped;
      return;
    }
  });
  return {};
}

bool report(HostCore& core, const moved::Away& away, std::string_view state) {
  auto control = control::Control::for_machine(core.environment());
  if (!control) return true;
  Json moved_marks = Json::array();
  for (const auto& agent : away.agents) moved_marks.push_back(agent.mark_id);
  Json body{
      {"state", state}, {"moved", std::move(moved_marks)}, {"skipped", away.skipped}, {"running_s", away.running_s}};
  auto told = control->request("POST", away_path(away.away_id), body);
  if (told) return true;
  if (told.error().message == "too_late") return false;
  fmt::print(stderr, "host: the move's {} wasn't told to Vorn's service ({})\n", state, told.error().text());
  return true;
}

void too_late(HostCore& core, const std::string& away_id) {
  std::vector<std::string> targets;
  const int64_t now = core.now();
  core.with_moved([&](moved::Book& book) {
    for (auto& away : book.aways) {
      if (away.away_id != away_id) continue;
      away.state = "failed";
      for (auto& agent : away.agents) {
        if (!agent.live()) continue;
        agent.state = "failed";
        agent.ended_at = now;
        targets.push_back(agent.target);
      }
    }
  });
  for (const auto& target : targets) (void)core.local("agent.interrupt", Json{{"target", target}});
}

}  // namespace cloud::host_moved
