/*
 * Turns a Manifest into JSON text and back. Writing goes through the to_json overloads, with
 * `or_null` for optional values; reading parses, insists on an object and decodes by the
 * json_record tables in the header. The two directions are separate, so a new field has to be
 * added to both.
 */
#include "transfer/archive/manifest.h"

#include "base/json/read.h"
#include "base/json/write.h"

namespace transfer::archive {

namespace {

// Declared ahead of `or_null` because its call to to_json can't find them later: lookup by
// argument type doesn't reach into an unnamed namespace, nor from std::string to this one.
nlohmann::ordered_json to_json(const std::string& text);
nlohmann::ordered_json to_json(const TaskRef& task);
nlohmann::ordered_json to_json(const Handoff& handoff);
nlohmann::ordered_json to_json(const ChangesRef& changes);

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  if (!value) return nullptr;
  return to_json(*value);
}

nlohmann::ordered_json to_json(const std::string& text) { return text; }

nlohmann::ordered_json to_json(const TaskRef& task) {
  nlohmann::ordered_json out;
  out["id"] = or_null(task.id);
  out["title"] = or_null(task.title);
  out["agent"] = or_null(task.agent);
  return out;
}

nlohmann::ordered_json to_json(const Handoff& handoff) {
  nlohmann::ordered_json out;
  out["kind"] = handoff.kind;
  out["title"] = handoff.title;
  out["request"] = handoff.request;
  out["summary"] = handoff.summary;
  return out;
}

nlohmann::ordered_json to_json(const ChangesRef& changes) {
  nlohmann::ordered_json out;
  out["slot"] = changes.slot;
  out["n"] = changes.n;
  out["made_at"] = changes.made_at;
  return out;
}

}  // namespace

nlohmann::ordered_json to_json(Kind kind) { return json::word(kind); }

nlohmann::ordered_json to_json(const Base& base) {
  nlohmann::ordered_json out;
  out["commit"] = base.commit;
  // Both arms have to be ordered_json; the default-constructed one is null.
  out["branch"] = base.branch ? nlohmann::ordered_json(*base.branch) : nlohmann::ordered_json();
  return out;
}

nlohmann::ordered_json to_json(const Origin& origin) {
  nlohmann::ordered_json out;
  out["mac_name"] = origin.mac_name;
  out["path"] = origin.path;
  return out;
}

// ordered_json keeps insertion order, so the order of these assignments is the order of the
// written keys.
nlohmann::ordered_json to_json(const Manifest& m) {
  nlohmann::ordered_json out;
  out["v"] = m.v;
  out["kind"] = to_json(m.kind);
  out["project"] = m.project;
  out["origin"] = or_null(m.origin);
  out["base"] = or_null(m.base);
  out["sent"] = or_null(m.sent);
  out["made_at"] = m.made_at;
  out["files"] = m.files;
  out["bytes"] = m.bytes;
  out["skipped"] = m.skipped;
  out["handoff"] = or_null(m.handoff);
  // From here on an absent value leaves its key out, while an absent origin, base, sent or handoff
  // above is written as null: with neither base nor mode set, the text has "base": null and no
  // "mode" key.
  if (m.task) out["task"] = to_json(*m.task);
  if (m.branch) out["branch"] = *m.branch;
  if (m.recap) out["recap"] = *m.recap;
  if (m.subdir) out["subdir"] = *m.subdir;
  if (m.changes) out["changes"] = to_json(*m.changes);
  if (m.mode) out["mode"] = *m.mode;
  return out;
}

std::string written(const Manifest& manifest) { return json::pretty(to_json(manifest)); }

std::expected<Manifest, std::string> parse_manifest(std::string_view text) {
  auto value = json::parse(text, json::Duplicates::refuse);
  if (!value) return std::unexpected(value.error());
  // Valid JSON that isn't an object, such as an array or a number, fails here before any field is
  // decoded.
  if (!value->is_object()) return std::unexpected(json::invalid_type(*value, "struct Manifest"));
  return json::decode<Manifest>(*value);
}

}  // namespace transfer::archive
