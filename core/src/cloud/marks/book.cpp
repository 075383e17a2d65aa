/*
 * Turns the marks book into JSON text and back. Writing goes through ordered objects built by
 * hand, so keys keep a fixed place and absent values stand as null. Reading goes through the
 * record tables, which tell the keys that must be there from those that may be missing. `load`
 * hands `parse` to the state-file helper, and `save` writes what `text` gives. A new field
 * therefore has to go into the struct, its table and its writer, or it is lost between a save and
 * the next load.
 */
#include "cloud/marks/book.h"

#include <fmt/format.h>

#include "base/json/read.h"
#include "base/json/state_file.h"
#include "base/json/write.h"
#include "cloud/store/store.h"

namespace cloud::marks {

using Ordered = nlohmann::ordered_json;

namespace {

// Goes through text to get from one JSON type to the other. Plain Json sorts its keys, so the copy
// has them in alphabetical order, "code" before "message".
Ordered ordered(const Json& value) { return Ordered::parse(value.dump()); }

// The base as the file keeps it: a git base has no files.
Ordered to_ordered(const SendBase& base) {
  auto out = transfer::changes::to_json(base);
  if (base.kind == transfer::archive::Kind::git) out["files"] = nullptr;
  return out;
}

Ordered to_ordered(const SentRef& s) {
  Ordered out;
  out["job"] = s.job;
  out["at"] = s.at;
  out["commit"] = json::or_null<Ordered>(s.commit);
  return out;
}

Ordered to_ordered(const Changes& c) {
  Ordered out;
  out["n"] = c.n;
  out["at"] = c.at;
  out["size"] = c.size;
  // `error` is JSON already and may be null itself, so it is converted rather than passed through
  // `or_null`.
  out["error"] = ordered(c.error);
  out["fingerprint"] = json::or_null<Ordered>(c.fingerprint);
  return out;
}

Ordered to_ordered(const Held& h) {
  Ordered out;
  out["at"] = h.at;
  out["reason"] = h.reason;
  return out;
}

Ordered to_ordered(const AwayRef& a) {
  Ordered out;
  out["away_id"] = a.away_id;
  out["at"] = a.at;
  out["reason"] = a.reason;
  return out;
}

// The record's type picks the `to_ordered` overload. An empty optional becomes null, which keeps
// its key in the file.
template <class T>
Ordered record_or_null(const std::optional<T>& value) {
  return value ? to_ordered(*value) : Ordered(nullptr);
}

// The base read as it was written; none for a value that isn't one.
std::optional<SendBase> base_of(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return transfer::changes::parse_base(value.dump());
}

// The table's converter for `base`. A malformed base comes out as none, just like an absent one,
// so the decode goes on; `parse` looks at the raw value again to tell the two apart.
std::optional<SendBase> keep_base(Json value) { return base_of(value); }

}  // namespace

// The pointer parameter is unnamed and unread; its type alone picks the table.
inline auto json_record(const SentRef*) {
  return json::record("SentRef", json::required("job", &SentRef::job), json::required("at", &SentRef::at),
                      json::field("commit", &SentRef::commit));
}
inline auto json_record(const Changes*) {
  return json::record("Changes", json::required("n", &Changes::n), json::required("at", &Changes::at),
                      json::required("size", &Changes::size), json::field("error", &Changes::error),
                      json::field("fingerprint", &Changes::fingerprint));
}
inline auto json_record(const Held*) {
  return json::record("Held", json::required("at", &Held::at), json::required("reason", &Held::reason));
}
inline auto json_record(const AwayRef*) {
  return json::record("AwayRef", json::required("away_id", &AwayRef::away_id), json::required("at", &AwayRef::at),
                      json::required("reason", &AwayRef::reason));
}
// Keys listed with `field` may be missing and leave the member at its default, such as 0 for
// `looked_at`.
inline auto json_record(const Mark*) {
  return json::record("Mark", json::required("mark_id", &Mark::mark_id), json::required("target", &Mark::target),
                      json::field("pane_id", &Mark::pane_id), json::required("kind", &Mark::kind),
                      json::required("folder", &Mark::folder), json::field("subdir", &Mark::subdir),
                      json::required("slot", &Mark::slot), json::field("project", &Mark::project),
                      json::required("state", &Mark::state), json::required("marked_at", &Mark::marked_at),
                      json::field("error", &Mark::error), json::field("sent", &Mark::sent),
                      json::field<Json>("base", &Mark::base, keep_base), json::field("changes", &Mark::changes),
                      json::field("held", &Mark::held), json::field("away", &Mark::away),
                      json::field("worked_at", &Mark::worked_at), json::field("looked_at", &Mark::looked_at),
                      json::field("gone_since", &Mark::gone_since), json::field("back_job", &Mark::back_job));
}
inline auto json_record(const Notice*) {
  return json::record("Notice", json::required("id", &Notice::id), json::required("kind", &Notice::kind),
                      json::field("mark_id", &Notice::mark_id), json::field("name", &Notice::name),
                      json::required("at", &Notice::at), json::field("why", &Notice::why),
                      json::required("message", &Notice::message));
}
// No key is required here, so the text "{}" is a valid book without marks.
inline auto json_record(const Book*) {
  return json::record("Book", json::field("v", &Book::v), json::field("marks", &Book::marks),
                      json::field("notices", &Book::notices), json::field("settled", &Book::settled));
}

Ordered Mark::to_json() const {
  Ordered out;
  out["mark_id"] = mark_id;
  out["target"] = target;
  out["pane_id"] = json::or_null<Ordered>(pane_id);
  out["kind"] = kind;
  out["folder"] = folder;
  out["subdir"] = json::or_null<Ordered>(subdir);
  out["slot"] = slot;
  out["project"] = json::or_null<Ordered>(project);
  out["state"] = json::word(state);
  out["marked_at"] = marked_at;
  out["error"] = ordered(error);
  out["sent"] = record_or_null(sent);
  out["base"] = record_or_null(base);
  out["changes"] = record_or_null(changes);
  out["held"] = record_or_null(held);
  out["away"] = record_or_null(away);
  out["worked_at"] = json::or_null<Ordered>(worked_at);
  out["looked_at"] = looked_at;
  out["gone_since"] = json::or_null<Ordered>(gone_since);
  out["back_job"] = json::or_null<Ordered>(back_job);
  return out;
}

// Cuts keys from a plain copy of the file's record, which leaves the mark itself as it is. A key
// added to `to_json` reaches the app unless it is listed here too.
Json Mark::shown() const {
  auto out = Json::parse(to_json().dump());
  for (const char* key : {"base", "worked_at", "looked_at", "gone_since", "back_job"}) out.erase(key);
  // `changes` may be null, and erasing a key from a JSON value that isn't an object throws.
  if (out["changes"].is_object()) out["changes"].erase("fingerprint");
  return out;
}

Json Mark::on_entry() const {
  return {{"mark_id", mark_id},
          {"state", json::word(state)},
          {"held", held ? Json::parse(to_ordered(*held).dump()) : Json(nullptr)},
          {"away", away ? Json::parse(to_ordered(*away).dump()) : Json(nullptr)}};
}

Ordered Notice::to_json() const {
  Ordered out;
  out["id"] = id;
  out["kind"] = kind;
  out["mark_id"] = json::or_null<Ordered>(mark_id);
  out["name"] = json::or_null<Ordered>(name);
  out["at"] = at;
  out["why"] = json::or_null<Ordered>(why);
  out["message"] = message;
  return out;
}

// Stops at the first thing that is wrong. The raw value is kept beside the decoded book because
// decoding loses two facts needed afterwards: whether a missing base was malformed or absent, and
// whether "v" was there at all.
std::expected<Book, std::string> parse(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) return std::unexpected(json::invalid_type(*value, "a map"));
  auto book = json::decode<Book>(*value, json::Rules{.other_shapes = false});
  if (!book) return std::unexpected(book.error().description());
  // The bases were read leniently by the table; one that isn't a base refuses the book.
  for (size_t i = 0; i < book->marks.size(); ++i) {
    // The index fits both sides, as the decoded marks stand in the order of the array. A bad base
    // in the second mark gives "marks[1].base isn't a send base".
    const auto& mark = (*value)["marks"][i];
    if (auto base = mark.find("base"); base != mark.end() && !base->is_null() && !base_of(*base))
      return std::unexpected(fmt::format("marks[{}].base isn't a send base", i));
  }
  // A book without its version predates versions.
  if (!value->contains("v")) book->v = 0;
  return std::move(*book);
}

Book Book::load(const std::filesystem::path& path) {
  return json::load_state<Book>(path, "cloud marks", parse).value_or(Book{});
}

std::string Book::text() const {
  Ordered out;
  out["v"] = v;
  // Set up as an array before the loop, so a book without marks writes [] and not null.
  out["marks"] = Ordered::array();
  for (const auto& m : marks) out["marks"].push_back(m.to_json());
  out["notices"] = Ordered::array();
  for (const auto& n : notices) out["notices"].push_back(n.to_json());
  out["settled"] = settled;
  return json::pretty(out);
}

std::expected<void, std::error_code> Book::save(const std::filesystem::path& path) const {
  return store::write_private(path, text());
}

}  // namespace cloud::marks
