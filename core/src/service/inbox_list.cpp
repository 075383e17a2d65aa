#include "service/inbox_list.h"

#include <set>

#include "alert/alert.h"
#include "describing/describing.h"
#include "service/internal/described.h"

namespace service {
namespace {

nlohmann::json home(const env::Env& env) {
  auto home = env.get("HOME");
  return home ? nlohmann::json(*home) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json inbox_list(Parts& service, const nlohmann::json& params) {
  if (params.is_object() && params.value("app_notifies", nlohmann::json()) == true) alert::app_posts();

  auto [listed, count] =
      service.inbox().with([](inbox::Inbox& in) { return std::pair(in.listed(), in.waiting_count()); });
  auto senders = service.talk().with([](talk::Talk& t) {
    std::set<std::string, std::less<>> names;
    for (const auto& m : t.waiting()) names.insert(m.from.name);
    return names;
  });
  // An agent with a message waiting for approval counts once, question or not.
  std::size_t waiting = count;
  for (const auto& entry : listed)
    if (!entry.needs_you() && senders.contains(entry.target)) ++waiting;

  const auto found = describing::kept_found(service);
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& entry : listed) {
    const Facts& kept = parts::facts_of(*found, entry);
    // Copied only for the few agents whose message waits on the person.
    if (!entry.needs_you() && senders.contains(entry.target)) {
      Facts facts = kept;
      facts.talk_waits = true;
      entries.push_back(described(service, entry, facts));
    } else {
      entries.push_back(described(service, entry, kept));
    }
  }

  nlohmann::json launches = service.launches().with([](vorn::Launches& l) { return nlohmann::json(l); });
  nlohmann::json moves = service.moves().with([](vorn::Moves& m) { return nlohmann::json(m); });
  nlohmann::json setup = vorn::status(service.setup());

  const auto talk_waiting = service.talk().with([](talk::Talk& t) { return t.waiting().size(); });
  nlohmann::json talk_changes = service.talk().with([](talk::Talk& t) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& thread : t.untold_changes())
      out.push_back({{"thread", thread.id},
                     {"line", t.line(thread)},
                     {"changes", thread.changes ? nlohmann::json(*thread.changes) : nlohmann::json(nullptr)}});
    return out;
  });
  nlohmann::json talk_waiting_list = service.talk().with([](talk::Talk& t) { return nlohmann::json(t.waiting()); });
  const auto now = wall_seconds(service);
  nlohmann::json threads = service.talk().with([&](talk::Talk& t) { return t.active(now); });

  auto reads = service.inbox().with([&](inbox::Inbox& in) { return in.reads_waiting(listed); });
  // A single waiting read is answered as usual, not offered as a batch.
  if (reads.size() < 2) reads.clear();

  return {{"entries", std::move(entries)},
          {"waiting", waiting},
          {"launches", std::move(launches)},
          {"moves", std::move(moves)},
          {"setup", std::move(setup)},
          {"talk_waiting", talk_waiting},
          {"talk_changes", std::move(talk_changes)},
          {"talk", {{"waiting", std::move(talk_waiting_list)}, {"threads", std::move(threads)}}},
          {"home", home(service.env())},
          {"overlaps", found->overlaps},
          {"reads", reads}};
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
