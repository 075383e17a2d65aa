// The host's main loop: one pass about every second.
#include <sys/wait.h>

#include <fmt/format.h>

#include <cstdio>

#include "base/files/files.h"
#include "base/json/encode.h"
#include "base/json/write.h"
#include "base/utf8/utf8.h"
#include "cloud/host_moved/host_moved.h"
#include "cloud/host_run/host_run.h"
#include "cloud/seal/seal.h"
#include "cloud/store/store.h"
#include "cloud/wire/wire.h"

namespace cloud::host {

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// A question waited on this long no longer keeps the machine awake.
constexpr int64_t kStaleWaitMs = 14'400'000;
// Without a control service hearing of it, this much idleness ends the host.
constexpr int64_t kUnheardLimitS = 2'700;
// What of a relay's error word goes into a log line.
constexpr size_t kMostLogged = 300;
// Between failed tries to open or join the room: doubling from the first
// to the longest, back to the first once the socket is up.
constexpr auto kFirstRetry = 5s;
constexpr auto kLongestRetry = 300s;
// Ready reports, at once after each opening of the room and at most this
// often after: a refused one is tried again only then.
constexpr auto kReadyEvery = 300s;

void add(room::Outs& outs, room::Outs more) {
  for (auto& out : more) outs.push_back(std::move(out));
}

// "in words": the exit status or the signal that ended the child.
std::string ended_how(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return fmt::format("signal {}", WTERMSIG(status));
  return fmt::format("status {}", status);
}

bool is_true(const Json& value) { return value.is_boolean() && value.get<bool>(); }

}  // namespace

bool Loop::old(const std::optional<clocks::Steady>& at, std::chrono::seconds age) {
  return !at || clock->now() - *at >= age;
}

void Loop::begin() {
  started = clock->now();
  next_try = started;
  cap_check = started;
  reason = cold ? "boot" : "rekey";
}

void Loop::save_identity() {
  room.dirty = false;
  if (auto saved = room.identity.save(core->data / "host.json"); !saved) {
    // Kept marked, so the next pass tries again and no change is lost.
    room.dirty = true;
    fmt::print(stderr, "host: host.json: {}\n", saved.error().message());
  }
}

void Loop::retry_later() {
  next_try = clock->now() + retry;
  retry = std::min<clocks::Duration>(retry * 2, kLongestRetry);
}

void Loop::open_and_connect() {
  if (!room.identity.opened && clock->now() >= next_try) {
    auto opened = relay.open_room(room.identity.room, seal::sha256_hex(room.identity.owner_secret), true);
    if (opened) {
      room.identity.opened = true;
      room.dirty = true;
      last_ready.reset();
    } else {
      fmt::print(stderr, "host: {}\n", opened.error());
      retry_later();
    }
  }
  if (room.identity.opened && !socket && clock->now() >= next_try) {
    unsigned declined = 0;
    auto joined = relay.connect(
        room.identity.room, Json{{"op", "hello"}, {"who", "mac"}, {"secret", room.identity.owner_secret}}, &declined);
    if (!joined) {
      fmt::print(stderr, "host: {}\n", joined.error());
      if (declined != 0) lost_room();
      retry_later();
      return;
    }
    retry = kFirstRetry;
    socket.emplace(std::move(*joined));
    for (const auto& op : room.rejoin_ops()) {
      if (auto sent = socket->send(op); !sent) fmt::print(stderr, "host: {}\n", sent.error());
    }
  }
}

// The relay declined the owner's socket: it no longer knows the room (a
// restart, an expiry), or no longer takes this owner's secret for it. The
// room is opened again under its id, where the Macs and phones look for it,
// with every device added back; a room someone else holds now fails the
// opening and is tried again after the back-off.
void Loop::lost_room() {
  fmt::print(stderr, "host: the relay lost the room; opening it again\n");
  room.identity.opened = false;
  room.readd_all = true;
  room.dirty = true;
  reason = "rekey";
}

