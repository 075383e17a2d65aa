/*
 * Turns the talk book's records into JSON and back. The value overloads build on one another, from
 * an agent up to the whole book, and keep the keys in the order written here. The file texts print
 * those values directly, while to_json passes them through sorted for replies. Reading goes
 * another way, through the json_record descriptions in records.h, so a member added to a record
 * must be added in both places under the same key.
 */
#include "talk/records.h"

#include "base/json/write.h"

namespace talk {
namespace {

using Ordered = nlohmann::ordered_json;

// An empty optional is written as null, so its key stays in the record.
template <class T>
Ordered or_null(const std::optional<T>& value) {
  return json::or_null<Ordered>(value);
}

// A reason needs its own helper because it is written as its word, not as a number.
Ordered word_or_null(const std::optional<Reason>& reason) {
  return reason ? Ordered(json::word(*reason)) : Ordered(nullptr);
}

template <class T>
Ordered array_of(const std::vector<T>& items) {
  // Starts as an array because a default JSON value is null: an empty list must come out as [].
  Ordered out = Ordered::array();
  for (const auto& item : items) out.push_back(value(item));
  return out;
}

}  // namespace

// nlohmann::json keeps object keys in sorted order, so rebuilding the tree in that type is what
// sorts it, at each depth. Arrays keep their order.
nlohmann::json sorted(const Ordered& v) {
  switch (v.type()) {
    case Ordered::value_t::object: {
      nlohmann::json out = nlohmann::json::object();
      for (const auto& [key, item] : v.items()) out[key] = sorted(item);
      return out;
    }
    case Ordered::value_t::array: {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& item : v) out.push_back(sorted(item));
      return out;
    }
    case Ordered::value_t::string:
      return v.get<std::string>();
    case Ordered::value_t::boolean:
      return v.get<bool>();
    // Signed and unsigned numbers are kept apart, so an id above the signed 64-bit maximum isn't
    // turned negative.
    case Ordered::value_t::number_unsigned:
      return v.get<std::uint64_t>();
    case Ordered::value_t::number_integer:
      return v.get<std::int64_t>();
    case Ordered::value_t::number_float:
      return v.get<double>();
    // Null arrives here and stays null.
    default:
      return nullptr;
  }
}

// nlohmann reads a braced list of pairs that each start with a string as an object, not as an
// array.
Ordered value(const AgentRef& agent) { return {{"name", agent.name}, {"project", or_null(agent.project)}}; }

Ordered value(const Message& m) {
  Ordered out = {{"id", m.id},
                 {"thread", m.thread},
                 {"from", value(m.from)},
                 {"to", value(m.to)},
                 {"kind", json::word(m.kind)},
                 {"text", m.text},
                 {"at", m.at},
                 {"status", json::word(m.status)},
                 {"reason", word_or_null(m.reason)},
                 {"edited", m.edited},
                 {"by_user", m.by_user},
                 {"written_by_user", m.written_by_user},
                 {"auto", m.auto_},
                 {"answer_only", m.answer_only},
                 {"delivered_at", or_null(m.delivered_at)},
                 {"told", m.told}};
  // Unlike reason and delivered_at, which become null, this key is left out when unset. It is
  // added between the two parts to hold its place before claimed_approval, so a message has 18
  // keys when approved is set and 17 otherwise.
  if (m.approved) out["approved"] = {{"at", m.approved->at}, {"by", m.approved->by}};
  out["claimed_approval"] = m.claimed_approval;
  return out;
}

Ordered value(const Thread& t) {
  return {{"id", t.id},
          {"asker", value(t.asker)},
          {"asked", value(t.asked)},
          {"started", t.started},
          {"turns", t.turns},
          {"paused", t.paused},
          {"stopped", t.stopped},
          {"question", t.question},
          {"changes", or_null(t.changes)},
          {"told_changes", t.told_changes},
          {"dismissed", t.dismissed}};
}

Ordered value(const Note& n) { return {{"topic", n.topic}, {"from", n.from}, {"text", n.text}, {"at", n.at}}; }

Ordered value(const Pair& p) { return {{"from", value(p.from)}, {"to", value(p.to)}}; }

Ordered value(const Watch& w) { return {{"thread", w.thread}, {"agent", w.agent}, {"since", w.since}}; }

// The counters are saved beside the lists, as they can't be worked out from them once threads have
// been cleared.
Ordered value(const Book& b) {
  return {{"threads", array_of(b.threads)},
          {"messages", array_of(b.messages)},
          {"next_thread", b.next_thread},
          {"next_message", b.next_message},
          {"watching", array_of(b.watching)}};
}

// nlohmann finds these by argument type, so assigning a record to a nlohmann::json gives the
// sorted form.
void to_json(nlohmann::json& out, const Message& message) { out = sorted(value(message)); }
void to_json(nlohmann::json& out, const Thread& thread) { out = sorted(value(thread)); }
void to_json(nlohmann::json& out, const Note& note) { out = sorted(value(note)); }
void to_json(nlohmann::json& out, const Pair& pair) { out = sorted(value(pair)); }

std::string book_text(const Book& book) { return json::pretty(value(book)); }
std::string notes_text(const std::vector<Note>& notes) { return json::pretty(array_of(notes)); }
std::string allowed_text(const std::vector<Pair>& pairs) { return json::pretty(array_of(pairs)); }

std::expected<Book, std::string> book_from(std::string_view text) { return json::read<Book>(text); }
std::expected<std::vector<Note>, std::string> notes_from(std::string_view text) {
  return json::read<std::vector<Note>>(text);
}
std::expected<std::vector<Pair>, std::string> allowed_from(std::string_view text) {
  return json::read<std::vector<Pair>>(text);
}

}  // namespace talk
