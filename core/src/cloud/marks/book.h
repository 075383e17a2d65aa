// The marks book "cloud-marks.json": the marked agents with what the
// keeper knows of each, the notices waiting for the app and the aways of
// the cloud machine already settled. Beside settings.json; read once when
// the keeper is first used and written whole after every change.
//
//   auto book = cloud::marks::Book::load(path);     // never fails
//   if (auto saved = book.save(path); !saved) log(saved.error());
//
// Thread rule: a plain value; the keeper keeps it behind "keeper lock".
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/json/decode.h"
#include "transfer/changes/changes.h"

namespace cloud::marks {

using Json = nlohmann::json;
using transfer::changes::SendBase;

// Where a mark stands (see the keeper for the moves between them).
enum class State { sending, ready, failed, moving, moved };
constexpr auto json_enum(const State*) {
  return json::words<State>({{"sending", State::sending},
                             {"ready", State::ready},
                             {"failed", State::failed},
                             {"moving", State::moving},
                             {"moved", State::moved}});
}

// The transfer that sent a mark's project.
struct SentRef {
  std::string job;
  int64_t at = 0;
  std::optional<std::string> commit;
  bool operator==(const SentRef&) const = default;
};

// The last change set of a mark's project; `n` 0 is the baseline of the send.
struct Changes {
  uint64_t n = 0;
  int64_t at = 0;
  uint64_t size = 0;
  Json error;  // {code, message} of the last refused change set, else null
  std::optional<std::string> fingerprint;
  bool operator==(const Changes&) const = default;
};

// Why and when the agent was stopped on the Mac: "button", "goodbye",
// "offline" or "came_back".
struct Held {
  int64_t at = 0;
  std::string reason;
  bool operator==(const Held&) const = default;
};

// The cloud machine's away that took the agent.
struct AwayRef {
  std::string away_id;
  int64_t at = 0;
  std::string reason;
  bool operator==(const AwayRef&) const = default;
};

struct Mark {
  std::string mark_id;  // 32 lower-case hexadecimal characters
  std::string target;
  std::optional<std::string> pane_id;
  std::string kind;    // "claude" or "codex"
  std::string folder;  // the git top folder of the agent's folder, else that folder
  std::optional<std::string> subdir;
  std::string slot;  // where the project's change sets go; shared by the marks of a folder
  std::optional<std::string> project;
  State state = State::sending;
  int64_t marked_at = 0;
  Json error;  // why the first send failed, else null
  std::optional<SentRef> sent;
  std::optional<SendBase> base;
  std::optional<Changes> changes;
  std::optional<Held> held;
  std::optional<AwayRef> away;
  std::optional<int64_t> worked_at;
  int64_t looked_at = 0;
  std::optional<int64_t> gone_since;
  std::optional<std::string> back_job;

  // The record as the file holds it: every key, absent values null.
  nlohmann::ordered_json to_json() const;
  // The form the app sees: without base, worked_at, looked_at, gone_since,
  // back_job and the change set's fingerprint.
  Json shown() const;
  // The form put on the agent's inbox entry: {mark_id, state, held, away}.
  Json on_entry() const;
  bool operator==(const Mark&) const = default;
};

struct Notice {
  std::string id;    // 32 lower-case hexadecimal characters
  std::string kind;  // "moved", "not_moved", "over_hours" or "brought_back"
  std::optional<std::string> mark_id;
  std::optional<std::string> name;
  int64_t at = 0;
  std::optional<std::string> why;
  std::string message;
  nlohmann::ordered_json to_json() const;
  bool operator==(const Notice&) const = default;
};

// The most notices and settled away ids kept; the oldest go first.
inline constexpr size_t kMostNotices = 20;
inline constexpr size_t kMostSettled = 20;

struct Book {
  uint32_t v = 1;
  std::vector<Mark> marks;
  std::vector<Notice> notices;
  std::vector<std::string> settled;

  // The book in the file; an empty one when it is missing. A file that
  // can't be read or isn't a book is renamed "cloud-marks.json.unreadable"
  // with a "cloud marks: " line on standard error, and the book starts empty.
  static Book load(const std::filesystem::path& path);
  // The file's text: two-space indent, keys in the book's order.
  std::string text() const;
  // Writes the text owner-only in one step, making the folder.
  std::expected<void, std::error_code> save(const std::filesystem::path& path) const;
  bool operator==(const Book&) const = default;
};

// The text's book, strictly: a required key missing, a wrong type or an
// unknown state word refuse it; unknown keys are ignored. Why not.
std::expected<Book, std::string> parse(std::string_view text);

}  // namespace cloud::marks