void Loop::ready_report() {
  if (!room.identity.opened || !old(last_ready, kReadyEvery)) return;
  last_ready = clock->now();
  if (!control) {
    auto key = env->get("VORN_HOST_PAIR_KEY");
    const auto path = core->data / "invite.json";
    std::error_code ec;
    if (!key || std::filesystem::exists(path, ec)) return;
    auto pair_id = seal::random_hex(16);
    if (!pair_id) return;
    if (auto invite = room.invite(*key, *pair_id)) (void)store::write_private(path, json::wire(*invite));
    return;
  }
  auto answer = control->ready(room.identity.room, version(*env), cold, reason);
  if (!answer) {
    fmt::print(stderr, "host: Vorn's service didn't answer ready ({})\n", answer.error().text());
    return;
  }
  if (!answer->is_object()) return;
  room.facts.hours = member_at(*answer, "hours");
  room.facts.state = text_at(*answer, "state") == "ending" ? std::optional<std::string>("ending") : std::nullopt;
  const Json& after = member_at(*answer, "idle_after_s");
  idle_timer.idle_after_s.reset();
  if (after.is_number_integer() && after.get<int64_t>() > 0) idle_timer.idle_after_s = after.get<int64_t>();
  if (const Json& aways = member_at(*answer, "away"); aways.is_array()) {
    for (const auto& away : aways) {
      if (auto id = text_at(away, "away_id")) {
        host_moved::take_away(*core, *id, text_at(away, "reason").value_or("gone"));
      }
    }
  }
  const Json& pair = member_at(*answer, "pair");
  auto key = text_at(pair, "key");
  auto pair_id = text_at(pair, "pair_id");
  if (key && pair_id) {
    auto invite = room.invite(*key, *pair_id);
    if (!invite) {
      fmt::print(stderr, "host: no invite ({})\n", seal::to_string(invite.error()));
    } else if (auto posted = control->request("POST", "/v1/cloud/host/pairing", *invite); !posted) {
      fmt::print(stderr, "host: the invite didn't go ({})\n", posted.error().text());
    }
  }
  reason = "beat";
}

void Loop::inbox_step(room::Outs& outs, HostCore::Asked asked) {
  auto listed = core->inbox_list(std::move(asked));
  if (!listed) return;
  const Json& inbox = *listed;
  auto rebuilt = resume::Resume::from_inbox(resume, inbox, core->panes);
  if (rebuilt != resume) {
    if (auto saved = resume::Resume::save(rebuilt, core->data / "resume.json"); !saved) {
      fmt::print(stderr, "host: resume.json: {}\n", saved.error().message());
    }
    resume = std::move(rebuilt);
  }
  add(outs, room.offer(inbox));
  host_moved::follow(*core, room, inbox);
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock->now() - started).count();
  host_moved::carry(*core, inbox, elapsed);
  // The projects' counts of agents at work follow the agents now, not the minute's check.
  const auto working = at_work(inbox);
  // Moved in, not copied, once this pass is done with it; the old one goes
  // after the lock.
  const Json before = std::exchange(*core->inbox.lock(), std::move(*listed));
  if (at_work(before) != working) projects_check.reset();
}

void Loop::projects_step(room::Outs& outs) {
  if (!core->agents_changed.exchange(false) && !old(projects_check, 60s)) return;
  projects_check = clock->now();
  auto projects = core->projects();
  core->refresh_agents();
  auto agents = core->agents();
  if (projects == room.facts.projects && agents == room.facts.agents) return;
  room.facts.projects = projects;
  room.facts.agents = std::move(agents);
  add(outs, room.restate());
  add(outs, room.tell_macs("projects", Json{{"projects", std::move(projects)}}));
}

// A Mac that joins the room knows nothing of the machine yet (it just
// paired, or its service started again): it is told the machine's report,
// projects, tasks and inbox now, not at their next change.
void Loop::greet_macs(room::Outs& outs) {
  add(outs, room.restate());
  add(outs, room.tell_macs("projects", Json{{"projects", room.facts.projects}}));
  if (last_tasks) add(outs, room.tell_macs("tasks", *last_tasks));
  room.last_inbox.reset();
  room.last_inbox_at.reset();
}

