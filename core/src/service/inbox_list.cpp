#include "service/inbox_list.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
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

// What the clock moves is written at each listing, the rest kept; in key
// order. The description always has all three.
constexpr std::string_view kTimedKeys[] = {"quiet_since", "stuck", "waited_ms"};

// The pieces between the timed members, with "allowed" or without.
std::array<std::string, 4> pieces_of(const nlohmann::json& object, bool allowed) {
  std::array<std::string, 4> pieces;
  std::size_t at = 0;  // the piece being written: the timed members so far
  char separator = '{';
  for (const auto& [key, value] : object.items()) {
    if (key == "allowed" && !allowed) continue;
    auto& piece = pieces[at];
    piece += separator;
    separator = ',';
    // The keys are the description's own words, which need no escapes.
    piece += '"';
    piece += key;
    piece += "\":";
    if (const auto timed = std::ranges::find(kTimedKeys, key); timed != std::end(kTimedKeys))
      at = static_cast<std::size_t>(timed - std::begin(kTimedKeys)) + 1;
    else
      piece += json::wire(value);
  }
  pieces[at] += '}';
  return pieces;
}

parts::WireEntry wire_entry(const nlohmann::json& object) {
  parts::WireEntry made{.pieces = pieces_of(object, true)};
  if (object.contains("allowed")) made.head_unallowed = pieces_of(object, false)[0];
  return made;
}

// A timed value, most often null or a count of ms, without the writer's
// set-up for those.
void append(std::string& out, const nlohmann::json& value) {
  if (value.is_null())
    out += "null";
  else if (value.is_number_unsigned())
    out += std::to_string(value.get<std::uint64_t>());
  else
    out += json::wire(value);
}

void write_entry(std::string& out, const parts::WireEntry& kept, const describing::Timed& at) {
  out += at.allowed_gone && kept.head_unallowed ? *kept.head_unallowed : kept.pieces[0];
  append(out, at.quiet_since);
  out += kept.pieces[1];
  append(out, at.stuck);
  out += kept.pieces[2];
  out += std::to_string(at.waited_ms);
  out += kept.pieces[3];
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
  // The newest, which the one before may have made them from.
  found = service.kept().found();
  if (kept = service.kept().settled(); current(kept)) return kept;
  auto made = std::make_shared<parts::Settled>();
  made->facts.reserve(listing->entries.size());
  made->entries.reserve(listing->entries.size());
  // An agent whose entry, facts and waiting message stayed as they were
  // keeps its encoding: only what changed is described again.
  std::map<parts::PaneKey, std::size_t> before;
  if (kept)
    for (std::size_t i = 0; i < kept->listing->entries.size(); ++i)
      before.emplace(parts::PaneKey(kept->listing->entries[i].origin, kept->listing->entries[i].pane_id), i);
  const auto unchanged = [&](const inbox::Entry& entry,
                             const parts::Facts& facts) -> const std::shared_ptr<const parts::WireEntry>* {
    const auto was = before.find(parts::PaneKey(entry.origin, entry.pane_id));
    if (was == before.end()) return nullptr;
    const std::size_t i = was->second;
    const bool same = *kept->facts[i] == facts &&
                      kept->talk_senders.contains(entry.target) == senders.contains(entry.target) &&
                      describing::same_but_waited(kept->listing->entries[i], entry);
    return same ? &kept->entries[i] : nullptr;
  };
  for (const inbox::Entry& entry : listing->entries) {
    const parts::Facts& facts = parts::facts_of(*found, entry);
    made->facts.push_back(&facts);
    if (const auto* encoded = unchanged(entry, facts)) {
      made->entries.push_back(*encoded);
    } else if (!entry.needs_you() && senders.contains(entry.target)) {
      // Copied only for the few agents whose message waits on the person.
      parts::Facts waits = facts;
      waits.talk_waits = true;
      made->entries.push_back(std::make_shared<const parts::WireEntry>(wire_entry(describing::settled(entry, waits))));
    } else {
      made->entries.push_back(std::make_shared<const parts::WireEntry>(wire_entry(describing::settled(entry, facts))));
    }
  }
  for (const auto& entry : made->entries)
    for (const auto& piece : entry->pieces) made->bytes += piece.size() + 16;  // the timed values, mostly short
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
  text.reserve(settled->bytes);
  const auto clock = describing::now_of(service);
  for (std::size_t i = 0; i < listing->entries.size(); ++i) {
    if (i > 0) text += ',';
    write_entry(text, *settled->entries[i],
                describing::timed(clock, listing->entries[i], waited[i], *settled->facts[i]));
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

Outcome watch(Parts&, const WatchParams& p) { return nlohmann::json{{"watching", p.target}, {"instead_of", nullptr}}; }

}  // namespace

std::span<const Method> inbox_list_methods() {
  static const Method rows[] = {
      {"inbox.list", inbox_list, inbox_list_wire},
      {"inbox.watch", decoded<WatchParams, watch>},
  };
  return rows;
}

}  // namespace service
