#include "service/inbox_list.h"

#include <set>

#include "alert/alert.h"
#include "describing/describing.h"
#include "describing/described.h"

namespace service {
namespace {

nlohmann::json home(const env::Env& env) {
  auto home = env.get("HOME");
  return home ? nlohmann::json(*home) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json inbox_list(Parts& service, const nlohmann::json& params) {
  if (params.is_object() && params.value("app_notifies", nlohmann::json()) == true) alert::app_posts();

  // The inbox's listing is made once per change: the lock is held to take it.
  auto [listing, waited] = service.inbox().with([](inbox::Inbox& in) {
    auto shown = in.listing();
    auto times = in.waited(*shown);
    return std::pair(std::move(shown), std::move(times));
  });
  const auto now = wall_seconds(service);
  struct Talking {
    std::set<std::string, std::less<>> senders;
    nlohmann::json waiting, changes, threads;
  };
  Talking talking = service.talk().with([&](talk::Talk& t) {
    Talking out;
    const auto held = t.waiting();
    for (const auto& m : held) out.senders.insert(m.from.name);
    out.waiting = held;
    out.changes = nlohmann::json::array();
    for (const auto& thread : t.untold_changes())
      out.changes.push_back({{"thread", thread.id},
                             {"line", t.line(thread)},
                             {"changes", thread.changes ? nlohmann::json(*thread.changes) : nlohmann::json(nullptr)}});
    out.threads = t.active(now);
    return out;
  });
  // An agent with a message waiting for approval counts once, question or not.
  std::size_t waiting = listing->waiting;
  for (const auto& entry : listing->entries)
    if (!entry.needs_you() && talking.senders.contains(entry.target)) ++waiting;

  const auto found = describing::kept_found(service);
  nlohmann::json entries = nlohmann::json::array();
  entries.get_ref<nlohmann::json::array_t&>().reserve(listing->entries.size());
  for (std::size_t i = 0; i < listing->entries.size(); ++i) {
    const inbox::Entry& entry = listing->entries[i];
    const parts::Facts& kept = parts::facts_of(*found, entry);
    // Copied only for the few agents whose message waits on the person.
    if (!entry.needs_you() && talking.senders.contains(entry.target)) {
      parts::Facts facts = kept;
      facts.talk_waits = true;
      entries.push_back(describing::described(service, entry, waited[i], facts));
    } else {
      entries.push_back(describing::described(service, entry, waited[i], kept));
    }
  }

  nlohmann::json launches = service.launches().with([](vorn::Launches& l) { return nlohmann::json(l); });
  nlohmann::json moves = service.moves().with([](vorn::Moves& m) { return nlohmann::json(m); });
  nlohmann::json setup = vorn::status(service.setup());

  // A single waiting read is answered as usual, not offered as a batch.
  nlohmann::json reads = listing->reads.size() < 2 ? nlohmann::json::array() : nlohmann::json(listing->reads);
  const std::size_t talk_waiting = talking.waiting.size();

  return {{"entries", std::move(entries)},
          {"waiting", waiting},
          {"launches", std::move(launches)},
          {"moves", std::move(moves)},
          {"setup", std::move(setup)},
          {"talk_waiting", talk_waiting},
          {"talk_changes", std::move(talking.changes)},
          {"talk", {{"waiting", std::move(talking.waiting)}, {"threads", std::move(talking.threads)}}},
          {"home", home(service.env())},
          {"overlaps", found->overlaps},
          {"reads", std::move(reads)}};
}

namespace {

Outcome inbox_list(const Call& call) { return service::inbox_list(call.service, call.params); }

Outcome watch(Parts&, const WatchParams& p) {
  return nlohmann::json{{"watching", p.target}, {"instead_of", nullptr}};
}

}  // namespace

std::span<const Method> inbox_list_methods() {
  static const Method rows[] = {
      {"inbox.list", inbox_list},
      {"inbox.watch", decoded<WatchParams, watch>},
  };
  return rows;
}

}  // namespace service