void Loop::on_frame(const Json& frame, room::Outs& outs) {
  const auto op = text_at(frame, "op");
  if (op == "seen") {
    const auto* device = room.identity.device(text_at(frame, "device_id").value_or(""));
    if (device != nullptr && device->kind == "mac") greet_macs(outs);
  } else if (op == "away") {
    if (auto id = text_at(frame, "away_id")) {
      host_moved::take_away(*core, *id, text_at(frame, "reason").value_or("gone"));
    }
  } else if (op == "error") {
    auto found = pending.find(text_at(frame, "id").value_or(""));
    const Json& error = member_at(frame, "error");
    if (found != pending.end() && error == "rate_limited") {
      delayed.emplace_back(clock->now() + 5s, std::move(found->second.first));
      pending.erase(found);
    } else {
      if (found != pending.end()) pending.erase(found);
      fmt::print(stderr, "host: the relay refused: {}\n", utf8::cut(json::wire(error), kMostLogged));
    }
  }
  add(outs, room.on_relay(frame));
}

void Loop::receive(room::Outs& outs) {
  if (!socket) {
    clock->sleep(window);
    return;
  }
  const auto deadline = clock->now() + window;
  while (clock->now() < deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock->now());
    auto got = socket->recv(left);
    if (!got) {
      fmt::print(stderr, "host: {}\n", got.error());
      socket.reset();
      next_try = clock->now() + 2s;
      return;
    }
    // Nothing came in the time left: the window is over.
    if (!*got) return;
    on_frame(**got, outs);
    if (!outs.empty()) return;
  }
}

void Loop::collect(room::Outs& outs) {
  add(outs, std::exchange(room.queued, {}));
  const auto now = clock->now();
  std::vector<std::pair<clocks::Steady, room::Out>> later;
  for (auto& [due, out] : delayed) {
    if (due <= now) {
      outs.push_back(std::move(out));
    } else {
      later.emplace_back(due, std::move(out));
    }
  }
  delayed = std::move(later);
  std::erase_if(pending, [&](const auto& item) { return now - item.second.second >= 60s; });
}

void Loop::send(room::Outs& outs) {
  if (!socket) return;
  for (auto& out : outs) {
    std::expected<void, relay::Failed> sent;
    if (const auto* op = std::get_if<room::Op>(&out)) {
      sent = socket->send(op->op);
    } else {
      const auto& envelope = std::get<room::Send>(out);
      pending.insert_or_assign(envelope.envelope.id, std::pair{out, clock->now()});
      sent = socket->send_envelope(json::encode(envelope.envelope), envelope.push);
    }
    if (!sent) {
      fmt::print(stderr, "host: {}\n", sent.error());
      socket.reset();
      return;
    }
  }
}

void Loop::close_retired() {
  const int64_t now = wire::now();
  std::erase_if(room.identity.retired, [&](const store::Retired& retired) {
    if (retired.close_at > now || !relay.close_room(retired.room, retired.owner_secret)) return false;
    room.dirty = true;
    return true;
  });
}

bool Loop::idle_step() {
  const int64_t now = wire::now();
  const auto targets = core->moved.with([](const moved::Book& book) { return book.targets(); });
  idle::Activity activity;
  uint64_t asking = 0;
  // Counted under the inbox lock: shorter than copying the inbox out.
  core->inbox.with([&](const Json& snapshot) {
    const Json& entries = member_at(snapshot, "entries");
    if (!entries.is_array()) return;
    for (const auto& entry : entries) {
      const bool needs = is_true(member_at(entry, "needs_you"));
      const bool moved = std::ranges::find(targets, text_at(entry, "target").value_or("")) != targets.end();
      const Json& waited = member_at(entry, "waited_ms");
      const bool stale = waited.is_number_integer() && waited.get<int64_t>() >= kStaleWaitMs;
      if (text_at(entry, "reported") == "working" && !needs) ++activity.busy_agents;
      if (!moved && needs && !stale) ++activity.waiting_questions;
      if (moved && needs) ++activity.short_wait;
      if (needs) ++asking;
    }
  });
  activity.busy = core->signing_in() || core->running_jobs.load() > 0;
  activity.last_activity = room.heard_at;
  auto report = idle_timer.due(now, activity);
  if (!report.due) {
    unheard_since.reset();
    return true;
  }
  const int64_t since = report.since.value_or(now);
  if (control) {
    auto heard = control->idle(since, activity.busy_agents, asking);
    if (heard) {
      if (text_at(*heard, "action") == "stop") (void)resume::Resume::save(resume, core->data / "resume.json");
      idle_timer.since.reset();
      return true;
    }
    fmt::print(stderr, "host: idle not heard ({})\n", heard.error().text());
  }
  if (!unheard_since) unheard_since = since;
  return now - *unheard_since < kUnheardLimitS;
}

