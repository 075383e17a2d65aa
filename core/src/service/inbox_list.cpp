#include "service/inbox_list.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string_view>

#include "alert/alert.h"
#include "base/json/write.h"
#include "describing/describing.h"
#include "describing/described.h"

namespace service {
namespace {

nlohmann::json home(const env::Env& env) {
  auto home = env.get("HOME");
  return home ? nlohmann::json(*home) : nlohmann::json(nullptr);
}

// What the clock moves is written at each listing, the rest kept.
constexpr std::string_view kTimedKeys[] = {"quiet_since", "stuck", "waited_ms"};

// The keys are the description's own words, which need no escapes.
parts::WireMembers members_of(const nlohmann::json& object) {
  parts::WireMembers members;
  members.reserve(object.size());
  for (const auto& [key, value] : object.items())
    if (std::ranges::find(kTimedKeys, key) == std::end(kTimedKeys))
      members.emplace_back(key, '"' + key + "\":" + json::wire(value));
  return members;
}

// A timed value, most often null or a count of ms, without the writer's
// set-up for those.
std::string wire(const nlohmann::json& value) {
  if (value.is_null()) return "null";
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  return json::wire(value);
}

// The entry's object: its kept members with the timed ones among them in
// key order (kTimedKeys is in key order).
void write_entry(std::string& out, const parts::WireMembers& kept, const describing::Timed& at) {
  const std::string timed[] = {wire(at.quiet_since), wire(at.stuck), std::to_string(at.waited_ms)};
  std::size_t next = 0;  // the first timed member not yet written
  char separator = '{';
  // The timed members before `key`; all that are left without one.
  const auto write_timed_before = [&](std::optional<std::string_view> key) {
    for (; next < std::size(kTimedKeys) && (!key || kTimedKeys[next] < *key); ++next) {
      out += separator;
      out += '"';
      out += kTimedKeys[next];
      out += "\":";
      out += timed[next];
      separator = ',';
    }
  };
  for (const auto& [key, member] : kept) {
    if (key == "allowed" && at.allowed_gone) continue;
    write_timed_before(key);
    out += separator;
    out += member;
    separator = ',';
  }
  write_timed_before(std::nullopt);
  out += '}';
}

// The entries as far as the clock doesn't move them, made again only when
// the listing, the keeper's findings or the waiting messages' senders changed.
std::shared_ptr<const parts::Settled> settled_entries(Parts& service,
                                                      const std::shared_ptr<const inbox::Listing>& listing,
                                                      std::set<std::string, std::less<>> senders) {
  auto found = describing::kept_found(service);
  const auto current = [&](const std::shared_ptr<const parts::Settled>& kept) {
    return kept && kept->listing == listing && kept->found == found && kept->talk_senders == senders;
  };
  auto kept = service.kept().settled();
  if (current(kept)) return kept;
  auto one_at_a_time = service.kept().settling();
  if (!one_at_a_time.owns_lock()) {
    // Another listing makes them. Until it is done, those of the keeper's
    // findings before serve, as the listing and the messages are the same.
    if (kept && kept->listing == listing && kept->talk_senders == senders) return kept;
    one_at_a_time.lock();
  }
  found = service.kept().found();  // the newest, which the one before may have made them from
  if (kept = service.kept().settled(); current(kept)) return kept;
  auto made = std::make_shared<parts::Settled>();
  made->facts.reserve(listing->entries.size());
  made->entries.reserve(listing->entries.size());
  for (const inbox::Entry& entry : listing->entries) {
    const parts::Facts& facts = parts::facts_of(*found, entry);
    made->facts.push_back(&facts);
    // Copied only for the few agents whose message waits on the person.
    if (!entry.needs_you() && senders.contains(entry.target)) {
      parts::Facts waits = facts;
      waits.talk_waits = true;
      made->entries.push_back(members_of(describing::settled(entry, waits)));
    } else {
      made->entries.push_back(members_of(describing::settled(entry, facts)));
    }
  }
  made->listing = listing;
  made->found = std::move(found);
  made->talk_senders = std::move(senders);
  service.kept().keep_settled(made);
  return made;
}

}  // namespace

std::string inbox_list_wire(Parts& service, const nlohmann::json& params) {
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
    std::vector<talk::Message> waiting;
    nlohmann::json changes, threads;
  };
  Talking talking = service.talk().with([&](talk::Talk& t) {
    Talking out;
    out.waiting = t.waiting();
    for (const auto& m : out.waiting) out.senders.insert(m.from.name);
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
  if (!talking.senders.empty())
    for (const auto& entry : listing->entries)
      if (talking.senders.contains(entry.target) && !entry.needs_you()) ++waiting;

  const auto settled = settled_entries(service, listing, std::move(talking.senders));
  std::string text = "{\"entries\":[";
  for (std::size_t i = 0; i < listing->entries.size(); ++i) {
    if (i > 0) text += ',';
    write_entry(text, settled->entries[i],
                describing::timed(service, listing->entries[i], waited[i], *settled->facts[i]));
  }
  text += ']';

  nlohmann::json launches = service.launches().with([](vorn::Launches& l) { return nlohmann::json(l); });
  nlohmann::json moves = service.moves().with([](vorn::Moves& m) { return nlohmann::json(m); });
  nlohmann::json setup = vorn::status(service.setup());

  // A single waiting read is answered as usual, not offered as a batch.
  nlohmann::json reads = listing->reads.size() < 2 ? nlohmann::json::array() : nlohmann::json(listing->reads);
  const std::size_t talk_waiting = talking.waiting.size();

  // Every other member's key comes after "entries".
  const nlohmann::json rest = {
      {"waiting", waiting},
      {"launches", std::move(launches)},
      {"moves", std::move(moves)},
      {"setup", std::move(setup)},
      {"talk_waiting", talk_waiting},
      {"talk_changes", std::move(talking.changes)},
      {"talk", {{"waiting", std::move(talking.waiting)}, {"threads", std::move(talking.threads)}}},
      {"home", home(service.env())},
      {"overlaps", settled->found->overlaps},
      {"reads", std::move(reads)}};
  text += ',';
  text.append(json::wire(rest), 1);
  return text;
}

nlohmann::json inbox_list(Parts& service, const nlohmann::json& params) {
  return nlohmann::json::parse(inbox_list_wire(service, params));
}

namespace {

Outcome inbox_list(const Call& call) { return service::inbox_list(call.service, call.params); }
std::string inbox_list_wire(const Call& call) { return service::inbox_list_wire(call.service, call.params); }

Outcome watch(Parts&, const WatchParams& p) {
  return nlohmann::json{{"watching", p.target}, {"instead_of", nullptr}};
}

}  // namespace

std::span<const Method> inbox_list_methods() {
  static const Method rows[] = {
      {"inbox.list", inbox_list, inbox_list_wire},
      {"inbox.watch", decoded<WatchParams, watch>},
  };
  return rows;
}

}  // namespace service
