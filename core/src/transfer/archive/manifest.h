// The manifest: the first entry "vorn-transfer.json" of every transfer
// archive, saying what it carries, where from and what to do with it.
// Written pretty-printed in the order of the fields below; read strictly
// (a key given twice is refused), ignoring keys it doesn't know.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/decode.h"

namespace transfer::archive {

enum class Kind { git, folder };

struct Origin {
  std::string mac_name;
  std::string path;  // home written "~"
  bool operator==(const Origin&) const = default;
};

struct Base {
  std::string commit;
  std::optional<std::string> branch;  // none on a detached HEAD
  bool operator==(const Base&) const = default;
};

struct TaskRef {
  std::optional<std::string> id, title, agent;
  bool operator==(const TaskRef&) const = default;
};

struct Handoff {
  std::string kind;  // an agent-kind word
  std::string title;
  std::string request;
  std::string summary;
  bool operator==(const Handoff&) const = default;
};

struct ChangesRef {
  std::string slot;
  uint64_t n = 0;
  uint64_t made_at = 0;
  bool operator==(const ChangesRef&) const = default;
};

// Which transfer brought a project (kept by the receiving side).
struct SentRef {
  std::string transfer_id;
  uint64_t made_at = 0;
  bool operator==(const SentRef&) const = default;
};

struct Manifest {
  uint32_t v = 1;
  Kind kind = Kind::folder;
  std::string project;
  std::optional<Origin> origin;
  std::optional<Base> base;
  std::optional<std::string> sent;
  uint64_t made_at = 0;
  uint64_t files = 0;
  uint64_t bytes = 0;
  std::vector<std::string> skipped;
  std::optional<Handoff> handoff;
  std::optional<TaskRef> task;
  std::optional<std::string> branch;
  std::optional<std::string> recap;
  std::optional<std::string> subdir;
  std::optional<ChangesRef> changes;
  // The sent folder's own permission bits (archive::mode_of); none for
  // loose items, whose folder the receiver makes.
  std::optional<uint32_t> mode;
  bool operator==(const Manifest&) const = default;
};

inline constexpr std::string_view manifest_name = "vorn-transfer.json";

nlohmann::ordered_json to_json(Kind kind);
nlohmann::ordered_json to_json(const Origin& origin);
nlohmann::ordered_json to_json(const Base& base);
nlohmann::ordered_json to_json(const Manifest& manifest);
// The written form: pretty-printed, no line feed after the last brace.
std::string written(const Manifest& manifest);
// The read form; the version is checked by the archive reader, not here.
std::expected<Manifest, std::string> parse_manifest(std::string_view text);

inline auto json_enum(const Kind*) { return json::words<Kind>({{"git", Kind::git}, {"folder", Kind::folder}}); }
inline auto json_record(const Origin*) {
  return json::record("Origin", json::required("mac_name", &Origin::mac_name), json::required("path", &Origin::path));
}
inline auto json_record(const Base*) {
  return json::record("Base", json::required("commit", &Base::commit), json::field("branch", &Base::branch));
}
inline auto json_record(const SentRef*) {
  return json::record("SentRef", json::required("transfer_id", &SentRef::transfer_id),
                      json::required("made_at", &SentRef::made_at));
}
inline auto json_record(const TaskRef*) {
  return json::record("TaskRef", json::field("id", &TaskRef::id), json::field("title", &TaskRef::title),
                      json::field("agent", &TaskRef::agent));
}
inline auto json_record(const Handoff*) {
  return json::record("Handoff", json::required("kind", &Handoff::kind), json::required("title", &Handoff::title),
                      json::required("request", &Handoff::request), json::required("summary", &Handoff::summary));
}
inline auto json_record(const ChangesRef*) {
  return json::record("ChangesRef", json::required("slot", &ChangesRef::slot), json::required("n", &ChangesRef::n),
                      json::required("made_at", &ChangesRef::made_at));
}
inline auto json_record(const Manifest*) {
  return json::record("Manifest", json::required("v", &Manifest::v), json::required("kind", &Manifest::kind),
                      json::required("project", &Manifest::project), json::field("origin", &Manifest::origin),
                      json::field("base", &Manifest::base), json::field("sent", &Manifest::sent),
                      json::required("made_at", &Manifest::made_at), json::required("files", &Manifest::files),
                      json::required("bytes", &Manifest::bytes), json::field("skipped", &Manifest::skipped),
                      json::field("handoff", &Manifest::handoff), json::field("task", &Manifest::task),
                      json::field("branch", &Manifest::branch), json::field("recap", &Manifest::recap),
                      json::field("subdir", &Manifest::subdir), json::field("changes", &Manifest::changes),
                      json::field("mode", &Manifest::mode));
}

}  // namespace transfer::archive