std::expected<Loop::Next, std::string> Loop::pass() {
  if (local) {
    int status = 0;
    if (waitpid(local->pid, &status, WNOHANG) == local->pid) {
      local->pid = 0;
      return std::unexpected(fmt::format("Vorn's service stopped ({}).", ended_how(status)));
    }
  }
  open_and_connect();
  ready_report();
  room::Outs outs;
  // Both lists asked at once: the tasks are served while the inbox is read.
  auto inbox_asked = core->ask("inbox.list", Json::object());
  auto tasks_asked = core->ask("task.list", Json::object());
  inbox_step(outs, std::move(inbox_asked));
  if (core->moved_changed.exchange(false)) {
    const int64_t now = core->now();
    auto rows = core->moved.with([&](const moved::Book& book) { return book.rows(now); });
    if (rows != room.facts.moved) {
      room.facts.moved = std::move(rows);
      add(outs, room.restate());
    }
  }
  if (clock->now() - cap_check >= 60s) {
    host_moved::cap(*core, std::chrono::duration_cast<std::chrono::seconds>(clock->now() - cap_check).count());
    cap_check = clock->now();
  }
  for (const auto& notice : std::exchange(*core->notices.lock(), {})) add(outs, room.notice_phones(notice));
  projects_step(outs);
  if (auto tasks = core->reply(std::move(tasks_asked)); tasks && tasks != last_tasks) {
    add(outs, room.tell_macs("tasks", *tasks));
    last_tasks = std::move(*tasks);
  }
  if (auto now_in = core->sign_in_now(); now_in != last_sign_in) {
    last_sign_in = now_in;
    room.facts.sign_in = now_in;
    if (!(now_in && text_at(*now_in, "state") == "checking")) core->refresh_agents();
    room.facts.agents = core->agents();
    add(outs, room.restate());
    add(outs, room.tell_macs("sign_in", now_in.value_or(Json(nullptr))));
  }
  receive(outs);
  collect(outs);
  for (auto& [kind, value] : std::exchange(*core->events.lock(), {})) {
    if (kind == "transfer" && text_at(value, "phase") == "done") projects_check.reset();
    add(outs, room.tell_macs(kind, value));
  }
  auto backs = std::exchange(*core->backs.lock(), {});
  for (const auto& name : backs) room.back_done(name);
  if (!backs.empty()) projects_check.reset();
  send(outs);
  if (!room.identity.opened) {
    if (socket) socket->close();
    socket.reset();
    reason = "rekey";
  }
  if (room.dirty) save_identity();
  close_retired();
  if (!idle_step()) return Next::end;
  return stop->load() ? Next::end : Next::go_on;
}

void Loop::shut_down() {
  (void)resume::Resume::save(resume, core->data / "resume.json");
  if (room.dirty) (void)room.identity.save(core->data / "host.json");
  if (socket) socket->close();
  socket.reset();
  if (local) end_local(*core, *local);
}

void end_local(HostCore& core, process::Child& local) {
  if (local.pid <= 0) return;
  (void)core.local("terminals.stop", Json::object());
  local.in.reset();
  int status = 0;
  waitpid(local.pid, &status, 0);
  local.pid = 0;
}

}  // namespace cloud::host
