// The keeper's thread and the app's operations: reads of the hands and the
// cloud side and every blocking call are made here, with the keeper lock
// let go; the lock is taken only to decide and to record.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>

#include "cloud/marks/marks.h"
#include "cloud/wire/wire.h"
#include "settings/settings.h"
#include "threads/threads.h"

namespace cloud::marks {

namespace {

constexpr auto kPassEvery = std::chrono::seconds(2);

Json empty_inbox() { return {{"entries", Json::array()}}; }

// Makes the calls; `cloud` is needed only for ops.
void act_on(Hands& hands, CloudSide* cloud, const std::vector<Act>& acts, locks::Named<Keeper>& keeper,
            clocks::Clock& clock) {
  for (const auto& a : acts) {
    if (const auto* stop = std::get_if<act::Interrupt>(&a)) {
      auto stopped = hands.interrupt(stop->target);
      if (!stopped && stop->tell)
        fmt::print(stderr, "cloud marks: {} wasn't stopped ({})\n", stop->target, stopped.error().message);
    } else if (const auto* type = std::get_if<act::Type>(&a)) {
      (void)hands.type_words(type->target, type->text);
    } else if (const auto* op = std::get_if<act::Op>(&a); op && cloud) {
      bool went = cloud->op(op->frame);
      if (went && op->watch) keeper.lock()->watch_went(*op->watch, op->hellos, wire::now(clock));
    }
  }
}

}  // namespace

HandsCell HANDS;

std::shared_ptr<Hands> HandsCell::get() const {
  std::lock_guard hold(mutex_);
  return hands_;
}

bool HandsCell::set(std::shared_ptr<Hands> hands) {
  std::lock_guard hold(mutex_);
  if (hands_) return false;
  hands_ = std::move(hands);
  return true;
}

locks::Named<Keeper>& keeper() {
  static locks::Named<Keeper> one("keeper lock", settings::path().parent_path() / "cloud-marks.json");
  return one;
}

void start(std::shared_ptr<Hands> hands, std::shared_ptr<CloudSide> cloud, clocks::Clock& clock) {
  if (!HANDS.set(hands)) return;
  threads::spawn([hands = std::move(hands), cloud = std::move(cloud), &clock] {
    auto& one = keeper();
    for (;;) {
      clock.sleep(kPassEvery);
      if (!cloud->paired() && one.with([](Keeper& k) { return k.book.marks.empty(); })) continue;
      pass(*hands, *cloud, one, clock);
    }
  });
}

void pass(Hands& hands, CloudSide& cloud, locks::Named<Keeper>& keeper, clocks::Clock& clock) {
  auto watched = keeper.with([](Keeper& k) { return k.watched(); });
  Look look;
  look.inbox = hands.inbox();
  look.paired = cloud.paired();
  look.connected = cloud.connected();
  look.device_id = cloud.device_id();
  look.hours = cloud.hours();
  look.aways = cloud.recent_aways();
  look.hellos = cloud.hellos();
  look.mac_name = cloud.mac_name();
  for (const auto& job : watched)
    if (auto progress = cloud.transfer(job)) look.transfers.emplace(job, std::move(*progress));
  auto decided = keeper.lock()->tick(look, wire::now(clock));
  act_on(hands, &cloud, decided.acts, keeper, clock);
  run_jobs(cloud, std::move(decided.jobs), keeper, clock);
}

void carry_out(Hands& hands, CloudSide& cloud, const std::vector<Act>& acts, locks::Named<Keeper>& keeper,
               clocks::Clock& clock) {
  act_on(hands, &cloud, acts, keeper, clock);
}

void run_jobs(CloudSide& cloud, std::vector<Job> jobs, locks::Named<Keeper>& keeper, clocks::Clock& clock) {
  for (auto& j : jobs) {
    if (const auto* send = std::get_if<job::Send>(&j)) {
      auto taken = transfer::changes::fingerprint(send->folder);
      std::optional<std::string> fingerprint = taken ? std::optional<std::string>(*taken) : std::nullopt;
      auto sent = cloud.send(send->folder);
      keeper.lock()->sending(send->mark_id, sent, fingerprint, wire::now(clock));
    } else if (const auto* changes = std::get_if<ChangesJob>(&j)) {
      auto made = cloud.changes(*changes);
      keeper.lock()->changes_done(*changes, made, wire::now(clock));
    } else if (const auto* plan = std::get_if<job::Plan>(&j)) {
      auto stored = cloud.plan(plan->plan);
      keeper.lock()->plan_done(stored, wire::now(clock));
    } else if (const auto* unslot = std::get_if<job::Unslot>(&j)) {
      (void)cloud.unslot(unslot->slot);
    }
  }
}

std::expected<Marked, CallError> mark(Hands& hands, const std::string& target, bool on, locks::Named<Keeper>& keeper,
                                      clocks::Clock& clock) {
  auto inbox = hands.inbox().value_or(empty_inbox());
  std::optional<Place> place;
  if (on) {
    bool kept = keeper.with([&](Keeper& k) {
      const auto* m = k.find(target);
      return m && m->state != State::failed;
    });
    const auto* entry = entry_of(inbox, target);
    Json cwd = entry ? entry->value("cwd", Json()) : Json();
    // Reading the folder can take a while; it is done before the lock is taken.
    if (!kept && cwd.is_string() && !cwd.get_ref<const std::string&>().empty())
      place = place_of(cwd.get<std::string>());
  }
  return keeper.lock()->mark(inbox, target, on, wire::now(clock), place);
}

std::vector<std::string> hold(Hands& hands, const std::vector<std::string>& ids, std::string_view reason,
                              locks::Named<Keeper>& keeper, clocks::Clock& clock) {
  std::vector<Act> acts;
  auto held = keeper.lock()->hold(ids, reason, wire::now(clock), acts);
  act_on(hands, nullptr, acts, keeper, clock);
  return held;
}

Json goodbye(Hands& hands, CloudSide& cloud, std::string_view reason, locks::Named<Keeper>& keeper,
             clocks::Clock& clock) {
  auto inbox = hands.inbox().value_or(empty_inbox());
  auto hours = cloud.hours();
  bool connected = cloud.connected();
  auto device_id = cloud.device_id();
  auto mac_name = cloud.mac_name();
  // The pass spaces its plans, and the cloud machine takes the agents by the
  // plan it has when the relay tells it: a plan behind the marks (one just
  // ready, say) is made while they are ready and stored first.
  std::optional<Json> plan;
  const bool leaving = keeper.with([&](Keeper& k) {
    if (k.stays(inbox, hours, connected)) return false;
    if (device_id && !k.plan_current(inbox)) plan = k.plan(inbox, *device_id, mac_name, wire::now(clock));
    return true;
  });
  bool went = false;
  if (leaving) {
    if (plan) {
      auto stored = cloud.plan(*plan);
      keeper.lock()->plan_done(stored, wire::now(clock));
    }
    // Told before the hold: the first pass after it turns the relay's watch
    // off, and the relay takes no goodbye from a Mac it doesn't watch.
    went = cloud.op({{"op", "goodbye"}, {"reason", reason}});
  }
  auto leave = keeper.lock()->goodbye(inbox, hours, connected, wire::now(clock));
  if (leave.why) return {{"sent", false}, {"held", Json::array()}, {"why", *leave.why}};
  act_on(hands, &cloud, leave.acts, keeper, clock);
  return {{"sent", went}, {"held", leave.held}, {"why", went ? Json(nullptr) : Json("offline")}};
}

Status status(CloudSide& cloud, locks::Named<Keeper>& keeper) {
  auto hours = cloud.hours();
  auto aways = cloud.recent_aways();
  auto device_id = cloud.device_id();
  return keeper.lock()->status(hours, aways, device_id);
}

}  // namespace cloud::marks
